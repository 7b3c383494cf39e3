// The arithmetic of a placed effect: where in its pass it is, how its own
// +Y axis is turned onto its direction and scaled, how it spins and how an
// attachment offset is built. No media, no device.
#pragma once

#include <cstdint>

#include "platform/d3dx_math.h"

struct effect_time {
    bool shown = false;   // false: the pass has run out, nothing is drawn
    float t = 0;          // ms into the current pass
    float progress = 0;   // 0 to 1; 1 once a single pass has ended
};

// start_time <= 0 shows the first moment. Elapsed time is the clock since
// the start times speed, plus phase x length. A single pass ends once the
// elapsed time is beyond the length; exactly the length is t = 0 of the
// next. A length of 0, or an elapsed time with no value (NaN, infinite),
// gives t = 0 and progress 0 unless the pass has ended: neither fmod nor
// the division would give a number.
effect_time effect_instance_time(float clock, float start_time, float speed, float phase, float length, bool loop);

// The rotation that turns (0, 1, 0) onto direction, times the scaling with
// y negated. The axis is (0, 1, 0) x direction, except for exactly
// (0, -1, 0), which turns about z; the angle's cosine is clamped to 1 in
// size, so a direction a rounding step longer than 1 still turns.
void build_effect_direction_matrix(const float direction[3], const float scale[3], D3DXMATRIX* out);

// RotationY(rate x t / 1000) x world: the spin starts again with each pass.
void apply_effect_spin(float rate, float t, D3DXMATRIX* world);

// Identity, or from nine floats {scale x, y, z; rotation x, y, z in half
// turns; translation x, y, z}: scaling, then rotations about x, y and z,
// then the translation.
void build_effect_attach_matrix(const float* offset, D3DXMATRIX* out);
