/*
 * Evaluates one effect part at a time t, giving its packed colour and its local matrix. Both start
 * from the key tracks, whose lookups move a cursor, and both keep their last costly result in the
 * part, matched by the exact bits of its inputs. Evaluating a part therefore changes it, so two
 * threads must not evaluate the same part at once.
 */
#include "effect/effect_part.h"

#include <cmath>
#include <cstring>

namespace {

// Compares representation, not value: a NaN matches itself, while 0 and -0 differ and merely cause
// a recomputation.
uint32_t float_bits(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

effect_part_kind effect_part_kind_from_type(uint8_t type)
{
    switch (type) {
    case 1: return flat_quad;
    case 2: return upright_quad;
    case 3: return dome;
    case 4: return ring_band;
    case 5: return billboard;
    case 6: return animated_mesh;
    default: return no_part_kind;
    }
}

uint8_t colour_channel_byte(float x)
{
    // Written so that NaN, which fails every comparison, lands on 0 rather
    // than in the float-to-int conversion.
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 255;
    return uint8_t(x * 255 + 0.5f);
}

effect_part_data::effect_part_data()
{
    visibility.default_value = 1;
    visibility.normalize();
    color.default_value = D3DXVECTOR4(1, 1, 1, 1);
    color.normalize();
    size.default_value = D3DXVECTOR3(1, 1, 1);
    size.normalize();
}

uint32_t effect_part_data::get_color(float t)
{
    D3DXVECTOR4 c;
    color.lerp(t, &c);
    const uint32_t bits[4] = {float_bits(c.x), float_bits(c.y), float_bits(c.z), float_bits(c.w)};
    if (last_colour.valid && std::memcmp(bits, last_colour.bits, sizeof bits) == 0)
        return last_colour.word;
    // Alpha goes on top, then red, green and blue: (1, 0.5, 0, 1) packs to 0xFFFF8000, since 0.5 x
    // 255 + 0.5 is 128.
    last_colour.word = uint32_t(colour_channel_byte(c.w)) << 24 | uint32_t(colour_channel_byte(c.x)) << 16 |
           uint32_t(colour_channel_byte(c.y)) << 8 | colour_channel_byte(c.z);
    std::memcpy(last_colour.bits, bits, sizeof bits);
    last_colour.valid = true;
    return last_colour.word;
}

void compose_part_matrix(const D3DXVECTOR3& scale, float yaw, float pitch, float roll, D3DXMATRIX* out)
{
    D3DXMATRIX scaling, rotation;
    D3DXMatrixScaling(&scaling, scale.x, scale.y, scale.z);
    D3DXMatrixRotationYawPitchRoll(&rotation, yaw, pitch, roll);
    D3DXMatrixMultiply(out, &scaling, &rotation);
}

bool effect_part_data::get_transform(float t, D3DXMATRIX* out)
{
    if (kind == no_part_kind)
        return false;
    D3DXVECTOR3 p;
    position.lerp(t, &p);
    // A billboard gets its position only; build_part_axis_matrix applies size and facing, which
    // need the view.
    if (kind == billboard) {
        D3DXMatrixTranslation(out, p.x, p.y, p.z);
        return true;
    }
    const float a = angle.lerp(t);
    D3DXVECTOR3 scale(1, 1, 1);
    if (kind != ring_band) {
        D3DXVECTOR3 s;
        size.lerp(t, &s);
        // Quads are flat, so z stays 1. Domes and meshes reuse the width as depth: size (2, 3, 5)
        // scales by (2, 3, 2).
        scale = kind == upright_quad || kind == flat_quad ? D3DXVECTOR3(s.x, s.y, 1) : D3DXVECTOR3(s.x, s.y, s.x);
    }
    // A quarter turn about x lays the quad down; yaw acts after pitch, so it spins the quad within
    // that plane.
    const float pitch = kind == flat_quad ? 1.5707964f : 0.0f;
    const uint32_t yaw_bits = float_bits(a), pitch_bits = float_bits(pitch);
    if (!last_rotation.valid || last_rotation.yaw_bits != yaw_bits || last_rotation.pitch_bits != pitch_bits) {
        D3DXMatrixRotationYawPitchRoll(&last_rotation.rotation, a, pitch, 0);
        last_rotation.yaw_bits = yaw_bits;
        last_rotation.pitch_bits = pitch_bits;
        last_rotation.valid = true;
    }
    // Scaling first is each rotation row times its scale: the product
    // compose_part_matrix forms, without its multiplications by zero.
    const D3DXMATRIX& r = last_rotation.rotation;
    const float row_scale[3] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            out->m[row][column] = row_scale[row] * r.m[row][column];
        out->m[row][3] = 0;
    }
    // Position goes in unscaled and unrotated, so size and angle never move the part's origin.
    out->_41 = p.x;
    out->_42 = p.y;
    out->_43 = p.z;
    out->_44 = 1;
    return true;
}
