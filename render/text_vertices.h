// The screen quads of laid-out glyphs in the text technique's two vertex
// formats. Corners sit half a pixel up and left, so that each texel of a
// cell lands on one pixel centre.
#pragma once

#include <cstdint>

#include "sprite_font/text_command.h"

constexpr uint32_t text_one_pass_fvf = 0x1C4;  // XYZRHW | DIFFUSE | SPECULAR | TEX1
constexpr uint32_t text_two_pass_fvf = 0x144;  // XYZRHW | DIFFUSE | TEX1

struct text_one_pass_vertex {
    float x, y, z, rhw;
    uint32_t diffuse;   // fill colour
    uint32_t specular;  // border colour
    float u, v;
};
static_assert(sizeof(text_one_pass_vertex) == 32, "32-byte one-pass vertices");

struct text_two_pass_vertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // fill colour in the fill pass, border colour in the border pass
    float u, v;
};
static_assert(sizeof(text_two_pass_vertex) == 28, "28-byte two-pass vertices");

// A glyph of a batch: its record and the cell the glyph cache gave it.
struct text_batch_glyph {
    uint32_t record;
    float uv0[2];  // top-left of the cell
    float uv1[2];  // bottom-right
};

// Four vertices in the order of the quad index buffer: top-left, top-right,
// bottom-left, bottom-right.
void write_text_quad(const glyph_record& record, const text_batch_glyph& glyph, text_one_pass_vertex out[4]);
void write_text_quad(const glyph_record& record, const text_batch_glyph& glyph, bool border,
                     text_two_pass_vertex out[4]);
