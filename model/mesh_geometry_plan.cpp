/*
 * Makes the skinning and mesh option choices from plain numbers. choose_skinning turns the
 * adapter's capabilities into a mode and palette size, which plan_mesh_geometry combines with a
 * mesh's vertex and bone counts; the other functions answer questions about the converted result.
 * Two globals carry the mode and palette size from choosing to building.
 */
#include "model/mesh_geometry_plan.h"

#include <algorithm>

#include "platform/d3dx_mesh_core.h"

uint32_t skinning_mode = skinning_blended;
uint32_t skinning_palette_size = 0;

skinning_choice choose_skinning(const caps_summary& caps)
{
    // With 256 constants the palette holds (256 - 5) / 3 = 83 matrices. The minimum of 41 gives
    // exactly 12, the same floor as the indexed test below.
    if (caps.vertex_shader_version >= vertex_shader_1_1 && caps.max_vertex_shader_constants >= 41)
        return {skinning_shader, (caps.max_vertex_shader_constants - 5) / 3};
    if (caps.palette_size >= 12) return {skinning_indexed, caps.palette_size};
    if (caps.max_vertex_blend_matrices >= 2) return {skinning_blended, 0};
    return {skinning_indexed, 256};
}

mesh_geometry_plan plan_mesh_geometry(uint32_t vertex_count, uint32_t skin_bone_count, uint32_t mode,
                                      uint32_t palette_size, uint32_t vertex_processing_mode)
{
    mesh_geometry_plan plan{};
    const bool software = vertex_processing_mode == vertex_processing_software;
    if (skin_bone_count == 0) {
        plan.source_options = software ? D3DXMESH_SYSTEMMEM : D3DXMESH_MANAGED;
        plan.conversion = mesh_conversion::none;
    } else {
        plan.source_options = D3DXMESH_SYSTEMMEM;
        // A mesh with a single skin bone takes the blended path in every mode.
        if (mode != skinning_blended && skin_bone_count > 1) {
            plan.conversion = mesh_conversion::indexed;
            // With a limit of 83, 20 bones ask for 20 entries and 100 bones for 83.
            plan.palette_size = std::min(skin_bone_count, palette_size);
            // Mixed processing does not count as hardware here, so an indexed mesh then goes to
            // system memory, while a blended one goes to the managed pool.
            const bool hardware = vertex_processing_mode == vertex_processing_hardware ||
                                  vertex_processing_mode == vertex_processing_pure_hardware;
            plan.conversion_options = D3DXMESHOPT_VERTEXCACHE | (hardware ? D3DXMESH_MANAGED : D3DXMESH_SYSTEMMEM);
        } else {
            plan.conversion = mesh_conversion::blended;
            plan.conversion_options = D3DXMESHOPT_VERTEXCACHE | (software ? D3DXMESH_SYSTEMMEM : D3DXMESH_MANAGED);
        }
    }
    if (vertex_count > 0xFFFF) plan.source_options |= D3DXMESH_32BIT;
    return plan;
}

bool blended_needs_software_clone(uint32_t conversion_options, uint32_t max_influences,
                                  uint32_t max_vertex_blend_matrices)
{
    // D3DXMESH_MANAGED combines a vertex buffer and an index buffer bit, hence the full
    // comparison. An adapter reporting 0 matrices counts as 1, so one influence never forces a
    // clone.
    return (conversion_options & D3DXMESH_MANAGED) == D3DXMESH_MANAGED &&
           max_influences > std::max(1u, max_vertex_blend_matrices);
}

uint32_t bone_combination_influences(const DWORD* bone_ids, uint32_t max_influences)
{
    // Searching from the top keeps gaps: bones in slots 0 and 2 with slot 1 empty give 3, not 2.
    for (uint32_t j = max_influences; j > 0; --j)
        if (bone_ids[j - 1] != 0xFFFFFFFFu) return j;
    return 0;
}

bool mesh_uses_declaration(uint32_t max_influences, uint32_t palette_size, uint32_t mode,
                           uint32_t vertex_processing_mode)
{
    if (max_influences == 0 || palette_size == 0) return false;
    if (mode == skinning_shader) return true;
    return mode == skinning_indexed && max_influences == 1 &&
           (vertex_processing_mode == vertex_processing_software || vertex_processing_mode == vertex_processing_mixed);
}

uint32_t declaration_fvf(uint32_t fvf)
{
    if (fvf & D3DFVF_LASTBETA_UBYTE4) fvf = (fvf & ~uint32_t(D3DFVF_LASTBETA_UBYTE4)) | D3DFVF_LASTBETA_D3DCOLOR;
    return fvf;
}
