// One posed model ready to draw: filled by posing, drawn by the mesh paths.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx_math.h"

class mesh_t;
class material_t;

struct mesh_draw_record {
    mesh_t* mesh = nullptr;
    material_t* material = nullptr;
    D3DXMATRIX world = {};
    // One per skin bone: offset x posed bone, in mesh space; transposed for
    // a mesh drawn by the shader path. Empty for a rigid mesh.
    std::vector<D3DXMATRIX> skin_matrices;
    uint32_t tint = 0xFFFFFFFFu;
};
