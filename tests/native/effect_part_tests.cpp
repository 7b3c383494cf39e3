// Parts built from generated effect files: colour words and brightness,
// quad sizes, base positions, the static ring bake, the kind table and the
// local transform of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effect/effect_file.h"
#include "tools/effect_fixtures.h"

namespace {

// Sends the part through real file bytes and the parser, so the tests see what loading makes of
// it. The bytes are gone on return, so the definition must own its data. EXPECT is used because
// gtest's ASSERT macros need a function returning void.
effect_definition build_one(const effect_fixture_part& part)
{
    effect_fixture e;
    e.parts.push_back(part);
    const std::vector<uint8_t> file = build_effect_file(e);
    effect_definition out;
    EXPECT_EQ(parse_effect_file(file.data(), file.size(), &out), effect_file_check::accepted);
    EXPECT_EQ(out.parts.size(), 1u);
    return out;
}

void expect_vec3(const D3DXVECTOR3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// Takes the point with w = 1 and divides by the resulting w, which stays 1 for the affine matrices
// of the parts.
D3DXVECTOR3 transform(const D3DXMATRIX& m, float x, float y, float z)
{
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(x, y, z);
    D3DXVec3TransformCoord(&out, &in, &m);
    return out;
}

TEST(effect_part, kind_table)
{
    // Indexed by the type byte of the file. Types 0 and 7 have no kind, and a byte far outside the
    // table, such as 0xFF below, must give the same answer instead of an index out of range.
    const effect_part_kind want[] = {no_part_kind, flat_quad, upright_quad, dome, ring_band,
                                     billboard,    animated_mesh, no_part_kind};
    for (uint8_t type = 0; type < 8; ++type)
        EXPECT_EQ(effect_part_kind_from_type(type), want[type]) << int(type);
    EXPECT_EQ(effect_part_kind_from_type(0xFF), no_part_kind);
}

// Each of red, green and blue becomes value x 0.5 + brightness / 256, clamped at 0; alpha is
// neither halved nor shifted.
TEST(effect_part, colour_keys_are_halved_and_shifted_by_brightness)
{
    struct case_t {
        int8_t brightness;
        std::vector<effect_fixture_key<uint32_t>> keys;
        D3DXVECTOR4 want;  // the key at time 0
    };
    // Brightness 127 on full green: 0.5 + 127 / 256 = 0.99609375, and the empty channels get
    // 0.49609375. With -128 green is 0.5 - 0.5 = 0 and the others clamp. In the last row the key
    // at 500 is preceded by an added white key at 0, which is shifted as well.
    const case_t cases[] = {
        {0, {}, {0.5f, 0.5f, 0.5f, 1}},  // the added key is shifted too
        {127, {{0, 0xFF00FF00u}}, {0.49609375f, 0.99609375f, 0.49609375f, 1}},
        {-128, {{0, 0xFF00FF00u}}, {0, 0, 0, 1}},
        {-100, {{0, 0x80FF2000u}}, {255 * 0.003921568859f * 0.5f - 100 / 256.0f, 0, 0, 128 * 0.003921568859f}},  // clamped at 0, alpha untouched
        {64, {{0, 0x00336699u}}, {0x33 * 0.003921568859f * 0.5f + 0.25f, 0x66 * 0.003921568859f * 0.5f + 0.25f,
                                  0x99 * 0.003921568859f * 0.5f + 0.25f, 0}},
        {10, {{500, 0xFFFFFFFFu}}, {0.5f + 10 / 256.0f, 0.5f + 10 / 256.0f, 0.5f + 10 / 256.0f, 1}},
    };
    for (const case_t& c : cases) {
        effect_fixture_part part;
        part.brightness = c.brightness;
        part.colour = c.keys;
        effect_definition e = build_one(part);
        const colour_track& track = e.parts[0].color;
        ASSERT_EQ(track.times[0], 0);
        const D3DXVECTOR4 got = track.values[0];
        EXPECT_FLOAT_EQ(got.x, c.want.x) << int(c.brightness);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.z, c.want.z);
        EXPECT_FLOAT_EQ(got.w, c.want.w);
    }
}

// A channel becomes a byte by value x 255 + 0.5, cut to a whole number and held within 0 to 255:
// 0.5 gives 128, 0.998 gives 254.99 and so 254. NaN counts as 0. The word holds alpha, red, green
// and blue from the top byte down.
TEST(effect_part, colour_as_a_word_rounds_and_clamps_each_channel)
{
    effect_part_data part;
    part.color.times = {0};
    part.color.values = {D3DXVECTOR4(1.2f, 0.5f, -0.1f, 1)};
    part.color.normalize();
    EXPECT_EQ(part.get_color(0), 0xFFFF8000u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Same time, other keys: the word kept from the call above must not be returned again.
    part.color.values = {D3DXVECTOR4(nan, 1, nan, nan)};
    EXPECT_EQ(part.get_color(0), 0x0000FF00u);
    EXPECT_EQ(colour_channel_byte(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(colour_channel_byte(-std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(colour_channel_byte(0.998f), 254);
    EXPECT_EQ(colour_channel_byte(0.002f), 1);
    EXPECT_EQ(colour_channel_byte(0.001f), 0);
}

// The transform and colour keep the last rotation and colour word they
// made: whatever the times and keys, each call must give exactly what the
// computation from the tracks gives.
TEST(effect_part, transform_and_colour_match_their_computation_at_every_call)
{
    effect_part_data part;
    // The angle stays 0 up to time 100 and then turns, so the times below cover both an unchanged
    // angle under moving size and position and one that changes at each step.
    part.angle.set_keys(std::vector<int32_t>{0, 100, 200}.data(), std::vector<float>{0, 0, 2.5f}.data(), 3);
    const std::vector<D3DXVECTOR3> sizes = {{2, 3, 4}, {0.5f, 1.5f, 2}};
    part.size.set_keys(std::vector<int32_t>{0, 300}.data(), sizes.data(), 2);
    const std::vector<D3DXVECTOR3> positions = {{1, 2, 3}, {-5, 6, 0.25f}};
    part.position.set_keys(std::vector<int32_t>{0, 250}.data(), positions.data(), 2);
    // Each channel changes alone somewhere.
    const std::vector<D3DXVECTOR4> colours = {
        {1, 0.5f, 0.25f, 1}, {1, 0.5f, 0.25f, 1}, {1, 0.5f, 0.6f, 1}, {0.2f, 0.9f, 0.6f, 1}, {0.2f, 0.9f, 0.6f, 0.4f}};
    part.color.set_keys(std::vector<int32_t>{0, 150, 200, 400, 600}.data(), colours.data(), 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Repeats (kept values), the angle still 0, turning, going back, NaN;
    // ending at 0 so that the next kind starts on the same angle.
    const float times[] = {0, 0, 50, 100, 120, 120, 180, 60, 60, 150, 275, 500, nan, nan, 20, 500, 0};
    // flat_quad comes up again at the end, after kinds with another pitch. The angle is the same 0
    // at each change of kind, so a kept rotation must also depend on the kind.
    for (effect_part_kind kind : {flat_quad, upright_quad, ring_band, dome, animated_mesh, flat_quad}) {
        part.kind = kind;
        for (float t : times) {
            // A new part for each time, holding just copies of the tracks, so no kept rotation or
            // colour can leak into the expected result.
            effect_part_data reference;
            reference.angle = part.angle;
            reference.size = part.size;
            reference.position = part.position;
            const float a = reference.angle.lerp(t);
            D3DXVECTOR3 s = reference.size.lerp(t), p = reference.position.lerp(t);
            // Quads scale by width and height with depth 1, a ring is not scaled because its size
            // goes into its vertices, and domes and meshes use the width for depth too.
            const D3DXVECTOR3 scale = kind == flat_quad || kind == upright_quad ? D3DXVECTOR3(s.x, s.y, 1)
                                      : kind == ring_band                      ? D3DXVECTOR3(1, 1, 1)
                                                                               : D3DXVECTOR3(s.x, s.y, s.x);
            D3DXMATRIX want, got;
            // The quarter turn of pitch lays a flat quad down. The position is added to the fourth
            // row afterwards, so neither scale nor rotation affects it.
            compose_part_matrix(scale, a, kind == flat_quad ? 1.5707964f : 0.0f, 0, &want);
            want._41 += p.x;
            want._42 += p.y;
            want._43 += p.z;
            // Compared without tolerance, since a kept rotation must equal a newly computed one
            // exactly. NaN never equals itself, so this also demands ordinary numbers at the NaN
            // times.
            ASSERT_TRUE(part.get_transform(t, &got));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(got.m[r][c], want.m[r][c]) << kind << " at " << t << ": " << r << c;

            reference.color = part.color;
            const D3DXVECTOR4 c = reference.color.lerp(t);
            const uint32_t word = uint32_t(colour_channel_byte(c.w)) << 24 |
                                  uint32_t(colour_channel_byte(c.x)) << 16 |
                                  uint32_t(colour_channel_byte(c.y)) << 8 | colour_channel_byte(c.z);
            EXPECT_EQ(part.get_color(t), word) << kind << " at " << t;
        }
    }
}

// Width 4 and height 2 turn into factors 2 and 1 on the x and y of each size key: (3, 5, 7)
// becomes (6, 5, 7), with z as given. Type 3, the dome, is the exception.
TEST(effect_part, quad_and_billboard_sizes_are_scaled_by_half_the_width_and_height)
{
    for (uint8_t type : {1, 2, 5, 3}) {
        effect_fixture_part part;
        part.type = type;
        part.width = 4;
        part.height = 2;
        part.segments = part.dome_segments = 2;
        effect_definition e = build_one(part);
        D3DXVECTOR3 s;
        e.parts[0].get_size(0, &s);
        if (type == 3)
            expect_vec3(s, 1, 1, 1);  // domes keep their size keys as given
        else
            expect_vec3(s, 2, 1, 1);
        part.size = {{100, {3, 5, 7}}};
        e = build_one(part);
        // The file has one key, at 100; the second is the one added at time 0.
        ASSERT_EQ(e.parts[0].size.count, 2u);
        e.parts[0].get_size(100, &s);
        if (type == 3)
            expect_vec3(s, 3, 5, 7);
        else
            expect_vec3(s, 6, 5, 7);
    }
}

// A key at 0 is added because the file's first is at 100. It starts as (0, 0, 0), so with the base
// it becomes (1, 0, 0); a jump at the start would show if it were left out.
TEST(effect_part, the_base_position_is_added_to_every_key_the_added_one_included)
{
    effect_fixture_part part;
    part.base_position[0] = 1;
    part.position = {{100, {0, 1, 0}}, {200, {0, 0, 2}}};
    effect_definition e = build_one(part);
    const vector_track& track = e.parts[0].position;
    ASSERT_EQ(track.count, 3u);
    expect_vec3(track.values[0], 1, 0, 0);
    expect_vec3(track.values[1], 1, 1, 0);
    expect_vec3(track.values[2], 1, 0, 2);
}

// With a single size key the ring cannot change, so the size goes into the vertices once and the
// size track is set to 1. Otherwise the size would be applied twice.
TEST(effect_part, a_ring_with_one_size_key_is_baked_and_its_size_reset)
{
    effect_fixture_part part;
    part.type = 4;
    part.width = part.height = part.depth = 1;
    part.segments = 4;
    part.size = {{0, {2, 3, 4}}};
    effect_definition e = build_one(part);
    effect_part_data& ring = e.parts[0];
    EXPECT_TRUE(ring.static_ring);
    EXPECT_EQ(ring.segment_count, 4u);
    // Four segments need five columns, the last closing the seam, with two vertices each: top at
    // even and bottom at odd indices.
    ASSERT_EQ(ring.ring_vertices.size(), 10u);
    EXPECT_FLOAT_EQ(ring.ring_vertices[0].x, 2);   // top radius 2
    EXPECT_FLOAT_EQ(ring.ring_vertices[0].y, 2);   // half height 4 x 1 x 0.5
    EXPECT_FLOAT_EQ(ring.ring_vertices[1].x, 3);   // bottom radius 3
    EXPECT_FLOAT_EQ(ring.ring_vertices[1].y, -2);
    for (float t : {0.0f, 50.0f, 5000.0f}) {
        D3DXVECTOR3 s;
        ring.get_size(t, &s);
        expect_vec3(s, 1, 1, 1);
    }
    EXPECT_EQ(ring.size.count, 1u);

    // The same key at 50 gains a key at 0: two keys, an animated ring built
    // at the file's own radii.
    part.size = {{50, {2, 3, 4}}};
    // Radii 5 and 6 and half of the depth 8 appear in the vertices unscaled, while the size keys
    // stay in the track for use at each time.
    part.width = 5;
    part.height = 6;
    part.depth = 8;
    part.ring_mapping = 4;
    e = build_one(part);
    EXPECT_FALSE(e.parts[0].static_ring);
    ASSERT_EQ(e.parts[0].ring_vertices.size(), 10u);
    EXPECT_FLOAT_EQ(e.parts[0].ring_vertices[0].x, 5);
    EXPECT_FLOAT_EQ(e.parts[0].ring_vertices[0].y, 4);
    EXPECT_FLOAT_EQ(e.parts[0].ring_vertices[1].x, 6);
    EXPECT_FLOAT_EQ(e.parts[0].ring_vertices[8].u, 0.65f);  // disc mapping
    D3DXVECTOR3 s;
    e.parts[0].get_size(50, &s);
    expect_vec3(s, 2, 3, 4);
}

// The counts fit two rings of three vertices and one apex: 7 vertices, then a fan of 3 and a band
// of 6 triangles, with three indices each. Visibility is a step: just after 0 it already has the
// value of the key at 300, and beyond the ends the nearest key holds.
TEST(effect_part, dome_counts_and_visibility_step)
{
    effect_fixture_part part;
    part.type = 3;
    part.segments = 2;
    part.dome_segments = 3;
    part.visibility = {{0, 1}, {300, 0}};
    effect_definition e = build_one(part);
    effect_part_data& d = e.parts[0];
    EXPECT_EQ(d.vertex_count, 7u);
    EXPECT_EQ(d.triangle_count, 9u);
    EXPECT_EQ(d.dome_vertices.size(), 7u);
    EXPECT_EQ(d.dome_indices.size(), 27u);
    EXPECT_TRUE(d.is_visible(0));
    EXPECT_FALSE(d.is_visible(0.5f));
    EXPECT_FALSE(d.is_visible(300));
    EXPECT_FALSE(d.is_visible(1000));
    EXPECT_TRUE(d.is_visible(-5));
}

// Points are sent through the matrix instead of comparing elements, so each check shows where a
// corner of the part ends up.
TEST(effect_part, transform_per_kind)
{
    // Angle 0 and size (2, 2, 1) at every time.
    effect_fixture_part part;
    part.width = part.height = 4;  // halved: size (2, 2)
    part.position = {{0, {0, 0, 0}}};
    part.angle = {{0, 0.0f}};

    D3DXMATRIX m;
    part.type = 1;  // flat quad: x and z from -2 to 2 at y = 0
    effect_definition e = build_one(part);
    ASSERT_TRUE(e.parts[0].get_transform(0, &m));
    expect_vec3(transform(m, 1, 1, 0), 2, 0, 2);
    expect_vec3(transform(m, -1, -1, 0), -2, 0, -2);
    part.type = 2;  // upright quad: x and y from -2 to 2 at z = 0
    e = build_one(part);
    ASSERT_TRUE(e.parts[0].get_transform(0, &m));
    expect_vec3(transform(m, 1, 1, 0), 2, 2, 0);
    expect_vec3(transform(m, -1, -1, 0), -2, -2, 0);

    // Yaw a quarter turn, then the position is added after the rotation.
    part.type = 2;
    part.angle = {{0, 1.5707964f}};
    part.position = {{0, {10, 20, 30}}};
    e = build_one(part);
    ASSERT_TRUE(e.parts[0].get_transform(0, &m));
    // (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved to (10, 20, 28). Adding the
    // position before the turn would swing it round as well.
    expect_vec3(transform(m, 1, 0, 0), 10, 20, 28);

    // Billboard: the position only, whatever its size and angle.
    part.type = 5;
    e = build_one(part);
    ASSERT_TRUE(e.parts[0].get_transform(0, &m));
    expect_vec3(transform(m, 1, 1, 1), 11, 21, 31);

    // Ring: yaw and position, no scaling.
    part.type = 4;
    part.segments = 4;
    // Two keys keep the ring from being baked. At time 100 the size is 5, yet (1, 1, 0) only turns
    // to (0, 1, -1) and moves, which shows that the matrix leaves the size out.
    part.size = {{0, {1, 1, 1}}, {100, {5, 5, 5}}};
    e = build_one(part);
    ASSERT_TRUE(e.parts[0].get_transform(100, &m));
    expect_vec3(transform(m, 1, 1, 0), 10, 21, 29);

    // Dome and mesh: scaling (w, h, w).
    for (uint8_t type : {3, 6}) {
        part.type = type;
        part.segments = part.dome_segments = 2;
        part.angle = {{0, 0.0f}};
        part.position = {{0, {0, 0, 0}}};
        // Three different numbers, so that z scaled by the width 2 and not by the key's own 4 can
        // be seen.
        part.size = {{0, {2, 3, 4}}};
        e = build_one(part);
        ASSERT_TRUE(e.parts[0].get_transform(0, &m));
        expect_vec3(transform(m, 1, 1, 1), 2, 3, 2);
    }

    // No kind: the matrix is left as it was.
    part.type = 7;
    e = build_one(part);
    D3DXMATRIX untouched;
    D3DXMatrixTranslation(&untouched, 1, 2, 3);
    // Filled with a known translation beforehand, so that a write to the matrix would show even
    // though the call reports failure.
    m = untouched;
    EXPECT_FALSE(e.parts[0].get_transform(0, &m));
    EXPECT_EQ(m, untouched);
}

}  // namespace
