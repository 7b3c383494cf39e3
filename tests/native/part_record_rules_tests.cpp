// The arithmetic of effect part draw records: the sprite frame at a time,
// the tint's fade, the billboard's turn to the camera and the time of a
// mesh part's animation, including the quotients that have no value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/effect.h"
#include "effect/part_record_rules.h"

namespace {

// Compares the calculations behind a part's draw record with results worked out by hand or by the
// full matrix product. part_frame_interval gives the time one sprite frame lasts, which
// part_frame_index then divides into the part's time. The billboard test reads its position and
// scale through a small part class, while the other functions take plain values. A frame or
// animation time whose quotient is not finite, or does not fit, counts as zero, so bad input shows
// the first frame or the start of the animation.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

TEST(part_record_rules, frame_interval_and_index)
{
    struct row {
        const char* name;
        float scale, sprite_interval, length;
        uint32_t frames, first;
        float t;
        uint32_t want;
    };
    // A scale above zero multiplies the sprite interval; zero or less spreads the pass over the
    // frames, 800 / 8 = 100. The time divided by the interval is cut to a whole number k, and the
    // index is (first + k) mod frames. In the third row 40 x 0.5 = 20, 250 / 20 = 12.5 gives k =
    // 12, and 18 mod 8 = 2.
    const row rows[] = {
        {"spread over the pass: interval 100, (6 + 2) mod 8", 0, 40, 800, 8, 6, 250, 0},
        {"negative scale spreads too", -1, 40, 800, 8, 6, 250, 0},
        {"sprite interval 40 x 0.5: (6 + 12) mod 8", 0.5f, 40, 800, 8, 6, 250, 2},
        {"t 0 shows the first frame", 1, 40, 800, 8, 3, 0, 3},
        {"truncated, not rounded: 99.9 / 100", 0, 40, 800, 8, 0, 99.9f, 0},
        {"first frame past the count wraps", 1, 10, 800, 4, 9, 25, 3},
        {"unsigned sum: first near 2^32", 1, 10, 800, 5, 0xFFFFFFFFu, 10, (0u) % 5},
        {"sprite interval 0: t / 0 is infinite, k 0", 1, 0, 800, 8, 5, 250, 5},
        {"interval 0 at t 0: 0 / 0, k 0", 1, 0, 800, 8, 5, 0, 5},
        {"length 0 spread: k 0", 0, 40, 0, 8, 2, 300, 2},
        {"NaN time: k 0", 1, 40, 800, 8, 4, nan_value, 4},
        {"NaN interval: k 0", 1, nan_value, 800, 8, 4, 100, 4},
        {"quotient beyond i32: k 0", 1, 1e-6f, 800, 8, 1, 5000, 1},
        {"infinite time: k 0", 1, 40, 800, 8, 1, infinity, 1},
        {"just inside i32: 2^30 frames", 1, 1, 800, 8, 0, 1073741824.0f, 0},
        {"one frame: always 0", 1, 40, 800, 1, 0, 250, 0},
        {"one frame, first past it: 7 mod 1", 1, 40, 800, 1, 7, 250, 0},
        {"one frame, NaN time", 1, 40, 800, 1, 3, nan_value, 0},
    };
    for (const row& r : rows) {
        const float interval = part_frame_interval(r.scale, r.sprite_interval, r.length, r.frames);
        EXPECT_EQ(part_frame_index(r.first, r.frames, interval, r.t), r.want) << r.name;
    }
    EXPECT_FLOAT_EQ(part_frame_interval(0, 40, 800, 8), 100);
    EXPECT_FLOAT_EQ(part_frame_interval(0.5f, 40, 800, 8), 20);
    // 0xFFFFFFFF + 1 wraps to 0, which a signed or 64-bit sum would not.
    EXPECT_EQ(part_frame_index(0xFFFFFFFFu, 7, 10, 10), 0u);
    // At time 0 nothing is added, so this is the first frame's own remainder, 3. A count of 7 is
    // used because 2^32 is no multiple of it; with 8 frames a lost wrap would not show.
    EXPECT_EQ(part_frame_index(0xFFFFFFFFu, 7, 10, 0), 0xFFFFFFFFu % 7);
}

TEST(part_record_rules, tint_fades_by_its_top_byte_only)
{
    struct row {
        uint32_t color, tint, want;
    };
    // Every channel of the colour, its alpha included, is multiplied by the tint's alpha over 255:
    // 0x80 by 0x80 is 128 x 128 / 255 = 64.25, which gives 0x40. A tint alpha of 0 therefore
    // clears the colour as well.
    const row rows[] = {
        {0xFF804020u, 0x80FFFFFFu, 0x80402010u},  // each channel halved, rounded
        {0xFF804020u, 0xFFFFFFFFu, 0xFF804020u},
        {0xFF804020u, 0xFF000000u, 0xFF804020u},  // factor 1; colour bytes ignored
        {0x12345678u, 0xFF123456u, 0x12345678u},
        {0xFF804020u, 0x00FFFFFFu, 0x00000000u},
        {0xFFFFFFFFu, 0x80000000u, 0x80808080u},
        {0x40FF0000u, 0x40FFFFFFu, 0x10400000u},  // 255 x 64 / 255 = 64; 64 x 64 / 255 = 16.06
    };
    for (const row& r : rows)
        EXPECT_EQ(tint_part_color(r.color, r.tint), r.want) << std::hex << r.color << " by " << r.tint;
}

TEST(part_record_rules, placing_a_local_matrix_gives_the_full_product)
{
    // Part transforms (fourth column 0, 0, 0, 1) through turned, scaled,
    // mirrored and moved worlds, and a projective world, bit for bit; a
    // local matrix of another fourth column goes through the full product.
    D3DXMATRIX turn, scaling, move, locals[3], worlds[4];
    D3DXMatrixRotationYawPitchRoll(&turn, 0.7f, -1.1f, 0.3f);
    D3DXMatrixScaling(&scaling, 2, -3, 0.5f);
    D3DXMatrixTranslation(&move, 10, -20, 5);
    D3DXMatrixMultiply(&locals[0], &scaling, &turn);
    // Set after the multiplication, so the translation is neither scaled nor turned and the fourth
    // column stays 0, 0, 0, 1.
    locals[0]._41 = 1.25f;
    locals[0]._42 = -3.5f;
    locals[0]._43 = 0.1f;
    D3DXMatrixTranslation(&locals[1], -4, 0.3f, 7);
    locals[2] = locals[0];
    // These two leave the fourth column at 0, 0.5, 0, 2, so a shortcut that assumes 0, 0, 0, 1
    // would give a wrong product.
    locals[2]._24 = 0.5f;
    locals[2]._44 = 2;
    D3DXMatrixIdentity(&worlds[0]);
    D3DXMatrixMultiply(&worlds[1], &turn, &move);
    D3DXMatrixMultiply(&worlds[2], &scaling, &worlds[1]);
    worlds[3] = worlds[2];
    // Makes the world's own fourth column matter, which a product that merely copied 0, 0, 0, 1
    // would miss.
    worlds[3]._14 = 0.3f;
    worlds[3]._34 = -0.2f;
    worlds[3]._44 = 0.9f;
    for (const D3DXMATRIX& local : locals)
        for (const D3DXMATRIX& world : worlds) {
            D3DXMATRIX want, got;
            D3DXMatrixMultiply(&want, &local, &world);
            place_local_matrix(local, world, &got);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(got.m[r][c], want.m[r][c]) << r << c;
        }
}

// Only the two slots the axis matrix reads; the rest are never called.
class axis_part final : public effect_part_t {
public:
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    uint32_t get_kind() override { return 2; }
    uint32_t get_blend_mode() override { return 1; }
    bool is_visible(float) override { return true; }
    uint32_t get_color(float) override { return 0xFFFFFFFFu; }
    // Gives the translation alone. The scale has to come from get_scale, so leaving out either
    // call shows in the billboard's place or size.
    void get_transform(float, D3DXMATRIX* out) override
    {
        D3DXMatrixTranslation(out, position.x, position.y, position.z);
    }
    media_handle get_texture() override { return 0; }
    float get_frame_rate_scale() override { return 0; }
    uint32_t get_first_frame() override { return 0; }
    void get_scale(float, D3DXVECTOR3* out) override { *out = scale; }
    uint32_t get_segment_count() override { return 0; }
    void* get_ring_vertices() override { return nullptr; }
    bool is_static_ring() override { return false; }
    // A value that would be plain to see in the result if the size were read in place of the
    // scale.
    void get_size(float, D3DXVECTOR3* out) override { *out = D3DXVECTOR3(-7, -7, -7); }
    IDirect3DVertexBuffer9* get_vertex_buffer() override { return nullptr; }
    IDirect3DIndexBuffer9* get_index_buffer() override { return nullptr; }
    uint32_t get_vertex_count() override { return 0; }
    uint32_t get_triangle_count() override { return 0; }
    media_handle get_mesh() override { return 0; }
    media_handle get_animation_set() override { return 0; }
    bool map_bone(uint32_t, int32_t*) override { return false; }
};

// Treats the point as a row vector with w = 1 and divides by the resulting w, so a translation in
// the fourth row takes effect.
D3DXVECTOR3 apply(const D3DXMATRIX& m, float x, float y, float z)
{
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(x, y, z);
    D3DXVec3TransformCoord(&out, &in, &m);
    return out;
}

void expect_near(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(part_record_rules, a_billboard_lies_in_the_camera_axes_whatever_the_instance)
{
    axis_part part;
    part.position = D3DXVECTOR3(1, 2, 3);
    part.scale = D3DXVECTOR3(4, 2, 9);
    D3DXMATRIX view;
    // The camera stands off every axis, so a mix-up of its right, up and depth directions cannot
    // cancel out.
    const D3DXVECTOR3 eye(30, -40, 50), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Several instance matrices: turned, scaled unevenly, mirrored, moved.
    D3DXMATRIX turn, scaling, move, worlds[3];
    D3DXMatrixRotationYawPitchRoll(&turn, 0.7f, -1.1f, 0.3f);
    D3DXMatrixScaling(&scaling, 2, -3, 0.5f);
    D3DXMatrixTranslation(&move, 10, -20, 5);
    D3DXMatrixIdentity(&worlds[0]);
    D3DXMatrixMultiply(&worlds[1], &turn, &move);
    D3DXMatrixMultiply(&worlds[2], &scaling, &worlds[1]);
    for (const D3DXMATRIX& world : worlds) {
        D3DXMATRIX out;
        build_part_axis_matrix(&part, 100, &world, &view, &out);
        // The centre is the part's position through the instance.
        const D3DXVECTOR3 centre = apply(world, 1, 2, 3);
        expect_near(apply(out, 0, 0, 0), centre, "centre");
        // In view space the corners sit at (+-4, +-2) about the centre,
        // at the centre's depth: square to the screen.
        const D3DXVECTOR3 c = apply(view, centre.x, centre.y, centre.z);
        // The point (1, 0, 0) goes through the billboard's matrix into the scene and from there
        // into view space. The view only turns and moves, so lengths measured there are scene
        // lengths.
        const D3DXVECTOR3 right = apply(view, apply(out, 1, 0, 0).x, apply(out, 1, 0, 0).y, apply(out, 1, 0, 0).z);
        const D3DXVECTOR3 top = apply(view, apply(out, 0, 1, 0).x, apply(out, 0, 1, 0).y, apply(out, 0, 1, 0).z);
        expect_near(right, D3DXVECTOR3(c.x + 4, c.y, c.z), "right edge in the camera's right axis");
        expect_near(top, D3DXVECTOR3(c.x, c.y + 2, c.z), "top edge in the camera's up axis");
        // The fourth column is taken from the instance's world matrix and not from the view.
        EXPECT_EQ(out._14, world._14);
        EXPECT_EQ(out._44, world._44);
    }
}

TEST(part_record_rules, face_view_keeps_the_fourth_column_and_the_translation_row)
{
    D3DXMATRIX m;
    // Consecutive numbers, and others from 100 in the view, make every element recognisable by its
    // value in the result.
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = float(i + 1);
    D3DXMATRIX view;
    for (int i = 0; i < 16; ++i)
        view.m[i / 4][i % 4] = float(100 + i);
    D3DXMATRIX out;
    face_view(m, D3DXVECTOR3(2, 3, 5), view, &out);
    // Row r of the result is column r of the view, which undoes the camera's turn, times the
    // scale: 2 x (100, 104, 108) and 3 x (101, 105, 109). The third row stays unscaled, so the 5
    // appears nowhere.
    const float want[16] = {2 * 100, 2 * 104, 2 * 108, 4, 3 * 101, 3 * 105, 3 * 109, 8,
                            102,     106,     110,     12, 13,      14,      15,      16};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out.m[i / 4][i % 4], want[i]) << i;
}

TEST(part_record_rules, mesh_animation_time_runs_once_per_pass)
{
    struct row {
        float duration, t, length, want;
    };
    // The time is the duration times t / length: 900 x 250 / 1000 = 225. In the last row 250 /
    // 1e-40 is beyond the largest float, and the infinite result becomes 0 just as NaN does.
    const row rows[] = {
        {900, 250, 1000, 225},
        {900, 0, 1000, 0},
        {900, 999, 1000, 899.1f},
        {900, 250, 0, 0},            // length 0
        {900, nan_value, 1000, 0},   // no time
        {infinity, 250, 1000, 0},    // no duration
        {900, 250, nan_value, 0},
        {0, 250, 1000, 0},
        {900, 250, 1e-40f, 0},       // a denormal length overflows the quotient
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(part_mesh_animation_time(r.duration, r.t, r.length), r.want)
            << r.duration << " " << r.t << " " << r.length;
}

}  // namespace
