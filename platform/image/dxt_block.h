// Decoding DXT1-DXT5 blocks: the one rule for the colours a block holds,
// used by the DDS file decoder and by the surface writer, which decodes a
// block that a write covers only in part. Two decoders that rounded
// differently would give one block two colours.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

// The four A8R8G8B8 colours of a colour block with end points c0 and c1
// (5:6:5). Each end point is widened to 8 bits per channel by repeating its
// top bits: (v << 3) | (v >> 2) for 5 bits, (v << 2) | (v >> 4) for 6. Then,
// per channel on the 8-bit values a = c0, b = c1:
// - four-colour blocks (c0 > c1, and every colour block of DXT2-DXT5):
//   (2a + b + 1) / 3 and (a + 2b + 1) / 3;
// - three-colour DXT1 blocks (c0 <= c1): (a + b) / 2 and transparent black.
void dxt_colour_palette(uint16_t c0, uint16_t c1, bool dxt1, uint32_t palette[4]);

// The 16 A8R8G8B8 pixels of a DXT1-DXT5 block, row by row, in the colour
// the block stores (premultiplied for DXT2 and DXT4). Nothing is written
// for other formats.
void decode_dxt_block(D3DFORMAT format, const uint8_t* block, uint32_t pixels[16]);
