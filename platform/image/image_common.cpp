/*
 * Holds the limits, pixel storage and mask arithmetic that the image readers share. Storage is
 * sized only after the size check passes. make_pixel_masks checks the four masks as a set, then
 * has make_channel_mask derive the shift and maximum that channel_value later uses.
 * format_of_masks compares raw masks and validates nothing itself.
 */
#include <new>

#include "platform/image/image_codecs.h"

bool image_size_allowed(uint64_t width, uint64_t height)
{
    // The sides are tested before the product, so oversized factors are refused before they are
    // multiplied.
    return width > 0 && height > 0 && width <= max_image_side && height <= max_image_side &&
           width * height <= max_image_pixels;
}

bool allocate_pixels(decoded_image* out, uint32_t width, uint32_t height)
{
    if (!image_size_allowed(width, height))
        return false;
    try {
        // resize zeroes only the elements it adds, so old pixels must be dropped first.
        out->pixels.clear();
        out->pixels.resize(size_t(width) * height);
    } catch (const std::bad_alloc&) {
        out->pixels.clear();
        out->pixels.shrink_to_fit();
        return false;
    }
    out->width = width;
    out->height = height;
    return true;
}

D3DXIMAGE_INFO texture_info(uint32_t width, uint32_t height, D3DFORMAT format, D3DXIMAGE_FILEFORMAT file_format)
{
    D3DXIMAGE_INFO info = {};
    info.Width = width;
    info.Height = height;
    info.Depth = 1;
    info.MipLevels = 1;
    info.Format = format;
    info.ResourceType = D3DRTYPE_TEXTURE;
    info.ImageFileFormat = file_format;
    return info;
}

bool make_channel_mask(uint32_t mask, channel_mask* out)
{
    *out = channel_mask{};
    // An absent channel is a success with max 0; returning here also keeps the loop below from
    // running without a set bit to stop it.
    if (mask == 0)
        return true;
    uint32_t shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const uint32_t max = mask >> shift;
    // A contiguous run shifted down is one less than a power of two: 0x07E0 gives 63, and 63 & 64
    // is 0. 0x0500 gives 5, and 5 & 6 is 4, so it is refused. A full 32-bit mask wraps to 0 and
    // passes.
    if ((max & (max + 1)) != 0)
        return false;
    out->mask = mask;
    out->shift = shift;
    out->max = max;
    return true;
}

bool make_pixel_masks(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, pixel_masks* out)
{
    if (bits == 0 || bits > 32)
        return false;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const uint32_t all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    if (((red | green | blue | alpha) & ~all) != 0)
        return false;
    if ((red & green) || (red & blue) || (red & alpha) || (green & blue) || (green & alpha) || (blue & alpha))
        return false;
    return make_channel_mask(red, &out->red) && make_channel_mask(green, &out->green) &&
           make_channel_mask(blue, &out->blue) && make_channel_mask(alpha, &out->alpha);
}

D3DFORMAT format_of_masks(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    struct layout {
        uint32_t bits, red, green, blue, alpha;
        D3DFORMAT format;
    };
    static constexpr layout layouts[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, D3DFMT_A8R8G8B8},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, D3DFMT_X8R8G8B8},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, D3DFMT_A8B8G8R8},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, D3DFMT_X8B8G8R8},
        {32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, D3DFMT_A2R10G10B10},
        {32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000, D3DFMT_A2B10G10R10},
        {32, 0x0000FFFF, 0xFFFF0000, 0, 0, D3DFMT_G16R16},
        {24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, D3DFMT_R8G8B8},
        {16, 0xF800, 0x07E0, 0x001F, 0, D3DFMT_R5G6B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0x8000, D3DFMT_A1R5G5B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0, D3DFMT_X1R5G5B5},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, D3DFMT_A4R4G4B4},
        {16, 0x0F00, 0x00F0, 0x000F, 0, D3DFMT_X4R4G4B4},
        {16, 0x00E0, 0x001C, 0x0003, 0xFF00, D3DFMT_A8R3G3B2},
        {8, 0xE0, 0x1C, 0x03, 0, D3DFMT_R3G3B2},
    };
    for (const layout& l : layouts)
        if (l.bits == bits && l.red == red && l.green == green && l.blue == blue && l.alpha == alpha)
            return l.format;
    // No exact match: the caller gets a format to report, not a description of the stored bits. A
    // 16-bit layout with red in 0x001F and no alpha, for example, ends as X8R8G8B8.
    if (alpha != 0)
        return D3DFMT_A8R8G8B8;
    return bits == 24 ? D3DFMT_R8G8B8 : D3DFMT_X8R8G8B8;
}
