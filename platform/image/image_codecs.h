// The file forms behind read_image_info and decode_image, and what they
// share. Each form has a probe (is this plausibly my form: a magic, or for
// the forms without one a header that holds together) and a reader that
// parses the headers into info and, when out is not null, decodes the whole
// image into it. Info and pixels come from the same parse, so they agree.
//
// The reported format tells the truth about alpha by the module's table of
// formats with alpha bits (A8R8G8B8, A1R5G5B5, A4R4G4B4, A8, A8R3G3B2,
// A2B10G10R10, A8B8G8R8, A2R10G10B10, A16B16G16R16): a file's own layout is
// reported when a format names it and that table agrees with whether the
// file carries alpha; otherwise the common format of its kind: A8R8G8B8
// with alpha (grey with alpha, palettes with alpha, A8L8 and A4L4 files),
// A16B16G16R16 for 16-bit-per-channel PNG with alpha, R8G8B8 for 24-bit
// colour, X8R8G8B8 for other opaque colour, P8 for opaque palettes and L8 for
// grey. DDS block-compressed files report their FourCC as stored, as D3DX
// does, although the table counts DXTn as opaque.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image/decoded_image.h"

using image_probe_fn = bool (*)(const uint8_t* data, size_t size);
using image_read_fn = bool (*)(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);

bool bmp_probe(const uint8_t* data, size_t size);
bool bmp_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);
bool dib_probe(const uint8_t* data, size_t size);
bool dib_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);
bool ppm_probe(const uint8_t* data, size_t size);
bool ppm_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);
bool dds_probe(const uint8_t* data, size_t size);
bool dds_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);
// More scans than any encoder writes: a file with thousands of tiny scans
// would otherwise take very long to decode, so jpeg_read refuses it.
constexpr int jpeg_max_scans = 500;
bool jpeg_probe(const uint8_t* data, size_t size);
bool jpeg_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);
bool png_probe(const uint8_t* data, size_t size);
bool png_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);
bool tga_probe(const uint8_t* data, size_t size);
bool tga_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out);

// Within max_image_side and max_image_pixels, and not empty.
bool image_size_allowed(uint64_t width, uint64_t height);

// Sizes out for width x height pixels, zeroed (a plain memset: the decoders
// write every pixel); false when the memory cannot be had.
bool allocate_pixels(decoded_image* out, uint32_t width, uint32_t height);

D3DXIMAGE_INFO texture_info(uint32_t width, uint32_t height, D3DFORMAT format, D3DXIMAGE_FILEFORMAT file_format);

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// value of 0..max as 0..255, rounded.
inline uint32_t scale_to_8(uint32_t value, uint32_t max)
{
    return static_cast<uint32_t>((uint64_t(value) * 255 + max / 2) / max);
}

// One channel of a pixel given by a bit mask (BMP bit fields, DDS masks).
struct channel_mask {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;  // 0: the channel is absent
};

// False for a mask whose bits are not contiguous.
bool make_channel_mask(uint32_t mask, channel_mask* out);

// The channel of pixel as 0..255; absent when the mask is empty.
inline uint32_t channel_value(const channel_mask& channel, uint32_t pixel, uint32_t absent)
{
    if (channel.max == 0)
        return absent;
    const uint32_t value = (pixel & channel.mask) >> channel.shift;
    return channel.max == 255 ? value : scale_to_8(value, channel.max);
}

// Masks of a pixel layout, validated: contiguous, disjoint, within the pixel.
struct pixel_masks {
    channel_mask red, green, blue, alpha;
};
bool make_pixel_masks(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, pixel_masks* out);

// The format naming an RGB mask layout, or its kind's common format.
D3DFORMAT format_of_masks(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
