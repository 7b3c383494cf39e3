// Fonts for the text tests: a media type whose fonts have fixed cells of
// known shape in a glyph texture the fake fills itself, and a glyph cache of
// as many cells as a test asks for, with the batch rule of the real one: a
// cell used by the batch being gathered is never reused before get_texture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct fake_font_description {
    int32_t cell_width = 8;
    int32_t cell_height = 12;
    int32_t columns = 8;  // cells across the texture
    int32_t rows = 8;     // cells down
    bool no_texture = false;  // get_texture fails
};

// What each font went through, by name.
struct fake_font_record {
    int loads = 0;
    int batches = 0;  // get_texture calls
    std::vector<uint16_t> uploaded;  // codes given new cells, in order
};

extern std::map<std::string, fake_font_description> fake_font_descriptions;
extern std::map<std::string, fake_font_record> fake_font_records;
// The font kind each name was made with (read through the creation
// argument).
extern std::map<std::string, uintptr_t> fake_font_kinds;

uint32_t register_fake_font_type();

// A glyph's texel in its cell: 0 background, 1 body, 2 border. The body is
// a block two texels in from the cell's edges, ringed by border, with one
// border column inside it at 2 + code % (width - 4), which tells codes apart.
int fake_glyph_texel(uint16_t code, int32_t x, int32_t y, int32_t width, int32_t height);
