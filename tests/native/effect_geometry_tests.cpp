// Ring band and dome arrays: vertex positions and texture coordinates, pair
// and index order, and the limits on segments and rings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/effect_geometry.h"

namespace {

// The parameter w is the expected v coordinate, since v already names the vertex. The absolute
// tolerance absorbs sine and cosine results that miss zero slightly, such as x at a quarter turn.
void expect_vertex(const effect_vertex& v, float x, float y, float z, float u, float w, const char* what)
{
    const float e = 1e-5f;
    EXPECT_NEAR(v.x, x, e) << what;
    EXPECT_NEAR(v.y, y, e) << what;
    EXPECT_NEAR(v.z, z, e) << what;
    EXPECT_NEAR(v.u, u, e) << what;
    EXPECT_NEAR(v.v, w, e) << what;
}

// Four segments need five pairs, so (4 + 1) x 2 = 10 vertices. Even indices lie on the first
// radius at +0.5, odd ones on the second at -0.5, and u is the pair number over 4.
TEST(ring_geometry, four_segments_with_wrap_mapping)
{
    std::vector<effect_vertex> v;
    ASSERT_TRUE(build_ring_geometry(1, 2, 0.5f, 4, false, &v));
    ASSERT_EQ(v.size(), 10u);
    expect_vertex(v[0], 1, 0.5f, 0, 0, 0, "pair 0 top");
    expect_vertex(v[1], 2, -0.5f, 0, 0, 1, "pair 0 bottom");
    expect_vertex(v[2], 0, 0.5f, 1, 0.25f, 0, "pair 1 top");
    expect_vertex(v[3], 0, -0.5f, 2, 0.25f, 1, "pair 1 bottom");
    expect_vertex(v[4], -1, 0.5f, 0, 0.5f, 0, "pair 2 top");
    expect_vertex(v[7], 0, -0.5f, -2, 0.75f, 1, "pair 3 bottom");
    // The closing pair repeats pair 0's positions exactly and ends the
    // texture at its right edge.
    EXPECT_EQ(v[8].x, v[0].x);
    // Compared exactly, not within the tolerance: a closing pair computed from the sine of a full
    // turn could miss pair 0 by a rounding error and leave a seam.
    EXPECT_EQ(v[8].z, v[0].z);
    EXPECT_EQ(v[9].x, v[1].x);
    expect_vertex(v[8], 1, 0.5f, 0, 1, 0, "closing top");
    expect_vertex(v[9], 2, -0.5f, 0, 1, 1, "closing bottom");
}

// The expected values follow u = 0.5 + 0.15 cos and v = 0.5 + 0.5 sin of the pair's angle: a half
// turn gives u = 0.35, v = 0.5. Radius plays no part, so both vertices of a pair get the same
// coordinates.
TEST(ring_geometry, disc_mapping_is_an_ellipse_shared_by_both_circles)
{
    std::vector<effect_vertex> v;
    ASSERT_TRUE(build_ring_geometry(1, 2, 0.5f, 4, true, &v));
    ASSERT_EQ(v.size(), 10u);
    expect_vertex(v[2], 0, 0.5f, 1, 0.5f, 1, "pair 1 top");
    expect_vertex(v[3], 0, -0.5f, 2, 0.5f, 1, "pair 1 bottom");
    expect_vertex(v[4], -1, 0.5f, 0, 0.35f, 0.5f, "pair 2 top");
    expect_vertex(v[8], 1, 0.5f, 0, 0.65f, 0.5f, "closing top");
    expect_vertex(v[9], 2, -0.5f, 0, 0.65f, 0.5f, "closing bottom");
}

// With no segments, pair number over segments would be 0 / 0; a NaN fails EXPECT_NEAR, so u must
// come out as a plain 0 in the wrap mapping.
TEST(ring_geometry, zero_segments_hold_one_pair_at_angle_zero)
{
    for (bool disc : {false, true}) {
        std::vector<effect_vertex> v;
        ASSERT_TRUE(build_ring_geometry(3, 4, 1, 0, disc, &v));
        ASSERT_EQ(v.size(), 2u);
        expect_vertex(v[0], 3, 1, 0, disc ? 0.65f : 0, disc ? 0.5f : 0, "top");
        expect_vertex(v[1], 4, -1, 0, disc ? 0.65f : 0, disc ? 0.5f : 1, "bottom");
    }
}

TEST(ring_geometry, segments_are_limited_to_as_many_vertices_as_the_largest_dome)
{
    // (32,767 + 1) x 2 = 65,536, the last count whose vertices 16-bit indices can all reach. The
    // closing top vertex is 65,534, and its u must be exactly 1.
    EXPECT_EQ(ring_vertex_count(max_ring_segments), 65536u);
    std::vector<effect_vertex> v;
    ASSERT_TRUE(build_ring_geometry(1, 1, 1, max_ring_segments, false, &v));
    EXPECT_EQ(v.size(), 65536u);
    EXPECT_EQ(v[65534].u, 1.0f);
    EXPECT_NEAR(v[65532].u, 32766.0f / 32767.0f, 1e-6f);
    // One more, and the sizes a 32-bit count would turn negative.
    for (uint32_t n : {max_ring_segments + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        // Three elements beforehand show that a refused call leaves the caller's array alone. For
        // 0xFFFFFFFF a 32-bit segment count plus one would wrap to 0 and look small enough.
        std::vector<effect_vertex> untouched(3);
        EXPECT_FALSE(build_ring_geometry(1, 1, 1, n, false, &untouched)) << n;
        EXPECT_EQ(untouched.size(), 3u);
        EXPECT_FALSE(ring_segments_fit(n));
    }
}

TEST(dome_geometry, one_ring_is_the_cap_only)
{
    std::vector<effect_vertex> v;
    std::vector<uint16_t> x;
    ASSERT_TRUE(build_dome_geometry(1, 1, 4, &v, &x));
    EXPECT_EQ(v.size(), 5u);
    EXPECT_EQ(dome_triangle_count(1, 4), 4u);
    // The cap joins each edge of the highest ring to the apex, which is the last vertex, here 4.
    // The final triangle goes back from 3 to 0.
    EXPECT_EQ(x, (std::vector<uint16_t>{0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}));
}

TEST(dome_geometry, bands_then_cap_in_order)
{
    std::vector<effect_vertex> v;
    std::vector<uint16_t> x;
    ASSERT_TRUE(build_dome_geometry(1, 2, 3, &v, &x));
    EXPECT_EQ(v.size(), 7u);
    ASSERT_EQ(x.size(), 3u * dome_triangle_count(2, 3));
    EXPECT_EQ(dome_triangle_count(2, 3), 9u);
    // Two rings of three make vertices 0 to 5 and the apex 6. Each band segment gives two
    // triangles and each cap segment one, hence 3 x (2 + 1) = 9.
    const std::vector<uint16_t> want = {
        0, 1, 3, 3, 1, 4,  // band, segment 0
        1, 2, 4, 4, 2, 5,  // segment 1
        2, 0, 5, 5, 0, 3,  // segment 2 wraps to 0
        3, 4, 6, 4, 5, 6, 5, 3, 6,  // cap
    };
    EXPECT_EQ(x, want);
}

// Texture coordinates are the dome seen from above: u = 0.5 + 0.5 x / radius, v likewise from z.
// The equator thus touches the edge of the texture and the apex, vertex 2 x 4 = 8, sits in its
// middle.
TEST(dome_geometry, equator_apex_and_rings_of_a_dome_of_radius_two)
{
    std::vector<effect_vertex> v;
    std::vector<uint16_t> x;
    ASSERT_TRUE(build_dome_geometry(2, 2, 4, &v, &x));
    ASSERT_EQ(v.size(), 9u);
    expect_vertex(v[0], 2, 0, 0, 1, 0.5f, "equator j = 0");
    expect_vertex(v[1], 0, 0, 2, 0.5f, 1, "equator j = 1");
    expect_vertex(v[8], 0, 2, 0, 0.5f, 0.5f, "apex");
    // The highest ring lies one step of a quarter turn / R below the apex.
    const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
    expect_vertex(v[4], 2 * c, 2 * s, 0, 0.5f + 0.5f * c, 0.5f, "ring 1 j = 0");
    for (uint16_t i : x)
        EXPECT_LT(i, v.size());
}

// A dome fits when both counts are nonzero and rings x segments + 1 is at most 65,536. The product
// must be taken in 64 bits: 0xFFFFFFFF squared leaves 1 in 32 bits.
TEST(dome_geometry, limits_in_64_bits)
{
    const struct {
        uint32_t rings, segments;
        bool fits;
    } cases[] = {
        {0, 4, false},
        {4, 0, false},
        {1, 65535, true},
        {1, 65536, false},  // 65,537 vertices
        {65535, 1, true},
        {65536, 1, false},
        {255, 257, true},   // 65,535 + 1
        {256, 256, false},  // 65,537
        {65536, 65536, false},  // R x S + 1 wraps to 1 in 32 bits
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {0x80000000u, 2, false},  // R x S wraps to 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dome_fits(c.rings, c.segments), c.fits) << c.rings << " x " << c.segments;
        // Sizes of one and two that no caller would expect as a result: if either changes, a
        // refused build touched its output.
        std::vector<effect_vertex> v(1);
        std::vector<uint16_t> x(2);
        const bool built = build_dome_geometry(1, c.rings, c.segments, &v, &x);
        EXPECT_EQ(built, c.fits);
        if (!built) {
            EXPECT_EQ(v.size(), 1u);
            EXPECT_EQ(x.size(), 2u);
            continue;
        }
        ASSERT_EQ(v.size(), size_t(c.rings) * c.segments + 1);
        ASSERT_EQ(x.size(), 3u * dome_triangle_count(c.rings, c.segments));
        // An index equal to the vertex count would already read past the array, so the comparison
        // is strict.
        for (uint16_t i : x)
            ASSERT_LT(i, v.size());
    }
}

}  // namespace
