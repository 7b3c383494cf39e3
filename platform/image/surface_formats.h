// Writing A8R8G8B8 pixels into surface memory of every texture format the
// image loader supports, and a decoded image into a locked surface.
#pragma once

#include <cstdint>

#include "platform/d3dx_image.h"
#include "platform/image/decoded_image.h"

// Converts `count` A8R8G8B8 pixels into `out`, rounding each channel to the
// nearest value the format holds.
using pixel_row_writer = void (*)(const uint32_t* argb, uint32_t count, uint8_t* out);

// Null for block-compressed and unsupported formats.
pixel_row_writer find_pixel_row_writer(D3DFORMAT format);

// 0 for block-compressed and unsupported formats.
uint32_t pixel_format_bytes(D3DFORMAT format);

// Either a pixel format with a row writer or a DXT format.
bool is_loadable_surface_format(D3DFORMAT format);

// Everything load_surface_memory_from_file_in_memory does after decoding:
// clips the rectangles, scales by `filter` and converts into the surface.
HRESULT write_image_to_surface(const locked_surface& surface, const RECT* dest_rect, const decoded_image& image,
                               const RECT* src_rect, DWORD filter, D3DCOLOR color_key);
