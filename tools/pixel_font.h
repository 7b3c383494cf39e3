// A small pixel font kept as data: the printable ASCII characters as 5 x 7
// shapes, and bitmap font fixtures lettered with them, so that text in a
// generated font reads as words and a picture can carry a legible number.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/bitmap_font_fixtures.h"

constexpr int pixel_font_columns = 5;
constexpr int pixel_font_rows = 7;

// Whether column x, row y (from the top left) of the character's shape is
// lit; false outside the shape and for characters outside 0x20-0x7E.
bool pixel_font_lit(char c, int x, int y);

// The cell of a lettered font: the scaled shape and a ring of one pixel.
constexpr int pixel_font_cell_width(int scale)
{
    return pixel_font_columns * scale + 2;
}
constexpr int pixel_font_cell_height(int scale)
{
    return pixel_font_rows * scale + 2;
}

// A font whose glyph for each printable code of the table is the
// character's shape scaled up by `scale` as body, ringed by one pixel of
// border, in cells of the size above; codes of no printable character get
// no glyph.
bitmap_font_fixture pixel_bitmap_font(int scale, const std::vector<coded_glyph>& codes);
