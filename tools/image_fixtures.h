// Image files of every form and variant the decoders read, made here from
// known pixels, each with the pixels and info that decoding it must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/decoded_image.h"

struct image_fixture {
    std::string name;  // a file name with the form's extension
    std::vector<uint8_t> bytes;
    decoded_image expected;
    // Per channel: JPEG's loss.
    uint32_t tolerance = 0;
};

std::vector<image_fixture> image_fixtures();
std::vector<image_fixture> image_fixtures_of(D3DXIMAGE_FILEFORMAT file_format);
// Seeds for the fuzz targets.
std::vector<std::vector<uint8_t>> image_fixture_bytes(D3DXIMAGE_FILEFORMAT file_format);

// Distinct colours and alpha in every pixel's neighbours (A8R8G8B8).
std::vector<uint32_t> pattern_pixels(uint32_t width, uint32_t height);
// Shading, edges and grain like a photograph's: neither flat nor noise.
std::vector<uint32_t> photo_pixels(uint32_t width, uint32_t height);

// 8-bit RGB, or RGBA with alpha, through libpng.
std::vector<uint8_t> encode_png(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, bool alpha);

struct jpeg_options {
    int quality = 90;
    bool progressive = false;
    bool grey = false;
    bool cmyk = false;
    bool full_chroma = false;  // 4:4:4 rather than 4:2:0
    bool arithmetic = false;   // arithmetic rather than Huffman coding
    // Grey only: progressive in this many scans, each sending one bit of one
    // coefficient (at most 704: 64 coefficients of 11 bits); 0 for the usual
    // scans.
    int scans = 0;
};
std::vector<uint8_t> encode_jpeg(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                 const jpeg_options& options);

// One PNG chunk: length, type, payload and CRC.
std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& payload);
