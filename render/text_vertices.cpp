/*
 * Turns one laid-out glyph and its cache cell into four screen-space vertices. Both public
 * overloads go through the template write_quad, which sets position and texture coordinates alike
 * for the two formats and leaves the colours to a small callback from the overload.
 */
#include "render/text_vertices.h"

namespace {

struct quad_corners {
    float left, top, right, bottom;
};

// In double precision first, so that far-off records (saturated by layout)
// give no overflow, only positions off screen.
quad_corners corners_of(const glyph_record& r)
{
    // A glyph at x = 10 with width 8 spans 9.5 to 17.5.
    const double x = r.x, y = r.y;
    return {float(x - 0.5), float(y - 0.5), float(x + double(r.width) - 0.5), float(y + double(r.height) - 0.5)};
}

template <typename vertex, typename fill>
void write_quad(const glyph_record& record, const text_batch_glyph& glyph, vertex out[4], fill colours)
{
    const quad_corners c = corners_of(record);
    const float xs[4] = {c.left, c.right, c.left, c.right};
    const float ys[4] = {c.top, c.top, c.bottom, c.bottom};
    const float us[4] = {glyph.uv0[0], glyph.uv1[0], glyph.uv0[0], glyph.uv1[0]};
    const float vs[4] = {glyph.uv0[1], glyph.uv0[1], glyph.uv1[1], glyph.uv1[1]};
    // In all four tables bit 0 of k picks right over left and bit 1 bottom over top, which keeps
    // each corner paired with its own texture coordinates.
    for (int k = 0; k < 4; ++k) {
        out[k].x = xs[k];
        out[k].y = ys[k];
        out[k].z = 0.0f;
        out[k].rhw = 1.0f;
        colours(out[k]);
        out[k].u = us[k];
        out[k].v = vs[k];
    }
}

}  // namespace

void write_text_quad(const glyph_record& record, const text_batch_glyph& glyph, text_one_pass_vertex out[4])
{
    write_quad(record, glyph, out, [&](text_one_pass_vertex& v) {
        v.diffuse = record.fill_colour;
        v.specular = record.border_colour;
    });
}

void write_text_quad(const glyph_record& record, const text_batch_glyph& glyph, bool border,
                     text_two_pass_vertex out[4])
{
    const uint32_t colour = border ? record.border_colour : record.fill_colour;
    write_quad(record, glyph, out, [&](text_two_pass_vertex& v) { v.diffuse = colour; });
}
