#include "shell/object_camera.h"

namespace {

// A view or projection that maps the scene one to one: invertible, and
// finite both ways. A look-at from an eye onto itself, or along the up
// axis, comes out with zero axes and fails here.
bool usable(const D3DXMATRIX& m)
{
    D3DXMATRIX inverse;
    return D3DXMatrixInverse(&inverse, nullptr, &m) != nullptr;
}

}  // namespace

bool wants_own_camera(const object_primitive& first)
{
    return first.own_camera == object_own_camera;
}

bool build_own_camera(const object_primitive& first, const D3DVIEWPORT9& viewport, D3DXMATRIX* view,
                      D3DXMATRIX* projection)
{
    const D3DXVECTOR3 eye(first.eye_x, -first.eye_z, first.eye_y);
    const D3DXVECTOR3 at(first.target_x, -first.target_z, first.target_y);
    const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
    D3DXMATRIX built_view, built_projection;
    D3DXMatrixLookAtLH(&built_view, &eye, &at, &up);
    const bool sized = (first.flags & object_camera_sized) != 0;
    const float width = sized ? first.width : float(viewport.Width);
    const float height = sized ? first.height : float(viewport.Height);
    if (!D3DXMatrixOrthoLH(&built_projection, width, height, 0.1f, 100000.0f))
        return false;
    if (!usable(built_view) || !usable(built_projection))
        return false;
    *view = built_view;
    *projection = built_projection;
    return true;
}

bool screen_point_to_scene(const screen_placement& placement, uint32_t kind, float x, float y, D3DXVECTOR3* scene)
{
    const float flipped = kind == primitive_kind_effect ? y + placement.target_y
                                                        : placement.back_buffer_height - (y - placement.target_y);
    const D3DXVECTOR3 screen(x * float(placement.viewport.Width) / placement.back_buffer_width,
                             flipped * float(placement.viewport.Height) / placement.back_buffer_height, 0.5f);
    D3DXVECTOR3 found;
    if (!D3DXVec3Unproject(&found, &screen, &placement.viewport, &placement.projection, &placement.view, nullptr))
        return false;
    *scene = found;
    return true;
}
