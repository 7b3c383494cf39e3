// An image file decoded into plain pixels: what every file decoder produces
// and every surface writer consumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx_image.h"

// Larger images are refused before anything is allocated: no texture is
// wider than this, and a 32-bit process has no room for more.
constexpr uint32_t max_image_side = 16384;
constexpr uint64_t max_image_pixels = uint64_t(8192) * 8192;

struct decoded_image {
    uint32_t width = 0;
    uint32_t height = 0;
    // A8R8G8B8 words, top row first, width x height of them. Images without
    // alpha have 0xFF in the top byte.
    std::vector<uint32_t> pixels;
    // What D3DXGetImageInfoFromFileInMemory reports for the file.
    D3DXIMAGE_INFO info = {};
};

// The file's format, size and pixel format from its headers alone.
bool read_image_info(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info);

// Decodes the whole file; false for a file that is not a complete image of a
// known form. Safe to call from several threads at once.
bool decode_image(const uint8_t* data, size_t size, decoded_image* out);
