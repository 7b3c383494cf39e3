/*
 * Turns clock readings and placement values into an effect's time and matrices, keeping no state
 * between calls. The matrices follow the row vector convention, so in a product the left factor is
 * applied first.
 */
#include "effect/effect_instance_time.h"

#include <cmath>

namespace {

const float pi = 3.14159265358979f;

}  // namespace

effect_time effect_instance_time(float clock, float start_time, float speed, float phase, float length, bool loop)
{
    effect_time out;
    out.shown = true;
    // Not started (NaN counts as started: it fails the comparison).
    if (start_time <= 0)
        return out;
    // With clock 1600, start 1000, speed 2, length 1000 and phase 0.25, elapsed is 1450. A looping
    // effect is then at t = 450 with progress 0.45; a single pass is over.
    const float elapsed = (clock - start_time) * speed + length * phase;
    if (elapsed > length && !loop) {
        out.shown = false;
        out.progress = 1.0f;
        return out;
    }
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(elapsed))
        return out;
    out.t = std::fmod(elapsed, length);
    out.progress = out.t / length;
    return out;
}

void build_effect_direction_matrix(const float direction[3], const float scale[3], D3DXMATRIX* out)
{
    const float dx = direction[0], dy = direction[1], dz = direction[2];
    // acos of a cosine above 1 in size is NaN, which would make the whole
    // effect vanish.
    float cosine = dy;
    if (cosine > 1)
        cosine = 1;
    else if (cosine < -1)
        cosine = -1;
    const float angle = std::acos(cosine);
    // The cross product is zero for straight up and straight down. Up needs no axis because the
    // angle is 0, but down is a half turn and must be given one.
    const D3DXVECTOR3 axis = dx == 0 && dy == -1 && dz == 0 ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(dz, 0, -dx);
    D3DXMATRIX rotation, scaling;
    D3DXMatrixRotationAxis(&rotation, &axis, angle);
    D3DXMatrixScaling(&scaling, scale[0], -scale[1], scale[2]);
    D3DXMatrixMultiply(out, &rotation, &scaling);
}

void apply_effect_spin(float rate, float t, D3DXMATRIX* world)
{
    if (rate == 0)
        return;
    D3DXMATRIX spin;
    D3DXMatrixRotationY(&spin, rate * t * 0.001f);
    // Spin on the left turns the effect about its own Y axis before the direction tilts it.
    D3DXMatrixMultiply(world, &spin, world);
}

void build_effect_attach_matrix(const float* o, D3DXMATRIX* out)
{
    D3DXMatrixIdentity(out);
    if (!o)
        return;
    D3DXMATRIX m;
    D3DXMatrixScaling(out, o[0], o[1], o[2]);
    // Each call returns the address of m, so one temporary serves all four products.
    D3DXMatrixMultiply(out, out, D3DXMatrixRotationX(&m, o[3] * pi));
    D3DXMatrixMultiply(out, out, D3DXMatrixRotationY(&m, o[4] * pi));
    D3DXMatrixMultiply(out, out, D3DXMatrixRotationZ(&m, o[5] * pi));
    D3DXMatrixMultiply(out, out, D3DXMatrixTranslation(&m, o[6], o[7], o[8]));
}
