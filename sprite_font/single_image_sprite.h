// A sprite of one frame that is the sprite itself and covers its whole
// canvas: what picture, render-target and lockable sprites share. The frame
// is handed out as frame_interface (sprite_frame_t or an extension of it);
// each kind supplies its own texture.
#pragma once

#include <cstdint>

#include "sprite_font/sprite.h"

template <typename frame_interface>
class single_image_sprite_t : public sprite_t, public frame_interface {
public:
    uint32_t get_info_word() override { return 1; }
    float get_frame_interval() override { return 1.0f; }
    const int32_t* get_canvas_size() override { return size; }
    const int32_t* get_anchor() override { return zero_int_pair; }
    uint32_t get_frame_count() override { return 1; }
    bool get_frame(uint32_t, bool, sprite_frame_t** out) override
    {
        *out = static_cast<frame_interface*>(this);
        return true;
    }

    const int32_t* get_size() override { return size; }
    const int32_t* get_offset() override { return zero_int_pair; }
    const float* get_placement() override { return identity_matrix; }
    bool is_full_canvas() override { return true; }
    const int32_t* get_texture_size() override { return texture_size; }
    const float* get_uv_extent() override { return uv_extent; }

    // The image's size, which is the canvas's.
    int32_t size[2] = {0, 0};
    int32_t texture_size[2] = {0, 0};
    // The part of the texture the image covers.
    float uv_extent[2] = {1.0f, 1.0f};

protected:
    ~single_image_sprite_t() = default;
};
