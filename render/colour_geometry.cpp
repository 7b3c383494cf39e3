/*
 * Turns the host's box, line and frame records into compact queue records, and those into vertices
 * ready for a vertex buffer. Box colours are converted once, when the record is made, while line
 * colours pass through unchanged. The functions keep no state, and the caller supplies output
 * arrays of the stated size.
 */
#include "render/colour_geometry.h"

uint32_t box_colour(uint32_t host_colour)
{
    // Level 16 gives 255 - 128 = 127, so 0x10336699 becomes 0x7F336699. Past level 31 the
    // subtraction wraps, and the mask keeps the low byte.
    const uint32_t level = host_colour >> 24;
    return (((255u - 8u * level) & 0xFFu) << 24) | (host_colour & 0xFFFFFFu);
}

screen_box make_screen_box(const box_primitive& box)
{
    return {box.x0, box.y0, box.x1, box.y1, box_colour(box.colour)};
}

world_box make_world_box(const box_primitive& box)
{
    return {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1, box_colour(box.colour)};
}

screen_line make_screen_line(const line_primitive& line)
{
    return {line.x0, line.y0, line.x1, line.y1, line.colour0, line.colour1};
}

void write_box_vertices(const screen_box& box, screen_colour_vertex out[4])
{
    out[0] = {box.x0, box.y0, 0.0f, 1.0f, box.colour};
    out[1] = {box.x1, box.y0, 0.0f, 1.0f, box.colour};
    out[2] = {box.x0, box.y1, 0.0f, 1.0f, box.colour};
    out[3] = {box.x1, box.y1, 0.0f, 1.0f, box.colour};
}

void write_box_vertices(const world_box& box, world_colour_vertex out[4])
{
    out[0] = {box.x0, box.y0, box.z0, box.colour};
    out[1] = {box.x1, box.y0, box.z0, box.colour};
    out[2] = {box.x0, box.y1, box.z1, box.colour};
    out[3] = {box.x1, box.y1, box.z1, box.colour};
}

void write_line_vertices(const screen_line& line, screen_colour_vertex out[2])
{
    out[0] = {line.x0, line.y0, 0.0f, 1.0f, line.colour0};
    out[1] = {line.x1, line.y1, 0.0f, 1.0f, line.colour1};
}

void write_line_vertices(const world_line& line, world_colour_vertex out[2])
{
    out[0] = {line.x0, line.y0, line.z0, line.colour0};
    out[1] = {line.x1, line.y1, line.z1, line.colour1};
}

void frame_to_lines(const frame_primitive& frame, line_primitive out[4])
{
    const float corners[4][3] = {
        {frame.x0, frame.y0, frame.z0},
        {frame.x1, frame.y0, frame.z0},
        {frame.x1, frame.y1, frame.z1},
        {frame.x0, frame.y1, frame.z1},
    };
    for (int i = 0; i < 4; ++i) {
        const float* a = corners[i];
        // The modulo closes the loop: side 3 runs from corner 3 back to corner 0.
        const float* b = corners[(i + 1) % 4];
        out[i] = {a[0], a[1], a[2], b[0], b[1], b[2], frame.colour, frame.colour};
    }
}
