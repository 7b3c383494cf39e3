// Sprites for the picture tests: a media type whose media are made from
// descriptions the test fills in by name, with real textures of known texels, so
// the picture techniques draw them on Wine's Direct3D without any sprite
// file or image file behind them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/media_object.h"

struct fake_frame_description {
    int32_t width = 16, height = 16;
    int32_t offset_x = 0, offset_y = 0;
    // width x height A8R8G8B8 texels, row by row; empty: opaque white.
    std::vector<uint32_t> pixels;
    // The texture, when larger than the frame; the frame sits at its
    // top-left and the uv extent covers it. 0: the frame's own size.
    int32_t texture_width = 0, texture_height = 0;
    // Without waiting, get_frame answers "on its way" this many times first.
    int pending_requests = 0;
    bool no_texture = false;
};

struct fake_sprite_description {
    int32_t canvas_width = 16, canvas_height = 16;
    int32_t anchor_x = 0, anchor_y = 0;
    std::vector<fake_frame_description> frames;
    // More frames than listed: the ones past the list share the last one's
    // texture. 0: as many as listed.
    uint32_t frame_count = 0;
};

// What a test names; read when a media of that name is created and loaded.
extern std::map<std::string, fake_sprite_description> fake_sprite_descriptions;
// Media created per name, and loads run per name, for look-up counting.
extern std::map<std::string, int> fake_sprite_creations;
extern std::map<std::string, int> fake_sprite_loads;

// A media type of fake sprites, registered with the media table. A name with
// no description loads to no interface.
uint32_t register_fake_sprite_type();

// Texels of one colour.
std::vector<uint32_t> solid_pixels(int32_t width, int32_t height, uint32_t colour);
