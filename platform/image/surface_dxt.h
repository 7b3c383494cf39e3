// DXT1-DXT5 blocks: encoding 4x4 pixels (through stb_dxt). A block only
// partly covered by a write is decoded first (platform/image/dxt_block.h),
// so that it keeps the pixels it already held.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

bool is_dxt_format(D3DFORMAT format);

// 8 bytes for DXT1, 16 for DXT2-DXT5, 0 for every other format.
uint32_t dxt_block_bytes(D3DFORMAT format);

// DXT2 and DXT4 store colour multiplied by alpha.
bool dxt_stores_premultiplied(D3DFORMAT format);

// (c * a + 127) / 255 for each colour channel; alpha stays.
uint32_t premultiply_alpha(uint32_t argb);

// pixels: 16 A8R8G8B8 values, row by row, in the colour the block stores
// (already premultiplied for DXT2 and DXT4). DXT1 pixels with alpha below
// 128 become its transparent black.
void encode_dxt_block(D3DFORMAT format, const uint32_t pixels[16], uint8_t* block);
