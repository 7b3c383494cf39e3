// The decisions of mesh geometry building that need no device: the skinning
// form chosen from the adapter's capabilities, the options of the source
// mesh and of its conversion, when a blended mesh needs software vertex
// processing, the blend matrices of each bone combination, and which
// meshes are drawn through a vertex declaration.
#pragma once

#include <cstdint>

#include "device/caps_summary.h"
#include "platform/d3d9_base.h"

enum skinning_mode_value : uint32_t {
    skinning_blended = 0,
    skinning_indexed = 1,
    skinning_shader = 2,
};

struct skinning_choice {
    uint32_t mode;
    uint32_t palette_size;  // 0 in the blended mode
};

// vs.1.1 with 41 constants or more: shaders, 3 constants a matrix after 5
// reserved; else an indexed palette of 12 or more; else 2 blend matrices:
// blended; else indexed under software processing with 256.
skinning_choice choose_skinning(const caps_summary& caps);

// Set once by choose_skinning_mode, read afterwards.
extern uint32_t skinning_mode;
extern uint32_t skinning_palette_size;

enum class mesh_conversion : uint32_t {
    none,     // rigid: optimised and drawn by attribute ranges
    blended,  // ConvertToBlendedMesh
    indexed,  // ConvertToIndexedBlendedMesh
};

struct mesh_geometry_plan {
    uint32_t source_options;      // D3DXMESH_* of the mesh made from the file
    mesh_conversion conversion;
    uint32_t palette_size;        // asked of the indexed conversion, else 0
    uint32_t conversion_options;  // D3DXMESHOPT_VERTEXCACHE | a pool
};

mesh_geometry_plan plan_mesh_geometry(uint32_t vertex_count, uint32_t skin_bone_count, uint32_t mode,
                                      uint32_t palette_size, uint32_t vertex_processing_mode);

// A blended mesh in the managed pool whose faces need more matrices than
// the adapter blends is cloned for software vertex processing.
bool blended_needs_software_clone(uint32_t conversion_options, uint32_t max_influences,
                                  uint32_t max_vertex_blend_matrices);

// One past the highest slot below max_influences with a bone, or 0.
uint32_t bone_combination_influences(const DWORD* bone_ids, uint32_t max_influences);

// Whether a converted mesh is drawn through a vertex declaration: one with
// a palette, under the shader mode, or under the indexed mode with one
// influence and software or mixed vertex processing.
bool mesh_uses_declaration(uint32_t max_influences, uint32_t palette_size, uint32_t mode,
                           uint32_t vertex_processing_mode);

// The vertex format declared for such a mesh: the index bytes as a
// D3DCOLOR element in place of UBYTE4, the data unchanged.
uint32_t declaration_fvf(uint32_t fvf);
