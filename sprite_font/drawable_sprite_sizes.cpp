/*
 * Checks sprite sizes, works out the texture part an image covers, and picks a lockable format;
 * each function depends on its arguments alone.
 */
#include "sprite_font/drawable_sprite_sizes.h"

bool usable_sprite_size(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX;
}

void single_image_uv_extent(const int32_t size[2], const int32_t texture_size[2], float out[2])
{
    // A 96 x 32 image in a 128 x 64 texture gives 0.75 and 0.5.
    if (size[0] > 0 && size[1] > 0 && texture_size[0] >= size[0] && texture_size[1] >= size[1]) {
        out[0] = float(size[0]) / float(texture_size[0]);
        out[1] = float(size[1]) / float(texture_size[1]);
    } else {
        // Drawn scaled into the whole texture.
        out[0] = out[1] = 1.0f;
    }
}

D3DFORMAT first_lockable_sprite_format(const D3DFORMAT* offered, uint32_t count)
{
    // Preference drives the outer loop, so the order of the offered list does not matter.
    for (D3DFORMAT wanted : lockable_sprite_formats)
        for (uint32_t i = 0; offered && i < count; ++i)
            if (offered[i] == wanted)
                return wanted;
    return D3DFMT_UNKNOWN;
}
