#include "model/animation.h"

#include <cmath>

float _animation_t::get_duration(bool loop)
{
    return loop ? frame_time * float(frame_count) : frame_time * float(frame_count - 1);
}

int32_t _animation_t::find_bone_track(const char* bone_name)
{
    return bone_tracks.find(bone_name);
}

void _animation_t::set_time(bool loop, float t_ms)
{
    if (frame_count == 0)
        return;
    if (!loop && t_ms >= get_duration(false)) {
        frame_a = frame_b = frame_count - 1;
        blend = 1.0f;
        return;
    }
    // No rate or no finite frame position: the first frame, unblended.
    const float f = frame_time > 0 ? t_ms / frame_time : 0.0f;
    if (!(frame_time > 0) || !std::isfinite(f)) {
        frame_a = frame_b = 0;
        blend = 0;
        return;
    }
    // Before the start a single play has not begun yet.
    if (!loop && f < 0) {
        frame_a = frame_b = 0;
        blend = 0;
        return;
    }
    // The whole frame number stays in floating point: f can lie far
    // outside 32 bits, and a floored modulo keeps negative times looping
    // backwards through the frames.
    const double n = std::floor(double(f));
    blend = float(double(f) - n);
    double frame = std::fmod(n, double(frame_count));
    if (frame < 0)
        frame += double(frame_count);
    frame_a = uint32_t(frame);
    if (frame_a >= frame_count)
        frame_a = 0;
    frame_b = frame_a + 1 == frame_count ? 0 : frame_a + 1;
}

void _animation_t::get_bone_matrix(uint32_t track, D3DXMATRIX* out)
{
    if (!out || track >= track_count)
        return;
    const D3DXMATRIX& a = tracks[size_t(track) * frame_count + frame_a];
    const D3DXMATRIX& b = tracks[size_t(track) * frame_count + frame_b];
    // The weights live in locals and the sum is built in a local matrix:
    // stores through out could otherwise alias blend and the frames, which
    // keeps the compiler from blending four elements at a time.
    const float weight = blend;
    const float keep = 1.0f - weight;
    D3DXMATRIX blended;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            blended.m[row][column] = a.m[row][column] * keep + b.m[row][column] * weight;
    *out = blended;
}
