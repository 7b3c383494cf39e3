// The size rules shared by render-target and lockable sprites, which the
// host creates with a size of its own choosing rather than a file's.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

// How shell_t::create_sprite describes a render-target sprite.
struct render_target_sprite_params {
    uint32_t width;
    uint32_t height;
    uint32_t mip_skip;    // halvings of the texture size
    uint32_t alpha_bits;  // wanted alpha bits of the format, 0 to 8
    uint8_t keep_content; // 1: the content survives expiry
};

// How shell_t::create_sprite describes a lockable sprite.
struct lockable_sprite_size {
    int32_t width;
    int32_t height;
};

// A size Direct3D can be asked for: 1 to the largest int32 both ways.
// Anything else would reach texture creation, lock rectangles and the
// picture scale as 0 or negative.
bool usable_sprite_size(int64_t width, int64_t height);

// The part of the texture the image covers: size / texture size when the
// texture holds the image at full size, else the whole texture.
void single_image_uv_extent(const int32_t size[2], const int32_t texture_size[2], float out[2]);

// The formats a lockable sprite may have, in order of preference.
constexpr D3DFORMAT lockable_sprite_formats[3] = {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};

// The first of those the device offers, D3DFMT_UNKNOWN when none.
D3DFORMAT first_lockable_sprite_format(const D3DFORMAT* offered, uint32_t count);
