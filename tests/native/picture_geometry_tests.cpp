// Where pictures and wipes land, from records and fake sprites: placement,
// stretching, source rectangles, scaling, tiles, world corners and frame
// placement, oriented squares, wipe polygons, and the batches and runs the
// flushes draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "render/picture_geometry.h"

namespace {

// Turns a small number into a pointer value the tests can compare but must not dereference.
// Multiplying by 16 keeps the values apart and aligned: 1 gives address 16, while 0 would give
// null.
IDirect3DTexture9* texture_tag(uintptr_t n)
{
    return reinterpret_cast<IDirect3DTexture9*>(n * 16);
}

// A frame whose answers are plain public fields. The getters return pointers into the object
// itself, so a test changes a field and the next placement sees it. The defaults describe a 32 x
// 32 image that fills both its canvas and its texture.
class fake_frame final : public sprite_frame_t {
public:
    int32_t size[2] = {32, 32};
    int32_t offset[2] = {0, 0};
    // Four rows, one for each frame corner, holding that corner's weights of the canvas corners.
    // The identity puts each frame corner exactly on the matching canvas corner.
    float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool full_canvas = true;
    int32_t texture_size[2] = {32, 32};
    IDirect3DTexture9* texture = texture_tag(1);
    float uv_extent[2] = {1.0f, 1.0f};

    const int32_t* get_size() override { return size; }
    const int32_t* get_offset() override { return offset; }
    const float* get_placement() override { return placement; }
    bool is_full_canvas() override { return full_canvas; }
    const int32_t* get_texture_size() override { return texture_size; }
    IDirect3DTexture9* get_texture() override { return texture; }
    const float* get_uv_extent() override { return uv_extent; }

    // The frame covers (x, y, w, h) of a canvas: each frame corner as
    // bilinear weights of the canvas corners TL, TR, BR, BL.
    void place_in_canvas(int32_t canvas_w, int32_t canvas_h)
    {
        // Corners run TL, TR, BR, BL, the same order as the weight columns. They come from offset
        // and size, so a test has to set both before calling this.
        const float u[4] = {float(offset[0]), float(offset[0] + size[0]), float(offset[0] + size[0]),
                            float(offset[0])};
        const float v[4] = {float(offset[1]), float(offset[1]), float(offset[1] + size[1]),
                            float(offset[1] + size[1])};
        for (int r = 0; r < 4; ++r) {
            const float s = u[r] / float(canvas_w), t = v[r] / float(canvas_h);
            // The four weights of a row sum to 1, so blending corners whose w is 1 leaves w at 1.
            // For a 32 x 32 frame at (32, 0) of a 64 x 64 canvas, row 0 has s = 0.5 and t = 0,
            // giving (0.5, 0.5, 0, 0): the middle of the top edge.
            placement[4 * r + 0] = (1 - s) * (1 - t);
            placement[4 * r + 1] = s * (1 - t);
            placement[4 * r + 2] = s * t;
            placement[4 * r + 3] = (1 - s) * t;
        }
        // Without this the weights just written would be ignored, because a full-canvas frame
        // skips them.
        full_canvas = false;
    }
};

class fake_sprite final : public sprite_t {
public:
    int32_t canvas[2] = {32, 32};
    int32_t anchor[2] = {0, 0};
    // Not owned, and null until the fixture's SetUp points it at its own frame.
    fake_frame* frame = nullptr;

    uint32_t get_info_word() override { return 0; }
    float get_frame_interval() override { return 100.0f; }
    const int32_t* get_canvas_size() override { return canvas; }
    const int32_t* get_anchor() override { return anchor; }
    uint32_t get_frame_count() override { return 1; }
    // There is one frame, so an index other than 0 fails and leaves the output pointer untouched.
    // The unnamed bool has no effect here.
    bool get_frame(uint32_t index, bool, sprite_frame_t** out) override
    {
        if (index != 0)
            return false;
        *out = frame;
        return true;
    }
};

// Room for every tail: the functions read the record's tails as bytes.
struct record_bytes {
    // Zeroed at the start, so a source rectangle or corner that a test does not set reads as 0.
    cornered_picture_primitive record = {};
    // Callers pass this reference on, and the source and corners are then found behind it in the
    // same record. A lone copy of the head would leave nothing valid to read there.
    picture_primitive& head() { return record.head; }
};

// Sets the corners, the placement bits and a short name. Flags, colour and both z values stay 0,
// so a test adds only what it is about.
record_bytes picture_at(float x0, float y0, float x1, float y1, uint8_t placement = 0)
{
    record_bytes r;
    r.head().x0 = x0;
    r.head().y0 = y0;
    r.head().x1 = x1;
    r.head().y1 = y1;
    r.head().placement = placement;
    std::strcpy(r.head().name, "art");
    return r;
}

constexpr picture_scale_factors unscaled = {1.0f, 1.0f};

// GoogleTest builds a new fixture for each test, so changes to the frame and sprite fields do not
// carry over from one test to the next.
class picture_geometry : public ::testing::Test {
protected:
    void SetUp() override { sprite.frame = &frame; }

    screen_quad screen(record_bytes& r, uint32_t extra, picture_scale_factors scale = unscaled)
    {
        screen_quad quad;
        float size[2];
        // The size also comes back from this call, but only tiling needs it, so it is dropped
        // here.
        place_screen_quad(r.head(), extra, sprite, frame, scale, &quad, size);
        return quad;
    }
    // Follows the two steps of drawing a tiled picture: the first quad is placed, then its further
    // copies are appended behind it using the size that placing reported. The result therefore
    // holds at least one quad, and the limit counts that first one too.
    std::vector<screen_quad> queued(record_bytes& r, uint32_t extra, picture_scale_factors scale = unscaled,
                                    uint32_t limit = 1142)
    {
        std::vector<screen_quad> queue(1);
        float size[2];
        place_screen_quad(r.head(), extra, sprite, frame, scale, &queue[0], size);
        append_screen_tiles(queue, r.head(), size, limit);
        return queue;
    }
    world_quad world(record_bytes& r, uint32_t extra)
    {
        world_quad quad;
        place_world_quad(r.head(), extra, sprite, frame, &quad);
        return quad;
    }

    fake_frame frame;
    fake_sprite sprite;
};

struct rectangle {
    float x0, y0, x1, y1;
};

void expect_quad(const screen_quad& q, rectangle want, const char* what)
{
    EXPECT_FLOAT_EQ(q.x0, want.x0) << what;
    EXPECT_FLOAT_EQ(q.y0, want.y0) << what;
    EXPECT_FLOAT_EQ(q.x1, want.x1) << what;
    EXPECT_FLOAT_EQ(q.y1, want.y1) << what;
}

// Each row's expected rectangle can be worked out by hand. By the offset, x is 100 + 4 = 104 and y
// is 50 + 8 = 58, with 16 added for the far edges. Anchored, the anchor is taken off as well: 100
// - 16 + 4 = 88 and 50 - 32 + 8 = 26.
TEST_F(picture_geometry, screen_placing_and_stretching)
{
    // A 16 x 16 frame at (4, 8) of a 100 x 50 canvas anchored at (16, 32).
    frame.size[0] = frame.size[1] = 16;
    frame.offset[0] = 4;
    frame.offset[1] = 8;
    sprite.canvas[0] = 100;
    sprite.canvas[1] = 50;
    sprite.anchor[0] = 16;
    sprite.anchor[1] = 32;
    struct placing_case {
        const char* name;
        uint8_t placement;
        uint32_t extra;
        // The second corner is left at 0 in the rows that do not stretch, which shows that it has
        // no say in the size there.
        rectangle record;
        rectangle want;  // before the half-pixel shift
    };
    // The stretch is the record's span over the canvas, here 200 / 100 and 100 / 50, so 2 each
    // way. Anchored placing scales the anchor and the offset too: x is 0 - 16 * 2 + 4 * 2 = -24
    // and y is 0 - 32 * 2 + 8 * 2 = -48. Placing by the offset alone adds it unscaled.
    const placing_case cases[] = {
        {"by the frame offset", 0, 0, {100, 50, 0, 0}, {104, 58, 120, 74}},
        {"anchored", picture_anchored, 0, {100, 50, 0, 0}, {88, 26, 104, 42}},
        {"anchored wins over raw", picture_anchored | picture_raw_position, 0, {100, 50, 0, 0}, {88, 26, 104, 42}},
        {"raw: the offset ignored", picture_raw_position, 0, {100, 50, 0, 0}, {100, 50, 116, 66}},
        // Stretched twice each way: the size doubles, the offset stays.
        {"stretched by the offset", 0, picture_stretch_to_rectangle, {0, 0, 200, 100}, {4, 8, 36, 40}},
        {"stretched and anchored", picture_anchored, picture_stretch_to_rectangle, {0, 0, 200, 100},
         {-24, -48, 8, -16}},
        {"stretched and raw", picture_raw_position, picture_stretch_to_rectangle, {10, 10, 210, 110},
         {10, 10, 42, 42}},
    };
    for (const placing_case& c : cases) {
        record_bytes r = picture_at(c.record.x0, c.record.y0, c.record.x1, c.record.y1, c.placement);
        // Direct3D 9 has its pixel centres at whole coordinates, so moving a quad back by half a
        // pixel lines texels up with pixels. The table stays in whole numbers and the shift is
        // applied here.
        expect_quad(screen(r, c.extra), {c.want.x0 - 0.5f, c.want.y0 - 0.5f, c.want.x1 - 0.5f, c.want.y1 - 0.5f},
                    c.name);
    }
}

// Coordinates are the source edges over the frame size: 10 / 64 = 0.15625, 42 / 64 = 0.65625 and
// 26 / 64 = 0.40625. The quad takes its size from the source rectangle, 32 x 16, not from the 64 x
// 64 frame.
TEST_F(picture_geometry, screen_source_rectangle_and_texture_coordinates)
{
    frame.size[0] = frame.size[1] = 64;
    record_bytes r = picture_at(20, 30, 0, 0);
    r.record.source = {10, 10, 42, 26};
    screen_quad q = screen(r, picture_use_source_rectangle);
    expect_quad(q, {19.5f, 29.5f, 51.5f, 45.5f}, "32 x 16 at its own size");
    EXPECT_FLOAT_EQ(q.tu0, 0.15625f);
    EXPECT_FLOAT_EQ(q.tv0, 0.15625f);
    EXPECT_FLOAT_EQ(q.tu1, 0.65625f);
    EXPECT_FLOAT_EQ(q.tv1, 0.40625f);

    // The image fills part of its texture: coordinates within that part.
    frame.uv_extent[0] = 0.5f;
    // The extent multiplies coordinates that were already worked out within the image, so the
    // right edge becomes 0.65625 * 0.5.
    frame.uv_extent[1] = 0.25f;
    q = screen(r, picture_use_source_rectangle | picture_use_explicit_corners);
    EXPECT_FLOAT_EQ(q.tu1, 0.65625f * 0.5f);
    EXPECT_FLOAT_EQ(q.tv1, 0.40625f * 0.25f) << "kind 5 on screen draws as kind 4";
    expect_quad(q, {19.5f, 29.5f, 51.5f, 45.5f}, "corners are not looked at on screen");
    // The record still holds its source rectangle; only the missing flag makes the whole image
    // count.
    q = screen(r, 0);
    EXPECT_EQ(q.tu0, 0.0f);
    EXPECT_EQ(q.tv0, 0.0f);
    EXPECT_EQ(q.tu1, 0.5f);
    EXPECT_EQ(q.tv1, 0.25f) << "without the flag, the whole image";
    // A source rectangle is not stretched.
    sprite.canvas[0] = sprite.canvas[1] = 64;
    // A span of 128 over a canvas of 64 would double a stretched picture. The width stays 32
    // although the stretch flag is set.
    r.head().x1 = 20 + 128;
    r.head().y1 = 30 + 128;
    q = screen(r, picture_use_source_rectangle | picture_stretch_to_rectangle);
    EXPECT_FLOAT_EQ(q.x1 - q.x0, 32.0f);
}

// The order matters in the numbers: the left edge is (100 + 4) * 0.5 - 0.5 = 51.5, whereas
// shifting before scaling would give 51.75. The frame offset is scaled along with the position.
TEST_F(picture_geometry, screen_scale_applies_last_then_the_half_pixel)
{
    frame.offset[0] = 4;
    frame.offset[1] = 8;
    record_bytes r = picture_at(100, 50, 0, 0);
    const screen_quad q = screen(r, 0, {0.5f, 2.0f});
    expect_quad(q, {104 * 0.5f - 0.5f, 58 * 2.0f - 0.5f, 136 * 0.5f - 0.5f, 90 * 2.0f - 0.5f}, "scaled");
}

TEST_F(picture_geometry, screen_colour_and_vertex_order)
{
    record_bytes r = picture_at(0, 0, 0, 0);
    // Set before the flag on purpose: the first check must still see opaque white although a
    // colour is present.
    r.head().colour = 0x8000FF00;
    EXPECT_EQ(screen(r, 0).colour, 0xFFFFFFFFu) << "the colour needs its flag";
    r.head().flags = picture_has_colour;
    const screen_quad q = screen(r, 0);
    EXPECT_EQ(q.colour, 0x8000FF00u);
    EXPECT_EQ(q.texture, frame.texture);

    screen_picture_vertex v[4];
    // Vertices go TL, TR, BL, BR, the order a triangle strip needs for two triangles that share a
    // diagonal. Writing them around the edge instead would make the triangles overlap and leave a
    // gap.
    write_screen_quad_vertices(q, v);
    const float want[4][4] = {{-0.5f, -0.5f, 0, 0}, {31.5f, -0.5f, 1, 0}, {-0.5f, 31.5f, 0, 1}, {31.5f, 31.5f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, want[i][0]) << "vertex " << i;
        EXPECT_EQ(v[i].y, want[i][1]) << "vertex " << i;
        EXPECT_EQ(v[i].u, want[i][2]) << "vertex " << i;
        EXPECT_EQ(v[i].v, want[i][3]) << "vertex " << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].colour, 0x8000FF00u);
    }
}

TEST_F(picture_geometry, whole_tile_counts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct count_case {
        float span, size;
        uint32_t limit, want;
    };
    // Only the quotient's sign matters, so -100 over -32 gives 3 but one negative side gives 1.
    // NaN and infinite quotients, such as 0 / 0 and 100 / 0, also give 1. A huge finite quotient
    // gives the limit; it has to be bounded before it becomes an integer, since 1e30 does not fit
    // in 32 bits.
    const count_case cases[] = {
        {100, 32, 1142, 3},     {64, 32, 1142, 2},      {63.9f, 32, 1142, 1},  {31, 32, 1142, 1},
        {100, 0, 1142, 1},      {0, 0, 1142, 1},        {-100, 32, 1142, 1},   {100, -32, 1142, 1},
        {nan, 32, 1142, 1},     {100, nan, 1142, 1},    {inf, 32, 1142, 1},    {1e30f, 1, 1142, 1142},
        {1e30f, 1e-3f, 11, 11}, {5000, 1, 1142, 1142}, {100, 32, 1, 1},       {100, 32, 0, 1},
        {-100, -32, 1142, 3},
    };
    for (const count_case& c : cases)
        EXPECT_EQ(whole_tile_count(c.span, c.size, c.limit), c.want)
            << c.span << " over " << c.size << " at most " << c.limit;
}

// Copies lie edge to edge, one frame size apart: 100 / 32 gives 3 copies starting at 0, 32 and 64,
// and the last 4 units stay empty. Each copy repeats the first quad's texture and coordinates.
TEST_F(picture_geometry, tiles_are_whole_copies_across_or_down)
{
    frame.size[0] = 32;
    frame.size[1] = 20;
    record_bytes r = picture_at(0, 0, 100, 70);
    r.head().flags = picture_tile_across | picture_tile_down;
    std::vector<screen_quad> q = queued(r, 0);
    ASSERT_EQ(q.size(), 3u) << "across wins; the partial fourth copy is left out";
    for (int k = 0; k < 3; ++k) {
        expect_quad(q[k], {32.0f * k - 0.5f, -0.5f, 32.0f * k + 31.5f, 19.5f}, "across");
        EXPECT_EQ(q[k].tu1, 1.0f);
        EXPECT_EQ(q[k].texture, frame.texture);
    }

    // With only the down flag, the step is the frame height: the third copy starts at 2 * 20 = 40,
    // less the half pixel.
    r.head().flags = picture_tile_down;
    q = queued(r, 0);
    ASSERT_EQ(q.size(), 3u) << "70 over 20";
    expect_quad(q[2], {-0.5f, 39.5f, 31.5f, 59.5f}, "the third copy down");

    // The count is in the record's units; the steps in scaled pixels, so the
    // scaled copies cover the scaled rectangle.
    r.head().flags = picture_tile_across;
    // The count stays 100 / 32 = 3 while the step shrinks to 16, so the third copy spans 32 to 48.
    // Dividing the unscaled 100 by the scaled 16 would give 6 copies and run far past the
    // rectangle.
    q = queued(r, 0, {0.5f, 0.5f});
    ASSERT_EQ(q.size(), 3u);
    expect_quad(q[2], {32.0f - 0.5f, -0.5f, 48.0f - 0.5f, 9.5f}, "third copy at half scale");

    // A quad wider than the rectangle is still drawn once; the count is
    // bounded by what one batch draws.
    r.head().x1 = 10;
    EXPECT_EQ(queued(r, 0).size(), 1u);
    r.head().x1 = 1e9f;
    EXPECT_EQ(queued(r, 0, unscaled, 11).size(), 11u);
    // The record is still 1e9 wide here, so the quotient is infinite and falls back to a single
    // quad instead of filling the limit.
    frame.size[0] = 0;
    EXPECT_EQ(queued(r, 0).size(), 1u) << "a zero-width frame";
}

// Rows 0 to 3 are TL, TR, BR, BL. The last column must stay 1, so that each row remains a plain
// point after it has been blended with the frame's weights.
void expect_corner(const world_quad& q, int row, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(q.corners.m[row][0], x, 1e-4f) << what << " row " << row;
    EXPECT_NEAR(q.corners.m[row][1], y, 1e-4f) << what << " row " << row;
    EXPECT_NEAR(q.corners.m[row][2], z, 1e-4f) << what << " row " << row;
    EXPECT_NEAR(q.corners.m[row][3], 1.0f, 1e-6f) << what << " row " << row;
}

// Several records here would fit more than one case, so the results also pin down which is tried
// first: anchored, then explicit corners, then flat. Reordering those choices would change where
// such pictures land.
TEST_F(picture_geometry, world_corner_cases_in_order)
{
    // Lying flat at height 5: its top edge runs along y = 0.
    record_bytes flat = picture_at(0, 0, 100, 50);
    flat.head().z0 = flat.head().z1 = 5;
    world_quad q = world(flat, 0);
    expect_corner(q, 0, 0, 0, 5, "flat");
    expect_corner(q, 1, 100, 0, 5, "flat");
    expect_corner(q, 2, 100, 50, 5, "flat");
    expect_corner(q, 3, 0, 50, 5, "flat");

    // Standing on the plane y = 0, 60 wide, from 40 down to 0.
    record_bytes standing = picture_at(0, 0, 60, 0);
    // The top corners take z0 = 40 and the bottom ones z1 = 0, all at the same y, so the quad is
    // upright.
    standing.head().z0 = 40;
    q = world(standing, 0);
    expect_corner(q, 0, 0, 0, 40, "standing");
    expect_corner(q, 1, 60, 0, 40, "standing");
    expect_corner(q, 2, 60, 0, 0, "standing");
    expect_corner(q, 3, 0, 0, 0, "standing");

    // Explicit corners come before the flat case.
    record_bytes cornered = picture_at(0, 0, 10, 10);
    // The record gives only top right and bottom left here; the other two corners still come from
    // the head, (0, 0) and (10, 10). Both head heights are 0, so without the flag this record
    // would lie flat.
    cornered.record.corner_top_right[0] = 20;
    cornered.record.corner_top_right[2] = 3;
    cornered.record.corner_bottom_left[1] = 30;
    cornered.record.corner_bottom_left[2] = -4;
    q = world(cornered, picture_use_source_rectangle | picture_use_explicit_corners);
    expect_corner(q, 0, 0, 0, 0, "explicit");
    expect_corner(q, 1, 20, 0, 3, "explicit");
    expect_corner(q, 2, 10, 10, 0, "explicit");
    expect_corner(q, 3, 0, 30, -4, "explicit");

    // Anchored comes first of all: 64 x 64 anchored at (32, 64).
    frame.size[0] = frame.size[1] = 64;
    sprite.canvas[0] = sprite.canvas[1] = 64;
    sprite.anchor[0] = 32;
    sprite.anchor[1] = 64;
    record_bytes anchored = picture_at(100, 7, 0, 0, picture_anchored);
    anchored.head().z0 = 2;
    // The explicit-corner flag is set too and must lose. World size is the frame times 1.05 across
    // and 1.12 up: 64 * 1.05 = 67.2 wide, or 33.6 each side of the anchor, and 64 * 1.12 = 71.68
    // tall. The anchor is at the canvas bottom, so the lower edge rests on z0 = 2.
    q = world(anchored, picture_use_explicit_corners);
    expect_corner(q, 0, 100 - 33.6f, 7, 2 + 71.68f, "anchored");
    expect_corner(q, 1, 100 + 33.6f, 7, 2 + 71.68f, "anchored");
    expect_corner(q, 2, 100 + 33.6f, 7, 2, "anchored");
    expect_corner(q, 3, 100 - 33.6f, 7, 2, "anchored");
    // Stretched to twice the canvas, with an offset frame.
    frame.offset[0] = 8;
    frame.offset[1] = 4;
    anchored.head().x1 = 100 + 128;
    anchored.head().y1 = 7 + 128;
    q = world(anchored, picture_stretch_to_rectangle);
    const float sx = 2 * 1.05f, sy = 2 * 1.12f;
    // Height grows upwards while anchor and offset count downwards from the image top, so the
    // anchor is added and the offset taken away. That gives left = 100 - 67.2 + 16.8 = 49.6 and
    // top = 2 + 143.36 - 8.96 = 136.4.
    const float left = 100 - 32 * sx + 8 * sx, top = 2 + 64 * sy - 4 * sy;
    expect_corner(q, 0, left, 7, top, "anchored and stretched");
    expect_corner(q, 2, left + 64 * sx, 7, top - 64 * sy, "anchored and stretched");
}

TEST_F(picture_geometry, world_frame_placement_inside_the_canvas)
{
    // A 32 x 32 frame at (32, 0) of a 64 x 64 canvas: the top-right quarter.
    sprite.canvas[0] = sprite.canvas[1] = 64;
    frame.offset[0] = 32;
    // Called after the offset is set, because the weights are computed from it. Row 3 has s = t =
    // 0.5, so it averages all four canvas corners and lands at (50, 50).
    frame.place_in_canvas(64, 64);
    record_bytes r = picture_at(0, 0, 100, 100);
    world_quad q = world(r, 0);
    expect_corner(q, 0, 50, 0, 0, "partial frame");
    expect_corner(q, 1, 100, 0, 0, "partial frame");
    expect_corner(q, 2, 100, 50, 0, "partial frame");
    expect_corner(q, 3, 50, 50, 0, "partial frame");

    r.head().placement = picture_raw_position;
    q = world(r, 0);
    expect_corner(q, 0, 0, 0, 0, "raw: the placement is not applied");
    expect_corner(q, 2, 100, 100, 0, "raw: the placement is not applied");
    r.head().placement = 0;
    // The quarter-canvas weights are still in the frame; the flag alone makes the picture fill the
    // whole rectangle again.
    frame.full_canvas = true;
    q = world(r, 0);
    expect_corner(q, 0, 0, 0, 0, "a full-canvas frame");
}

// The inset is half a texel of the texture: 0.5 / 64 = 0.0078125 from each edge. Bilinear
// filtering right at an edge would otherwise mix in the texel beyond it. Screen quads get no such
// inset.
TEST_F(picture_geometry, world_texture_coordinates_are_pulled_in_half_a_texel)
{
    frame.size[0] = frame.size[1] = 64;
    frame.texture_size[0] = frame.texture_size[1] = 64;
    record_bytes r = picture_at(0, 0, 1, 1);
    world_quad q = world(r, 0);
    EXPECT_FLOAT_EQ(q.tu0, 0.0078125f);
    EXPECT_FLOAT_EQ(q.tv0, 0.0078125f);
    EXPECT_FLOAT_EQ(q.tu1, 0.9921875f);
    EXPECT_FLOAT_EQ(q.tv1, 0.9921875f);

    // Image and texture sizes now differ, which separates the two steps. The source edge is
    // divided by the frame size and scaled by the extent, 16 / 64 * 0.5 = 0.125, and only the
    // inset uses the texture size, 0.5 / 128.
    frame.texture_size[0] = 128;
    frame.texture_size[1] = 256;
    frame.uv_extent[0] = 0.5f;
    frame.uv_extent[1] = 0.25f;
    r.record.source = {16, 0, 48, 32};
    q = world(r, picture_use_source_rectangle);
    EXPECT_FLOAT_EQ(q.tu0, 0.125f + 0.5f / 128);
    EXPECT_FLOAT_EQ(q.tv0, 0.5f / 256);
    EXPECT_FLOAT_EQ(q.tu1, 0.375f - 0.5f / 128);
    EXPECT_FLOAT_EQ(q.tv1, 0.125f - 0.5f / 256);
}

TEST_F(picture_geometry, world_vertices_from_corner_rows)
{
    record_bytes r = picture_at(0, 0, 10, 20);
    r.head().flags = picture_has_colour;
    r.head().colour = 0x40FF0000;
    world_quad q = world(r, 0);
    EXPECT_EQ(q.colour, 0x40FF0000u);
    EXPECT_EQ(q.cut_out, 0);
    world_picture_vertex v[4];
    // The last two rows change places on the way out: vertex 2 is row 3 and vertex 3 is row 2.
    // Texture coordinates have to change places with them, or the lower half of the image would be
    // mirrored.
    write_world_quad_vertices(q, v);
    // Rows TL TR BR BL, vertices TL TR BL BR.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[1].x, 10.0f);
    EXPECT_EQ(v[1].y, 0.0f);
    EXPECT_EQ(v[2].x, 0.0f);
    EXPECT_EQ(v[2].y, 20.0f);
    EXPECT_EQ(v[3].x, 10.0f);
    EXPECT_EQ(v[3].y, 20.0f);
    EXPECT_EQ(v[0].u, q.tu0);
    EXPECT_EQ(v[1].u, q.tu1);
    EXPECT_EQ(v[2].v, q.tv1);
    EXPECT_EQ(v[3].u, q.tu1);
    EXPECT_EQ(v[3].v, q.tv1);
    EXPECT_EQ(v[2].colour, 0x40FF0000u);
}

// The side length goes into the head's x1 while x0 stays 0. The rest of the head is zero as well.
oriented_picture_primitive oriented(float ox, float oy, float tx, float ty, float distance, float side)
{
    oriented_picture_primitive item = {};
    item.origin_x = ox;
    item.origin_y = oy;
    item.target_x = tx;
    item.target_y = ty;
    item.distance = distance;
    item.head.x1 = side;
    return item;
}

// The square's centre lies at the given distance from the origin towards the target, and its top
// edge faces the target. For a target at (100, 0) the centre is (100, 50), and half the side, 10,
// gives corners from (90, 40) to (110, 60). How far away the target is does not matter: (100, 300)
// is twice as far, yet the centre is still 50 from the origin.
TEST_F(picture_geometry, oriented_squares_face_their_target)
{
    struct oriented_case {
        const char* name;
        float tx, ty;
        float corners[4][2];  // c0 (top-left texel) to c3
    };
    const oriented_case cases[] = {
        {"upright, target above", 100, 0, {{90, 40}, {110, 40}, {110, 60}, {90, 60}}},
        {"a quarter turn clockwise, target right", 200, 100, {{160, 90}, {160, 110}, {140, 110}, {140, 90}}},
        {"upside down, target below", 100, 300, {{110, 160}, {90, 160}, {90, 140}, {110, 140}}},
    };
    frame.uv_extent[0] = 0.75f;
    frame.uv_extent[1] = 0.5f;
    for (const oriented_case& c : cases) {
        oriented_quad q;
        place_oriented_quad(oriented(100, 100, c.tx, c.ty, 50, 20), frame, &q);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q.corners[i][0], c.corners[i][0], 1e-4f) << c.name << " c" << i;
            EXPECT_NEAR(q.corners[i][1], c.corners[i][1], 1e-4f) << c.name << " c" << i;
        }
        EXPECT_EQ(q.texture, frame.texture);
        EXPECT_EQ(q.tu1, 0.75f);
        EXPECT_EQ(q.tv1, 0.5f);
    }

    oriented_quad q;
    place_oriented_quad(oriented(100, 100, 100, 0, 50, 20), frame, &q);
    oriented_picture_vertex v[4];
    write_oriented_quad_vertices(q, v);
    // A strip c0, c1, c3, c2 with the frame's corners.
    EXPECT_EQ(v[0].x, 90.0f);
    EXPECT_EQ(v[0].y, 40.0f);
    EXPECT_EQ(v[1].x, 110.0f);
    EXPECT_EQ(v[1].u, 0.75f);
    EXPECT_EQ(v[2].y, 60.0f);
    EXPECT_EQ(v[2].x, 90.0f);
    EXPECT_EQ(v[2].v, 0.5f);
    EXPECT_EQ(v[3].x, 110.0f);
    EXPECT_EQ(v[3].y, 60.0f);
    EXPECT_EQ(v[3].rhw, 1.0f);

    // No direction: a square of no size at the origin, no NaN.
    place_oriented_quad(oriented(30, 40, 30, 40, 50, 20), frame, &q);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.corners[i][0], 30.0f) << "c" << i;
        EXPECT_EQ(q.corners[i][1], 40.0f) << "c" << i;
    }
}

// The fraction is the part already gone, counted clockwise from the top middle. What remains is
// listed as the centre, the top middle, the corners still covered going anticlockwise, and last
// the point where the hand meets an edge. At 0.25 the hand points right, so the list ends at (100,
// 50).
TEST_F(picture_geometry, wipe_polygons_by_fraction)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The hand at 0.9 of a turn is 36 degrees short of the top, so its tangent is about -0.7265.
    // Times the half height of 50, that puts the end near 50 - 36.33 = 13.67 on the top edge.
    const float wedge_x = 50 + 50 * std::tan(0.9f * 2 * 3.14159265f);
    struct wipe_case {
        float fraction;
        std::vector<std::pair<float, float>> points;
    };
    // An untouched wipe comes back to the top middle as its last point, which closes the shape.
    // Zero, negative and NaN fractions all give this list.
    const std::vector<std::pair<float, float>> whole = {{50, 50}, {50, 0}, {0, 0}, {0, 100}, {100, 100}, {100, 0},
                                                        {50, 0}};
    const wipe_case cases[] = {
        {0.0f, whole},
        {-0.5f, whole},
        {nan, whole},
        {0.25f, {{50, 50}, {50, 0}, {0, 0}, {0, 100}, {100, 100}, {100, 50}}},
        {0.5f, {{50, 50}, {50, 0}, {0, 0}, {0, 100}, {50, 100}}},
        {0.75f, {{50, 50}, {50, 0}, {0, 0}, {0, 50}}},
        {0.9f, {{50, 50}, {50, 0}, {wedge_x, 0}}},
    };
    for (const wipe_case& c : cases) {
        // Filled by position: two corners with their heights, then colour and fraction. Changing
        // the order of the struct's fields would change what these tests build.
        const wipe_primitive item = {0, 0, 0, 100, 100, 0, 0x80112233, c.fraction};
        wipe_polygon polygon;
        ASSERT_TRUE(build_wipe_polygon(item, &polygon)) << c.fraction;
        EXPECT_EQ(polygon.colour, 0x80112233u) << "used unchanged";
        // Asserted rather than expected, because the loop below indexes both lists and would read
        // past the end of a shorter one.
        ASSERT_EQ(polygon.points.size(), c.points.size()) << c.fraction;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(polygon.points[i].x, c.points[i].first, 1e-3f) << c.fraction << " point " << i;
            EXPECT_NEAR(polygon.points[i].y, c.points[i].second, 1e-3f) << c.fraction << " point " << i;
        }
    }
    EXPECT_NEAR(wedge_x, 13.67f, 0.01f);

    // From 1 upwards nothing is left to draw, and the builder reports that by returning false.
    // Infinity belongs here, unlike NaN.
    for (float gone : {1.0f, 1.5f, std::numeric_limits<float>::infinity()}) {
        const wipe_primitive item = {0, 0, 0, 100, 100, 0, 0xFFFFFFFF, gone};
        wipe_polygon polygon;
        EXPECT_FALSE(build_wipe_polygon(item, &polygon)) << gone;
    }
}

TEST_F(picture_geometry, wipe_corner_counts_and_the_end_beyond_a_tall_rectangle)
{
    // The corners used drop at the eighths; the end point moves edge with them.
    const struct {
        // Seven points are the centre, the top middle, four corners and the end; each bound passed
        // removes one corner. The bounds 0.125, 0.375, 0.625 and 0.875 are exact in a float and
        // already belong to the smaller count.
        float fraction;
        size_t points;
    } bounds[] = {{0.124f, 7}, {0.125f, 6}, {0.374f, 6}, {0.375f, 5}, {0.624f, 5}, {0.625f, 4},
                  {0.874f, 4}, {0.875f, 3}, {0.9999f, 3}};
    for (const auto& b : bounds) {
        const wipe_primitive item = {0, 0, 0, 100, 100, 0, 0, b.fraction};
        wipe_polygon polygon;
        ASSERT_TRUE(build_wipe_polygon(item, &polygon));
        EXPECT_EQ(polygon.points.size(), b.points) << b.fraction;
    }
    // 100 wide, 200 tall: the hand at 0.12 of a turn still counts as the
    // top edge, and the end point lies on its line past the right side.
    const wipe_primitive tall = {0, 0, 0, 100, 200, 0, 0, 0.12f};
    wipe_polygon polygon;
    ASSERT_TRUE(build_wipe_polygon(tall, &polygon));
    EXPECT_EQ(polygon.points.back().y, 0.0f);
    // The edge is chosen by eighths of a turn and not by the rectangle's own proportions. At 43.2
    // degrees the tangent is about 0.939, and times the half height of 100 that puts the end near
    // x = 143.9.
    EXPECT_NEAR(polygon.points.back().x, 50 + 100 * std::tan(0.24f * 3.14159265f), 1e-3f);
    EXPECT_GT(polygon.points.back().x, 100.0f);
}

TEST_F(picture_geometry, runs_and_batches)
{
    // Nests the two walks: the items are cut into batches first, then each batch into runs of
    // equal neighbours. The outcome is the run lengths listed batch by batch.
    auto runs_of = [](const std::vector<int>& keys, size_t per_batch) {
        std::vector<std::vector<size_t>> batches;
        for_each_batch(keys.size(), per_batch, [&](size_t start, size_t count) {
            std::vector<size_t> runs;
            for_each_run(
                start, start + count, [&](size_t a, size_t b) { return keys[a] == keys[b]; },
                [&](size_t first, size_t run) {
                    // Run positions count from the start of the whole list, not from the start of
                    // the batch.
                    EXPECT_GE(first, start);
                    runs.push_back(run);
                });
            batches.push_back(runs);
            return true;
        });
        return batches;
    };
    using batches = std::vector<std::vector<size_t>>;
    EXPECT_EQ(runs_of({1, 1, 2, 1}, 100), (batches{{2, 1, 1}})) << "A A B A: three runs";
    // Five, ten and ten keys cut at 11 give batches of 11, 11 and 3. The run of twos is split 6
    // and 4 and the final ones 7 and 3, because a run cannot reach across a batch end.
    std::vector<int> keys(5, 1);
    keys.insert(keys.end(), 10, 2);
    keys.insert(keys.end(), 10, 1);
    EXPECT_EQ(runs_of(keys, 11), (batches{{5, 6}, {4, 7}, {3}})) << "runs split at batch ends only";
    EXPECT_EQ(runs_of(std::vector<int>(5000, 7), 1142), (batches{{1142}, {1142}, {1142}, {1142}, {432}}));
    EXPECT_TRUE(runs_of({}, 10).empty());
    // A step of 0 would never get to the end of the list, so this case has to stop before the
    // first batch.
    EXPECT_TRUE(runs_of({1, 2}, 0).empty()) << "no room: nothing";

    int calls = 0;
    // Ten items in threes would make four batches. The callback returns false on its second call,
    // and the remaining two are not visited.
    for_each_batch(10, 3, [&](size_t, size_t) { return ++calls < 2; });
    EXPECT_EQ(calls, 2) << "a batch that fails ends the walk";
}

TEST_F(picture_geometry, names_must_end_within_their_field)
{
    picture_primitive item = {};
    // Fills the whole field with no zero byte, so reading it as a C string would run on into
    // whatever follows.
    std::memset(item.name, 'a', sizeof(item.name));
    EXPECT_FALSE(picture_name_terminated(item));
    item.name[127] = 0;
    EXPECT_TRUE(picture_name_terminated(item));
    // An empty name counts as terminated; the check is about the ending, not about whether there
    // is a name.
    item.name[0] = 0;
    EXPECT_TRUE(picture_name_terminated(item));
}

}  // namespace
