// The camera of its own that the first record of a call of placed objects
// may describe, and the screen points of such a call turned into scene
// points under it. Portable: only the matrices and the viewport.
#pragma once

#include <cstdint>

#include "include/primitive_records.h"
#include "platform/d3dx_math.h"

// Only exactly 1 in the first record asks for it.
bool wants_own_camera(const object_primitive& first);

// A look-at from the record's eye to its target, both given in the host's
// axes, and an orthographic projection of the record's size (flags bit 2)
// or else of the viewport's. False, with view and projection untouched,
// when either cannot be built: a size of 0 or not finite, an eye on its
// target, a view along the up axis, a position not finite.
bool build_own_camera(const object_primitive& first, const D3DVIEWPORT9& viewport, D3DXMATRIX* view,
                      D3DXMATRIX* projection);

struct screen_placement {
    D3DVIEWPORT9 viewport;
    float back_buffer_width, back_buffer_height;
    D3DXMATRIX view, projection;
    float target_y;  // the first record's
};

// The scene point under the back-buffer pixel (x, y). Models and boards
// count y from the bottom of the back buffer, offset by the target's y;
// effects count it from the top and add the target's y. False, with scene
// untouched, when the point cannot be unprojected (an empty viewport, or
// matrices without an inverse).
bool screen_point_to_scene(const screen_placement& placement, uint32_t kind, float x, float y, D3DXVECTOR3* scene);
