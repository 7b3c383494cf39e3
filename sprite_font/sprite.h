// What every drawing path sees of a sprite and of one of its frames, whatever
// kind of sprite it is: a sprite file, a picture, a render target or a
// lockable sprite. Pointers returned stay valid while the content exists.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

class sprite_frame_t;

class sprite_t {
public:
    virtual uint32_t get_info_word() = 0;
    // Milliseconds per frame, for animated users.
    virtual float get_frame_interval() = 0;
    // Width and height.
    virtual const int32_t* get_canvas_size() = 0;
    // The canvas point that anchored pictures place at their position.
    virtual const int32_t* get_anchor() = 0;
    virtual uint32_t get_frame_count() = 0;
    // False while the frame is on its way (never when waiting) or when index
    // is past the count, *out then untouched; true with *out the frame, null
    // when it failed to load.
    virtual bool get_frame(uint32_t index, bool wait, sprite_frame_t** out) = 0;

protected:
    ~sprite_t() = default;
};

class sprite_frame_t {
public:
    // Width and height of the frame's image.
    virtual const int32_t* get_size() = 0;
    // The frame's top-left corner on the canvas.
    virtual const int32_t* get_offset() = 0;
    // 4 x 4 row-major: row r weights the canvas corners (top-left, top-right,
    // bottom-right, bottom-left) into the frame's corner r, in that order.
    virtual const float* get_placement() = 0;
    virtual bool is_full_canvas() = 0;
    virtual const int32_t* get_texture_size() = 0;
    virtual IDirect3DTexture9* get_texture() = 0;
    // The part of the texture the image occupies, as (u, v).
    virtual const float* get_uv_extent() = 0;

protected:
    ~sprite_frame_t() = default;
};

// The values single-image sprites hand out.
extern const int32_t zero_int_pair[2];
extern const float identity_matrix[16];
