// Boxes and lines as the vertices their techniques write: the records the
// queues keep, and their conversion from the host's records.
#pragma once

#include <cstdint>

#include "include/primitive_records.h"

// Vertices of screen boxes and lines (pre-transformed, 20 bytes) and of
// world boxes and lines (16 bytes).
struct screen_colour_vertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct world_colour_vertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(screen_colour_vertex) == 20, "XYZRHW | DIFFUSE");
static_assert(sizeof(world_colour_vertex) == 16, "XYZ | DIFFUSE");

constexpr uint32_t screen_colour_fvf = 0x044;
constexpr uint32_t world_colour_fvf = 0x042;

struct screen_box {
    float x0, y0, x1, y1;
    uint32_t colour;
};
struct world_box {
    float x0, y0, z0, x1, y1, z1;
    uint32_t colour;
};
struct screen_line {
    float x0, y0, x1, y1;
    uint32_t colour0, colour1;
};
typedef line_primitive world_line;

// The top byte of a box colour is a transparency level: alpha = (255 - 8 x
// level) mod 256, so level 0 is opaque and 32 opaque again.
uint32_t box_colour(uint32_t host_colour);

screen_box make_screen_box(const box_primitive& box);
world_box make_world_box(const box_primitive& box);
screen_line make_screen_line(const line_primitive& line);

// Four vertices in quad order: top-left, top-right, bottom-left, bottom-right.
void write_box_vertices(const screen_box& box, screen_colour_vertex out[4]);
// The far edge in y takes the second corner's z, so z0 != z1 slopes the box.
void write_box_vertices(const world_box& box, world_colour_vertex out[4]);
void write_line_vertices(const screen_line& line, screen_colour_vertex out[2]);
void write_line_vertices(const world_line& line, world_colour_vertex out[2]);

// The four sides of a rectangle frame, in drawing order.
void frame_to_lines(const frame_primitive& frame, line_primitive out[4]);
