#include "render/world_transform.h"

#include "device/device_layer.h"
#include "device/gpu.h"
#include "platform/d3dx_math.h"

void use_world_transform()
{
    current_gpu->set_vertex_shader(nullptr);
    current_gpu->set_vertex_blend(0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    current_gpu->set_world_matrix(0, &identity);
}
