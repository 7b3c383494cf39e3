// The text technique's quads: corners half a pixel up and left in the
// quad index buffer's order, the cell's texture corners, and the colours of
// each vertex format.
#include <gtest/gtest.h>

#include <climits>

#include "render/text_vertices.h"

namespace {

TEST(text_vertices, corners_texture_and_colours)
{
    const glyph_record r = {0x41, 10, 20, 8, 12, 0xFF112233, 0xFF445566};
    const text_batch_glyph g = {0, {0.25f, 0.5f}, {0.375f, 0.625f}};
    text_one_pass_vertex one[4];
    write_text_quad(r, g, one);
    text_two_pass_vertex fill[4], border[4];
    write_text_quad(r, g, false, fill);
    // The flag picks the colour: false takes the record's first one, true the second, over the
    // same corners.
    write_text_quad(r, g, true, border);
    const float xs[4] = {9.5f, 17.5f, 9.5f, 17.5f}, ys[4] = {19.5f, 19.5f, 31.5f, 31.5f};
    const float us[4] = {0.25f, 0.375f, 0.25f, 0.375f}, vs[4] = {0.5f, 0.5f, 0.625f, 0.625f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(one[k].x, xs[k]);
        EXPECT_EQ(one[k].y, ys[k]);
        EXPECT_EQ(one[k].z, 0.0f);
        EXPECT_EQ(one[k].rhw, 1.0f);
        EXPECT_EQ(one[k].u, us[k]);
        EXPECT_EQ(one[k].v, vs[k]);
        EXPECT_EQ(one[k].diffuse, 0xFF112233u);
        EXPECT_EQ(one[k].specular, 0xFF445566u);
        EXPECT_EQ(fill[k].x, xs[k]);
        EXPECT_EQ(fill[k].v, vs[k]);
        EXPECT_EQ(fill[k].diffuse, 0xFF112233u);
        EXPECT_EQ(border[k].y, ys[k]);
        EXPECT_EQ(border[k].diffuse, 0xFF445566u);
    }
}

TEST(text_vertices, far_records_stay_finite)
{
    // INT32_MAX + INT32_MAX does not fit in 32 bits, so the far edge has to be worked out in
    // floating point.
    const glyph_record r = {0x41, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0};
    text_one_pass_vertex v[4];
    write_text_quad(r, text_batch_glyph{}, v);
    for (const auto& p : v) {
        // Comparing a value with itself fails only for NaN.
        EXPECT_TRUE(p.x == p.x && p.x < 1e10f);
        EXPECT_TRUE(p.y == p.y && p.y > -1e10f);
    }
}

}  // namespace
