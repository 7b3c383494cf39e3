// The camera of the pixel tests and benchmarks that look straight down on
// the scene, set through the device layer.
#pragma once

#include "device/device_layer.h"
#include "device/gpu.h"
#include "platform/d3dx_math.h"

// The eye 100 units up the scene's z above the origin, the scene's y up
// the screen (so the camera's right is the scene's -x), width x height
// scene units across the target, depths 1 to 1000 from the eye.
inline void look_from_above(float width, float height)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 100), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, width, height, 1, 1000);
    current_gpu->set_view_matrix(&view);
    current_gpu->set_projection_matrix(&projection);
}
