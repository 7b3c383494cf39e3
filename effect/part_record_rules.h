// The arithmetic of an effect part's draw record, apart from any media:
// which sprite frame shows at a time, how an instance's tint fades the part
// colour, how a billboard is turned to the camera and at what time a mesh
// part's animation stands.
#pragma once

#include <cstdint>

#include "platform/d3dx_math.h"

class effect_part_t;

// Milliseconds per sprite frame: the sprite's own interval times the part's
// scale when the scale is above 0, else the effect's length spread over the
// frames, one pass showing each frame once.
float part_frame_interval(float frame_rate_scale, float sprite_interval, float length, uint32_t frame_count);

// (first_frame + k) mod frame_count in unsigned 32-bit arithmetic, k being
// t / interval truncated to a 32-bit integer. A quotient without a value
// there (interval 0, NaN, infinite, or beyond 32 bits) gives k = 0: the
// first frame stands rather than an undefined conversion. frame_count > 0.
uint32_t part_frame_index(uint32_t first_frame, uint32_t frame_count, float interval, float t);

// The record colour: the part colour unchanged under the tint 0xFFFFFFFF,
// else every channel (alpha included) scaled by the tint's top byte / 255.
// The tint's colour bytes play no part.
uint32_t tint_part_color(uint32_t color, uint32_t tint);

// M with its first row s.x x the view's first column, its second s.y x the
// second column and its third the third column (the fourth element of each
// row and the translation row kept): a unit quad in the camera's right and
// up axes at M's position.
void face_view(const D3DXMATRIX& m, const D3DXVECTOR3& s, const D3DXMATRIX& view, D3DXMATRIX* out);

// local x world. A local matrix whose fourth column is (0, 0, 0, 1), as
// every part transform's is, skips the terms that column zeroes: the same
// sums otherwise, in the same order.
void place_local_matrix(const D3DXMATRIX& local, const D3DXMATRIX& world, D3DXMATRIX* out);

// The part's transform at t times the instance's world, faced to the view
// by the part's scale at t.
void build_part_axis_matrix(effect_part_t* part, float t, const D3DXMATRIX* world, const D3DXMATRIX* view,
                            D3DXMATRIX* out);

// Where a mesh part's single play stands at effect time t: the animation's
// duration x t / length, so that it runs once over each pass; 0 when the
// length is 0 or the result has no value.
float part_mesh_animation_time(float duration, float t, float length);
