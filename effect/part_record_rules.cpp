/*
 * Turns a part's evaluated values into what its draw record needs: a sprite frame, a tinted
 * colour, a world matrix and an animation time. The functions keep no state of their own.
 * part_frame_interval gives the interval that part_frame_index divides by, and
 * build_part_axis_matrix chains the part's transform, place_local_matrix and face_view.
 */
#include "effect/part_record_rules.h"

#include <cmath>

#include "effect/effect.h"
#include "effect/effect_part.h"

float part_frame_interval(float frame_rate_scale, float sprite_interval, float length, uint32_t frame_count)
{
    if (frame_rate_scale > 0)
        return sprite_interval * frame_rate_scale;
    return length / float(frame_count);
}

uint32_t part_frame_index(uint32_t first_frame, uint32_t frame_count, float interval, float t)
{
    // Anything modulo 1 is 0: a single-frame sprite, the common case, needs
    // neither the division nor x87's slow float-to-int conversion.
    if (frame_count == 1)
        return 0;
    const float q = t / interval;
    // Truncation towards zero is defined only inside the i32 range.
    int32_t k = 0;
    // The upper bound is strict because 2147483648 is exact as a float but one past the largest
    // i32.
    if (std::isfinite(q) && q >= -2147483648.0f && q < 2147483648.0f)
        k = int32_t(q);
    // With 4 frames, first_frame 2 and k 5 give frame 3; a negative k steps back by wraparound, so
    // 3 and -1 give 2.
    return (first_frame + uint32_t(k)) % frame_count;
}

uint32_t tint_part_color(uint32_t color, uint32_t tint)
{
    if (tint == 0xFFFFFFFFu)
        return color;
    // Under tint 0x80FFFFFF, 0xFF4000FF becomes 0x80200080.
    const float f = float(tint >> 24) / 255.0f;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float channel = float((color >> shift) & 0xFF) / 255.0f;
        out |= uint32_t(colour_channel_byte(channel * f)) << shift;
    }
    return out;
}

void face_view(const D3DXMATRIX& m, const D3DXVECTOR3& s, const D3DXMATRIX& view, D3DXMATRIX* out)
{
    D3DXMATRIX r = m;
    // The view's columns are the camera's axes in world space. Writing them as rows replaces the
    // rotation and scale m held, so only the part's own size survives.
    r._11 = s.x * view._11;
    r._12 = s.x * view._21;
    r._13 = s.x * view._31;
    r._21 = s.y * view._12;
    r._22 = s.y * view._22;
    r._23 = s.y * view._32;
    r._31 = view._13;
    r._32 = view._23;
    r._33 = view._33;
    *out = r;
}

void place_local_matrix(const D3DXMATRIX& local, const D3DXMATRIX& world, D3DXMATRIX* out)
{
    if (local._14 != 0 || local._24 != 0 || local._34 != 0 || local._44 != 1) {
        D3DXMatrixMultiply(out, &local, &world);
        return;
    }
    // Built apart from out, so out may be the same matrix as local or world.
    D3DXMATRIX product;
    for (int r = 0; r < 3; ++r) {
        const float a0 = local.m[r][0], a1 = local.m[r][1], a2 = local.m[r][2];
        for (int c = 0; c < 4; ++c)
            product.m[r][c] = a0 * world.m[0][c] + a1 * world.m[1][c] + a2 * world.m[2][c];
    }
    const float x = local._41, y = local._42, z = local._43;
    for (int c = 0; c < 4; ++c)
        product.m[3][c] = x * world.m[0][c] + y * world.m[1][c] + z * world.m[2][c] + world.m[3][c];
    *out = product;
}

void build_part_axis_matrix(effect_part_t* part, float t, const D3DXMATRIX* world, const D3DXMATRIX* view,
                            D3DXMATRIX* out)
{
    D3DXMATRIX local, m;
    // A part of no kind leaves local unwritten; identity then puts it at the instance's own
    // origin.
    D3DXMatrixIdentity(&local);
    part->get_transform(t, &local);
    place_local_matrix(local, *world, &m);
    D3DXVECTOR3 s(1, 1, 1);
    part->get_scale(t, &s);
    face_view(m, s, *view, out);
}

float part_mesh_animation_time(float duration, float t, float length)
{
    if (length == 0)
        return 0;
    // Duration 2000 at t 250 of length 1000 gives 500.
    const float time = duration * t / length;
    return std::isfinite(time) ? time : 0;
}
