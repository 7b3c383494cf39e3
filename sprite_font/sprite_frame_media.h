// One frame of a sprite file as a media object owned by its sprite: loaded
// on first use like any media (through the loader unless the caller waits),
// its runs decoded into pixels and uploaded into a managed texture. Frames
// are not in the media table: no handle, no expiry of their own.
#pragma once

#include <cstdint>

#include "media/media_object.h"
#include "sprite_font/sprite.h"

class ID3DXBuffer;

class sprite_frame_media_t final : public media_t, public sprite_frame_t {
public:
    void read() override;
    void parse() override;
    void create_device_objects() override;
    void finish() override {}
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override {}

    const int32_t* get_size() override { return size; }
    const int32_t* get_offset() override { return offset; }
    const float* get_placement() override { return placement; }
    bool is_full_canvas() override { return full_canvas != 0; }
    const int32_t* get_texture_size() override { return texture_size; }
    IDirect3DTexture9* get_texture() override { return texture; }
    const float* get_uv_extent() override { return uv_extent; }

    // 1 when the frame reads its own item of a packed sprite file.
    uint8_t own_data = 0;
    // The owning sprite's name; it outlives the frame, whose sprite waits
    // for it before letting it go.
    const char* sprite_name = nullptr;
    uint32_t frame_index = 0;
    // The record size the sprite's index gives; 0 = no size test.
    uint32_t expected_size = 0;
    // The sprite's converted palette, shared; its size says its depth.
    ID3DXBuffer* palette = nullptr;
    ID3DXBuffer* frame_data = nullptr;
    int32_t canvas[2] = {0, 0};
    int32_t offset[2] = {0, 0};
    int32_t size[2] = {0, 0};
    float placement[16] = {};
    uint8_t full_canvas = 0;
    int32_t texture_size[2] = {0, 0};
    float uv_extent[2] = {0, 0};
    uint8_t bits32 = 0;
    // Decoded pixels between parse and create, rows packed.
    ID3DXBuffer* pixels = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

// A frame whose record the sprite hands over (whole files); either buffer
// may be null. Takes its own references.
sprite_frame_media_t* create_sprite_frame_media(ID3DXBuffer* palette, ID3DXBuffer* frame_data,
                                                const int32_t canvas[2]);

// A frame that reads item frame_index + 2 of the packed file sprite_name.
sprite_frame_media_t* create_separate_sprite_frame_media(ID3DXBuffer* palette, const char* sprite_name,
                                                         uint32_t frame_index, const int32_t canvas[2],
                                                         uint32_t expected_size);
