// From a picture record to what it draws: the media its name names, cached
// in the record, and the frame of that media with its texture.
#pragma once

#include <cstdint>

#include "include/primitive_records.h"
#include "platform/d3d9_base.h"
#include "sprite_font/sprite.h"

// Makes the record's handle name the media of its name, keeping a cached
// handle whose media type fits (the name is then not read), and writes it
// into handle and handle_copy. False, with the record untouched, when the
// name would have to be read and has no terminator within its field.
bool resolve_picture_image(picture_primitive* item);

struct picture_image {
    sprite_t* sprite;
    sprite_frame_t* frame;
    IDirect3DTexture9* texture;
};

// The record's frame, acquiring its media with the wait flag: false while
// the media is on its way (only without waiting), when it failed to load,
// when the frame index is out of range or the frame has no texture.
bool look_up_picture_frame(const picture_primitive* item, bool wait, picture_image* out);

// Both, in order.
bool find_picture_image(picture_primitive* item, bool wait, picture_image* out);
