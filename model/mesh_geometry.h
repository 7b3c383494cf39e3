// The device geometry of a mesh: its vertex and index buffers, vertex
// format and draw ranges, built once from the parsed file, rigid or
// converted into the skinning form of the device.
#pragma once

#include <cstdint>
#include <vector>

#include "model/mesh_file.h"
#include "model/mesh_geometry_plan.h"
#include "platform/d3d9_base.h"
#include "platform/d3dx_buffer.h"

class gpu_t;

struct mesh_geometry {
    IDirect3DVertexBuffer9* vertices = nullptr;  // one reference held
    uint32_t stride = 0;
    IDirect3DIndexBuffer9* indices = nullptr;  // 32-bit above 65,535 vertices
    uint32_t fvf = 0;                          // 0 once a declaration replaces it
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // D3DXATTRIBUTERANGE records of a rigid mesh, D3DXBONECOMBINATION
    // records of a skinned one.
    ID3DXBuffer* ranges = nullptr;
    uint32_t range_count = 0;
    uint32_t palette_size = 0;               // indexed meshes only
    std::vector<uint32_t> range_influences;  // blended meshes only, one per combination
    uint32_t max_influences = 0;             // 0 rigid, else 1 to 4
};

// Sets skinning_mode and skinning_palette_size from gpu's adapter caps.
void choose_skinning_mode(gpu_t* gpu);

// The geometry of source on gpu's device, or null when any step fails;
// then nothing it made is left alive.
mesh_geometry* build_mesh_geometry(const mesh_source& source, gpu_t* gpu);

// Swaps the vertex format of a mesh drawn by the shader path for a
// declaration cached by gpu; false when no declaration can be had.
bool finish_mesh_geometry(mesh_geometry& geometry, gpu_t* gpu);

// Releases every object and frees the record; null is fine.
void free_mesh_geometry(mesh_geometry* geometry);
