/*
 * Builds the view and projection for a call that brings its own camera and carries back-buffer
 * pixels back through them into the scene.
 */
#include "shell/object_camera.h"

bool wants_own_camera(const object_primitive& first)
{
    return first.own_camera == object_own_camera;
}

void build_own_camera(const object_primitive& first, const D3DVIEWPORT9& viewport, D3DXMATRIX* view,
                      D3DXMATRIX* projection)
{
    // The host's (x, y, z) becomes (x, -z, y): an eye at (10, 20, 30) goes to (10, -30, 20), so
    // the host's y is height along the up vector.
    const D3DXVECTOR3 eye(first.eye_x, -first.eye_z, first.eye_y);
    const D3DXVECTOR3 at(first.target_x, -first.target_z, first.target_y);
    const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
    D3DXMatrixLookAtLH(view, &eye, &at, &up);
    const bool sized = (first.flags & object_camera_sized) != 0;
    const float width = sized ? first.width : float(viewport.Width);
    const float height = sized ? first.height : float(viewport.Height);
    D3DXMatrixOrthoLH(projection, width, height, 0.1f, 100000.0f);
}

D3DXVECTOR3 screen_point_to_scene(const screen_placement& placement, uint32_t kind, float x, float y)
{
    // With a 600-pixel back buffer, y = 100 and target_y = 20, an effect gets 120 and a model or
    // board gets 600 - 80 = 520.
    const float flipped = kind == primitive_kind_effect ? y + placement.target_y
                                                        : placement.back_buffer_height - (y - placement.target_y);
    const D3DXVECTOR3 screen(x * float(placement.viewport.Width) / placement.back_buffer_width,
                             flipped * float(placement.viewport.Height) / placement.back_buffer_height, 0.5f);
    D3DXVECTOR3 scene;
    D3DXVec3Unproject(&scene, &screen, &placement.viewport, &placement.projection, &placement.view, nullptr);
    return scene;
}
