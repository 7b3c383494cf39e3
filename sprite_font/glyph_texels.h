// Glyph pixels into glyph-texture texels. A texel is background, border or
// body; only its alpha counts when text is drawn (the body passes an alpha
// test for 255, the border one for 0, the background neither).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprite_font/glyph_cache.h"

enum class glyph_texel_format {
    a8,        // 8-bit texels: 0x7F, 0x00, 0xFF
    a4r4g4b4,  // 16-bit texels: 0x7777, 0x0000, 0xFFFF
};

enum class glyph_texel_class { background, border, body };

uint32_t glyph_texel_value(glyph_texel_format format, glyph_texel_class kind);
uint32_t glyph_texel_bytes(glyph_texel_format format);

// A locked glyph texture.
struct glyph_texture_view {
    uint8_t* bits = nullptr;
    size_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    glyph_texel_format format = glyph_texel_format::a8;
};

// A rasterised system-font glyph: 1 bit per pixel, most significant bit
// first, rows top-down `pitch` bytes apart (the layout of a 1-bit DIB); a
// set bit is a lit pixel. Pixels outside width x height are unlit.
struct glyph_bit_mask {
    const uint8_t* bits = nullptr;
    size_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    bool lit(uint32_t x, uint32_t y) const
    {
        return x < width && y < height && (bits[y * pitch + x / 8] >> (7 - x % 8) & 1) != 0;
    }
};

// Both writers fill the cell's rectangle (cell.width x cell.height at
// cell.x, cell.y), clipped to the slot (slot_width x slot_height, the most a
// glyph of the font may take) and to the texture, so an odd request never
// writes into a neighbouring cell or past the texture.

// A system-font glyph: the rectangle becomes background; the glyph's pixels
// sit one texel in from the corner, each lit one body with a ring of border
// around it. Only pixels that leave room for the ring inside the rectangle
// (column < width - 2, row < height - 2) are looked at, so the outermost
// ring of the rectangle is never body.
void write_system_glyph_texels(const glyph_texture_view& texture, const glyph_cell& cell, int32_t slot_width,
                               int32_t slot_height, const glyph_bit_mask& glyph);

// A decoded bitmap-font glyph (glyph_width x glyph_height values 0
// background, 1 border, 2 body, row by row) written texel for texel from
// the cell's corner.
void write_file_glyph_texels(const glyph_texture_view& texture, const glyph_cell& cell, int32_t slot_width,
                             int32_t slot_height, const uint16_t* pixels, uint32_t glyph_width,
                             uint32_t glyph_height);
