/*
 * Checks how box, line and frame primitives become coloured vertices: the alpha a box colour is
 * given, the order of the corners, and which depth each vertex receives.
 */
#include <gtest/gtest.h>

#include "render/colour_geometry.h"

namespace {

TEST(colour_geometry, transparency_levels)
{
    struct level_case {
        uint32_t host, stored;
    };
    // The low five bits of the top byte act as a transparency t, and the stored alpha is 255 - 8t:
    // 0x10 gives 255 - 128 = 0x7F, 0x1F gives 7, and 0x20 wraps round to opaque.
    const level_case cases[] = {
        {0x00FF0000, 0xFFFF0000}, {0x10FF0000, 0x7FFF0000}, {0x1F123456, 0x07123456},
        {0x20FF0000, 0xFFFF0000}, {0xFF000000, 0x07000000}, {0x01ABCDEF, 0xF7ABCDEF},
    };
    for (const level_case& c : cases)
        EXPECT_EQ(box_colour(c.host), c.stored) << std::hex << c.host;
}

TEST(colour_geometry, box_and_line_vertices)
{
    // Two opposite corners as x, y, z, then the colour. Vertices run along the y0 edge and then
    // the y1 edge, so vertex 1 is (30, 20) and vertex 2 is (10, 40).
    const box_primitive box = {10, 20, 0, 30, 40, 10, 0x10FF0000};
    screen_colour_vertex screen[4];
    write_box_vertices(make_screen_box(box), screen);
    EXPECT_EQ(screen[1].x, 30.0f);
    EXPECT_EQ(screen[1].y, 20.0f);
    EXPECT_EQ(screen[2].x, 10.0f);
    EXPECT_EQ(screen[2].y, 40.0f);
    EXPECT_EQ(screen[3].rhw, 1.0f);
    // Screen vertices lie at depth 0 although this corner of the box has z 10.
    EXPECT_EQ(screen[3].z, 0.0f);
    EXPECT_EQ(screen[0].colour, 0x7FFF0000u);

    world_colour_vertex world[4];
    write_box_vertices(make_world_box(box), world);
    EXPECT_EQ(world[0].z, 0.0f);
    EXPECT_EQ(world[1].z, 0.0f) << "the edge at y0 is at z0";
    EXPECT_EQ(world[2].z, 10.0f) << "the edge at y1 is at z1";
    EXPECT_EQ(world[3].z, 10.0f);

    const line_primitive line = {0, 0, 1, 100, 0, 2, 0xFFFFFFFF, 0xFF000000};
    screen_colour_vertex ends[2];
    write_line_vertices(make_screen_line(line), ends);
    EXPECT_EQ(ends[0].colour, 0xFFFFFFFFu) << "line colours are used unchanged";
    EXPECT_EQ(ends[1].colour, 0xFF000000u);
    EXPECT_EQ(ends[1].x, 100.0f);
    EXPECT_EQ(ends[1].z, 0.0f);
}

TEST(colour_geometry, a_frame_is_four_lines)
{
    const frame_primitive frame = {0, 0, 0, 10, 20, 5, 0xFF00FF00, 0};
    line_primitive lines[4];
    frame_to_lines(frame, lines);
    // Each line starts where the one before ended and the last closes the loop. Depth goes with y:
    // corners at y 0 have z 0, those at y 20 have z 5.
    const float want[4][6] = {
        {0, 0, 0, 10, 0, 0}, {10, 0, 0, 10, 20, 5}, {10, 20, 5, 0, 20, 5}, {0, 20, 5, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const float got[6] = {lines[i].x0, lines[i].y0, lines[i].z0, lines[i].x1, lines[i].y1, lines[i].z1};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], want[i][k]) << "line " << i << " value " << k;
        EXPECT_EQ(lines[i].colour0, 0xFF00FF00u);
        EXPECT_EQ(lines[i].colour1, 0xFF00FF00u);
    }
}

}  // namespace
