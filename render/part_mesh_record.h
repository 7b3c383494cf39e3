// One animated mesh part of a placed effect, ready to draw: filled when the
// effect is evaluated, drawn by the part-mesh paths of the mesh drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_base.h"
#include "platform/d3dx_math.h"

class mesh_t;

struct part_mesh_record {
    D3DXMATRIX world = {};
    // A8R8G8B8 texture factor: the part colour tinted by the instance.
    uint32_t color = 0xFFFFFFFFu;
    IDirect3DTexture9* texture = nullptr;
    mesh_t* mesh = nullptr;
    // One per skin bone, mesh space, not transposed.
    std::vector<D3DXMATRIX> bone_matrices;
    // 0: alpha-blended and writes depth; else additive.
    uint32_t blend_mode = 0;
};
