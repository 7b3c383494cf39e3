// Screenshots leave the module as 24-bit Windows bitmaps, and GDI+ reads the
// same bitmap from memory to write a JPEG.
#pragma once

#include <cstdint>

class ID3DXBuffer;

// The bytes of a BMP file (54 header bytes, then bottom-up rows of B, G, R,
// each row padded to four bytes) made from top-down 32-bit pixels stored
// B, G, R, X in memory, rows `pitch` bytes apart. False, with *out untouched,
// for a non-positive size, a file that would pass 4 GiB, or no memory.
bool build_bmp_image(ID3DXBuffer** out, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
