#include "effect/effect_part.h"

#include <cmath>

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
    return uint32_t(colour_channel_byte(c.w)) << 24 | uint32_t(colour_channel_byte(c.x)) << 16 |
           uint32_t(colour_channel_byte(c.y)) << 8 | colour_channel_byte(c.z);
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
    if (kind == billboard) {
        D3DXMatrixTranslation(out, p.x, p.y, p.z);
        return true;
    }
    const float a = angle.lerp(t);
    D3DXVECTOR3 scale(1, 1, 1);
    if (kind != ring_band) {
        D3DXVECTOR3 s;
        size.lerp(t, &s);
        scale = kind == upright_quad || kind == flat_quad ? D3DXVECTOR3(s.x, s.y, 1) : D3DXVECTOR3(s.x, s.y, s.x);
    }
    const float pitch = kind == flat_quad ? 1.5707964f : 0.0f;
    compose_part_matrix(scale, a, pitch, 0, out);
    out->_41 += p.x;
    out->_42 += p.y;
    out->_43 += p.z;
    return true;
}
