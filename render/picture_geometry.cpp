/*
 * Computes where pictures lie and what part of their texture they show, keeping no state between
 * calls. The placing functions turn a record, with its sprite and frame, into a quad, and the
 * writing functions later turn that quad into four vertices. For tiled screen pictures,
 * place_screen_quad must run first: its quad has to be the last in the queue and its unscaled size
 * is passed on to append_screen_tiles. Wipes take a separate path that needs no sprite and gives a
 * polygon of varying length.
 */
#include "render/picture_geometry.h"

#include <cmath>
#include <cstring>

namespace {

// World pictures standing at their anchor: scene units per canvas pixel.
constexpr float anchored_units_x = 1.05f;
constexpr float anchored_units_y = 1.12f;

// Copies without checking that the record is long enough, so a caller must first know from the
// flags in extra that the tail exists.
void read_tail(const picture_primitive& item, size_t offset, void* out, size_t bytes)
{
    // The tails exist only in the longer records: read them as bytes, not
    // through a type the host never made.
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&item) + offset, bytes);
}

struct texture_span {
    float tu0, tv0, tu1, tv1;
};

// The part of the frame's texture drawn: the source rectangle's, or the
// whole image.
texture_span frame_texture_span(const picture_primitive& item, uint32_t extra, sprite_frame_t& frame)
{
    // The texture coordinates of the image's far edge, its near edge being at 0.
    const float* extent = frame.get_uv_extent();
    if ((extra & picture_use_source_rectangle) == 0)
        return {0.0f, 0.0f, extent[0], extent[1]};
    const int32_t* size = frame.get_size();
    const picture_source_rectangle source = read_source_rectangle(item);
    // Source pixels become a fraction of the frame's size, then of its extent: with a frame 100
    // wide and an extent of 0.5, a left of 25 gives 25 / 100 * 0.5 = 0.125.
    const float fw = static_cast<float>(size[0]);
    const float fh = static_cast<float>(size[1]);
    return {static_cast<float>(source.left) / fw * extent[0], static_cast<float>(source.top) / fh * extent[1],
            static_cast<float>(source.right) / fw * extent[0], static_cast<float>(source.bottom) / fh * extent[1]};
}

void set_corner(D3DXMATRIX& corners, int row, float x, float y, float z)
{
    corners.m[row][0] = x;
    corners.m[row][1] = y;
    corners.m[row][2] = z;
    corners.m[row][3] = 1.0f;
}

}  // namespace

bool picture_name_terminated(const picture_primitive& item)
{
    return std::memchr(item.name, 0, sizeof(item.name)) != nullptr;
}

picture_source_rectangle read_source_rectangle(const picture_primitive& item)
{
    picture_source_rectangle source;
    // Reads the tail whatever the record's kind, so call it only when extra has
    // picture_use_source_rectangle.
    read_tail(item, offsetof(clipped_picture_primitive, source), &source, sizeof(source));
    return source;
}

uint32_t picture_colour(const picture_primitive& item)
{
    return (item.flags & picture_has_colour) != 0 ? item.colour : 0xFFFFFFFFu;
}

void place_screen_quad(const picture_primitive& item, uint32_t extra, sprite_t& sprite, sprite_frame_t& frame,
                       picture_scale_factors scale, screen_quad* out, float size_before_scale[2])
{
    out->texture = frame.get_texture();
    out->colour = picture_colour(item);

    float sx = 1.0f, sy = 1.0f;
    if ((extra & picture_stretch_to_rectangle) != 0) {
        const int32_t* canvas = sprite.get_canvas_size();
        // Stretching is measured against the canvas, not the frame, so all frames of a sprite get
        // the same factor: a rectangle 200 wide on a canvas of 100 gives 2.
        sx = (item.x1 - item.x0) / static_cast<float>(canvas[0]);
        sy = (item.y1 - item.y0) / static_cast<float>(canvas[1]);
    }

    const int32_t* offset = frame.get_offset();
    const float ox = static_cast<float>(offset[0]);
    const float oy = static_cast<float>(offset[1]);
    float x0, y0;
    if ((item.placement & picture_anchored) != 0) {
        const int32_t* anchor = sprite.get_anchor();
        // The canvas anchor lands on (x0, y0), and the frame keeps its scaled place inside the
        // canvas. With x0 300, anchor 50, offset 10 and sx 2, the left edge is 300 - 100 + 20 =
        // 220.
        x0 = item.x0 - static_cast<float>(anchor[0]) * sx + ox * sx;
        y0 = item.y0 - static_cast<float>(anchor[1]) * sy + oy * sy;
    } else if ((item.placement & picture_raw_position) != 0) {
        x0 = item.x0;
        y0 = item.y0;
    } else {
        // The offset stays unscaled here, even when stretched.
        x0 = item.x0 + ox;
        y0 = item.y0 + oy;
    }

    const texture_span span = frame_texture_span(item, extra, frame);
    float x1, y1;
    if ((extra & picture_use_source_rectangle) != 0) {
        const picture_source_rectangle source = read_source_rectangle(item);
        // The size comes from the source rectangle in its own pixels; sx and sy do not enter it. A
        // source from 10 to 40 is 30 wide.
        x1 = x0 + static_cast<float>(source.right - source.left);
        y1 = y0 + static_cast<float>(source.bottom - source.top);
    } else {
        const int32_t* size = frame.get_size();
        x1 = x0 + static_cast<float>(size[0]) * sx;
        y1 = y0 + static_cast<float>(size[1]) * sy;
    }
    // Taken before scale is applied, because the tile count compares it with the record's unscaled
    // rectangle.
    size_before_scale[0] = x1 - x0;
    size_before_scale[1] = y1 - y0;

    // Texel centres on pixel centres.
    out->x0 = x0 * scale.x - 0.5f;
    out->x1 = x1 * scale.x - 0.5f;
    out->y0 = y0 * scale.y - 0.5f;
    out->y1 = y1 * scale.y - 0.5f;
    out->tu0 = span.tu0;
    out->tv0 = span.tv0;
    out->tu1 = span.tu1;
    out->tv1 = span.tv1;
}

uint32_t whole_tile_count(float span, float size, uint32_t limit)
{
    const float ratio = span / size;
    // Written as a negated test so that a ratio that is not a number, as from 0 / 0, also gives 1.
    // A size of 0 under a positive span gives infinity, which the second test catches.
    if (!(ratio >= 2.0f) || std::isinf(ratio) || limit <= 1)
        return 1;
    // Compared before converting: a ratio past 32 bits must not overflow.
    if (ratio >= static_cast<float>(limit))
        return limit;
    // Drops the fraction: a span of 250 over a size of 100 gives 2 copies, and the remaining 50
    // stay uncovered.
    return static_cast<uint32_t>(ratio);
}

void append_screen_tiles(std::vector<screen_quad>& queue, const picture_primitive& item,
                         const float size_before_scale[2], uint32_t limit)
{
    if (queue.empty())
        return;
    // A copy, not a reference: push_back below may move the queue's storage.
    const screen_quad quad = queue.back();
    uint32_t count = 1;
    float dx = 0.0f, dy = 0.0f;
    // Across is tested first, so a record with both flags tiles only across.
    if ((item.flags & picture_tile_across) != 0) {
        count = whole_tile_count(item.x1 - item.x0, size_before_scale[0], limit);
        // The step is the quad's final width, already scaled, while the count above uses unscaled
        // sizes.
        dx = quad.x1 - quad.x0;
    } else if ((item.flags & picture_tile_down) != 0) {
        count = whole_tile_count(item.y1 - item.y0, size_before_scale[1], limit);
        dy = quad.y1 - quad.y0;
    }
    // Starts at 1 because the queue already holds the first tile. A count of 3 and a dx of 64 add
    // copies at 64 and 128; multiplying each time keeps rounding errors from adding up.
    for (uint32_t k = 1; k < count; ++k) {
        screen_quad copy = quad;
        const float step_x = static_cast<float>(k) * dx;
        const float step_y = static_cast<float>(k) * dy;
        copy.x0 += step_x;
        copy.x1 += step_x;
        copy.y0 += step_y;
        copy.y1 += step_y;
        queue.push_back(copy);
    }
}

void write_screen_quad_vertices(const screen_quad& quad, screen_picture_vertex out[4])
{
    out[0] = {quad.x0, quad.y0, 0.0f, 1.0f, quad.colour, quad.tu0, quad.tv0};
    out[1] = {quad.x1, quad.y0, 0.0f, 1.0f, quad.colour, quad.tu1, quad.tv0};
    out[2] = {quad.x0, quad.y1, 0.0f, 1.0f, quad.colour, quad.tu0, quad.tv1};
    out[3] = {quad.x1, quad.y1, 0.0f, 1.0f, quad.colour, quad.tu1, quad.tv1};
}

void place_world_quad(const picture_primitive& item, uint32_t extra, sprite_t& sprite, sprite_frame_t& frame,
                      world_quad* out)
{
    out->texture = frame.get_texture();
    out->colour = picture_colour(item);
    out->cut_out = 0;

    D3DXMATRIX& q = out->corners;
    const bool anchored = (item.placement & picture_anchored) != 0;
    if (anchored) {
        // Upright in the x-z plane at y = y0, the anchor at (x0, z0).
        float sx = anchored_units_x, sy = anchored_units_y;
        if ((extra & picture_stretch_to_rectangle) != 0) {
            const int32_t* canvas = sprite.get_canvas_size();
            sx = (item.x1 - item.x0) / static_cast<float>(canvas[0]) * anchored_units_x;
            sy = (item.y1 - item.y0) / static_cast<float>(canvas[1]) * anchored_units_y;
        }
        const int32_t* anchor = sprite.get_anchor();
        const int32_t* offset = frame.get_offset();
        const int32_t* size = frame.get_size();
        const float left = item.x0 - static_cast<float>(anchor[0]) * sx + static_cast<float>(offset[0]) * sx;
        // Height grows with z here, so the signs are the reverse of those for a screen picture.
        // With z0 100, anchor 50, offset 10 and sy 1.12, the top is 100 + 56 - 11.2 = 144.8.
        const float top = item.z0 + static_cast<float>(anchor[1]) * sy - static_cast<float>(offset[1]) * sy;
        const float right = left + static_cast<float>(size[0]) * sx;
        const float bottom = top - static_cast<float>(size[1]) * sy;
        set_corner(q, 0, left, item.y0, top);
        set_corner(q, 1, right, item.y0, top);
        set_corner(q, 2, right, item.y0, bottom);
        set_corner(q, 3, left, item.y0, bottom);
    } else if ((extra & picture_use_explicit_corners) != 0) {
        // The record itself gives only two opposite corners, top-left and bottom-right; the other
        // two come from its tail, which lets the quad take any shape.
        float top_right[3], bottom_left[3];
        read_tail(item, offsetof(cornered_picture_primitive, corner_top_right), top_right, sizeof(top_right));
        read_tail(item, offsetof(cornered_picture_primitive, corner_bottom_left), bottom_left, sizeof(bottom_left));
        set_corner(q, 0, item.x0, item.y0, item.z0);
        set_corner(q, 1, top_right[0], top_right[1], top_right[2]);
        set_corner(q, 2, item.x1, item.y1, item.z1);
        set_corner(q, 3, bottom_left[0], bottom_left[1], bottom_left[2]);
    } else if (item.z0 == item.z1) {
        // Lying flat at that height.
        set_corner(q, 0, item.x0, item.y0, item.z0);
        set_corner(q, 1, item.x1, item.y0, item.z0);
        set_corner(q, 2, item.x1, item.y1, item.z0);
        set_corner(q, 3, item.x0, item.y1, item.z0);
    } else {
        // Standing on the vertical plane through (x0, y0) and (x1, y1), from
        // z0 at the top edge down to z1.
        set_corner(q, 0, item.x0, item.y0, item.z0);
        set_corner(q, 1, item.x1, item.y1, item.z0);
        set_corner(q, 2, item.x1, item.y1, item.z1);
        set_corner(q, 3, item.x0, item.y0, item.z1);
    }

    // The record's corners are the canvas's: a frame covering part of the
    // canvas goes where it lies inside it.
    if (!anchored && (item.placement & picture_raw_position) == 0 && !frame.is_full_canvas()) {
        D3DXMATRIX placement;
        std::memcpy(placement.m, frame.get_placement(), sizeof(placement.m));
        // The product overwrites q, so the canvas corners are kept apart as its right operand.
        const D3DXMATRIX canvas_corners = q;
        // Each placement row weighs the four canvas corners to make one frame corner: a row of
        // 0.5, 0.5, 0, 0 gives the middle of the top edge. The order of the operands matters, and
        // weights that add up to 1 keep the last column at 1.
        D3DXMatrixMultiply(&q, &placement, &canvas_corners);
    }

    texture_span span = frame_texture_span(item, extra, frame);
    // Half a texel in, so linear filtering stays inside the frame's area.
    const int32_t* texture_size = frame.get_texture_size();
    // A size of 0 would divide by zero, so that axis then keeps its coordinates as they are.
    if (texture_size[0] > 0) {
        // For a texture 256 wide this is 0.5 / 256, about 0.00195, taken off both sides.
        const float inset = 0.5f / static_cast<float>(texture_size[0]);
        span.tu0 += inset;
        span.tu1 -= inset;
    }
    if (texture_size[1] > 0) {
        const float inset = 0.5f / static_cast<float>(texture_size[1]);
        span.tv0 += inset;
        span.tv1 -= inset;
    }
    out->tu0 = span.tu0;
    out->tv0 = span.tv0;
    out->tu1 = span.tu1;
    out->tv1 = span.tv1;
}

void write_world_quad_vertices(const world_quad& quad, world_picture_vertex out[4])
{
    const auto vertex = [&](int row, float u, float v) {
        return world_picture_vertex{quad.corners.m[row][0], quad.corners.m[row][1], quad.corners.m[row][2],
                                    quad.colour, u, v};
    };
    out[0] = vertex(0, quad.tu0, quad.tv0);
    out[1] = vertex(1, quad.tu1, quad.tv0);
    out[2] = vertex(3, quad.tu0, quad.tv1);
    out[3] = vertex(2, quad.tu1, quad.tv1);
}

void place_oriented_quad(const oriented_picture_primitive& item, sprite_frame_t& frame, oriented_quad* out)
{
    out->texture = frame.get_texture();
    const float* extent = frame.get_uv_extent();
    out->tu0 = 0.0f;
    out->tv0 = 0.0f;
    out->tu1 = extent[0];
    out->tv1 = extent[1];

    const D3DXVECTOR2 origin(item.origin_x, item.origin_y);
    const D3DXVECTOR2 towards(item.target_x - item.origin_x, item.target_y - item.origin_y);
    D3DXVECTOR2 d;
    // D3DX gives a zero vector for a zero input, which makes every offset below vanish.
    D3DXVec2Normalize(&d, &towards);
    const D3DXVECTOR2 centre = origin + d * item.distance;
    // The head's x1 serves as the side length of the square, not as a coordinate.
    const float h = item.head.x1 / 2.0f;
    // A quarter turn from d, so that c0 is the top-left when d points up the screen. Origin (100,
    // 100), target (100, 0), distance 50 and side 20 give d (0, -1), p (-1, 0), centre (100, 50)
    // and c0 (90, 40).
    const D3DXVECTOR2 p(d.y, -d.x);
    const D3DXVECTOR2 c[4] = {
        centre + d * h + p * h,
        centre + d * h - p * h,
        centre - d * h - p * h,
        centre - d * h + p * h,
    };
    for (int i = 0; i < 4; ++i) {
        out->corners[i][0] = c[i].x;
        out->corners[i][1] = c[i].y;
    }
}

void write_oriented_quad_vertices(const oriented_quad& quad, oriented_picture_vertex out[4])
{
    const auto vertex = [&](int corner, float u, float v) {
        return oriented_picture_vertex{quad.corners[corner][0], quad.corners[corner][1], 0.0f, 1.0f, u, v};
    };
    out[0] = vertex(0, quad.tu0, quad.tv0);
    out[1] = vertex(1, quad.tu1, quad.tv0);
    out[2] = vertex(3, quad.tu0, quad.tv1);
    out[3] = vertex(2, quad.tu1, quad.tv1);
}

bool build_wipe_polygon(const wipe_primitive& item, wipe_polygon* out)
{
    if (item.fraction >= 1.0f)
        return false;
    // A fraction that is not a number passes the test above and fails this one, so it ends as 0.
    const float f = item.fraction > 0.0f ? item.fraction : 0.0f;

    const float cx = (item.x0 + item.x1) / 2.0f;
    const float cy = (item.y0 + item.y1) / 2.0f;
    const float hw = (item.x1 - item.x0) / 2.0f;
    const float hh = (item.y1 - item.y0) / 2.0f;
    // Anticlockwise from 12 o'clock: each corner drops out when the hand
    // has passed it.
    const wipe_point table[6] = {
        {cx, cy}, {cx, item.y0}, {item.x0, item.y0}, {item.x0, item.y1}, {item.x1, item.y1}, {item.x1, item.y0},
    };
    // How many table points stay, from 6 at fraction 0 down to 2, since the centre and the 12
    // o'clock point always remain. At 0.25 this is ceil(4.5) = 5, which drops only the top-right
    // corner, the last in the table.
    const int used = static_cast<int>(std::ceil(5.5f - 4.0f * f));

    const float pi = 3.14159265f;
    const float a = 2.0f * pi * f;
    // The edge by the angle alone, in quarter turns centred on the edge
    // midpoints: on a non-square rectangle the end point near a corner lies
    // on the edge's line, past the rectangle.
    const int edge = static_cast<int>(4.0f * f + 0.5f) % 4;
    wipe_point end;
    // Edges 0 to 3 are top, right, bottom and left. Fractions from 0.875 wrap back to the top,
    // where the tangent is negative and puts the end point left of the centre.
    switch (edge) {
    case 0:
        end = {cx + hh * std::tan(a), item.y0};
        break;
    case 1:
        // The side edges use the tangent of the complementary angle, which stays between about -1
        // and 1 here, while tan(a) grows without bound at a quarter turn. At 0.25 it is about 0
        // and the end point is (x1, cy).
        end = {item.x1, cy - hw * std::tan(pi / 2.0f - a)};
        break;
    case 2:
        end = {cx - hh * std::tan(a), item.y1};
        break;
    default:
        end = {item.x0, cy + hw * std::tan(pi / 2.0f - a)};
        break;
    }

    // Replaces whatever the polygon held before. The end point must come last to close the fan: at
    // 0.25 there are 6 points, so 4 triangles covering three quarters of the rectangle.
    out->points.assign(table, table + used);
    out->points.push_back(end);
    out->colour = item.colour;
    return true;
}
