/*
 * Turns the arrays of a parsed mesh into device buffers and draw ranges. build_mesh_geometry
 * checks the arrays, gets a plan, fills a source mesh and passes it to build_rigid, which
 * optimises it in place, or to build_skinned, which converts it with bone influences. A
 * build_state owns every intermediate object, so an early return needs no cleanup of its own.
 * choose_skinning_mode has to run before the first build, because the plan depends on the two
 * globals it sets; finish_mesh_geometry works on a built geometry and reads the same mode.
 */
#include "model/mesh_geometry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "device/gpu.h"
#include "platform/com_release.h"
#include "platform/d3dx_mesh.h"

namespace {

// Three position floats and two texture floats, 20 bytes a vertex. fill_source copies mesh_vertex
// records as raw bytes, so their layout must match this format.
constexpr DWORD source_fvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Every object a build holds, released on any way out.
struct build_state {
    ID3DXMesh* source = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    ID3DXMesh* converted = nullptr;
    ID3DXBuffer* combinations = nullptr;
    std::unique_ptr<mesh_geometry> geometry;

    // Objects handed on successfully have been set to null or released from the pointer by now.
    // The geometry goes through free_mesh_geometry because a plain delete would drop the record
    // without releasing the buffers it refers to.
    ~build_state()
    {
        release_and_clear(combinations);
        release_and_clear(converted);
        release_and_clear(skin);
        release_and_clear(source);
        if (geometry) free_mesh_geometry(geometry.release());
    }
};

bool fill_source(ID3DXMesh* mesh, const mesh_source& source)
{
    void* vertices = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, &vertices))) return false;
    std::memcpy(vertices, source.vertices.data(), size_t(source.vertex_count) * sizeof(mesh_vertex));
    mesh->UnlockVertexBuffer();

    void* indices = nullptr;
    if (FAILED(mesh->LockIndexBuffer(0, &indices))) return false;
    const size_t count = size_t(source.face_count) * 3;
    // The mesh's own options decide the index width. Narrowing to 16 bits loses nothing while
    // 32-bit meshes are used above 65,535 vertices, since each index was checked to be below
    // vertex_count.
    if (mesh->GetOptions() & D3DXMESH_32BIT)
        std::memcpy(indices, source.indices.data(), count * 4);
    else
        for (size_t i = 0; i < count; ++i)
            static_cast<uint16_t*>(indices)[i] = static_cast<uint16_t>(source.indices[i]);
    mesh->UnlockIndexBuffer();

    DWORD* attributes = nullptr;
    if (FAILED(mesh->LockAttributeBuffer(0, &attributes))) return false;
    std::copy(source.attributes.begin(), source.attributes.end(), attributes);
    mesh->UnlockAttributeBuffer();
    return true;
}

// The buffers, stride and format of mesh, each with its own reference.
bool keep_buffers(ID3DXMesh* mesh, mesh_geometry& geometry)
{
    // If the second call fails, the vertex buffer already stored is released with the geometry by
    // build_state.
    if (FAILED(mesh->GetVertexBuffer(&geometry.vertices)) || FAILED(mesh->GetIndexBuffer(&geometry.indices)))
        return false;
    geometry.stride = mesh->GetNumBytesPerVertex();
    geometry.fvf = mesh->GetFVF();
    return true;
}

bool build_rigid(build_state& state, std::vector<DWORD>& adjacency)
{
    ID3DXMesh* mesh = state.source;
    // The attribute sort groups the faces by attribute and produces the table read below; without
    // it there would be no ranges to draw by.
    if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(), nullptr,
                                     nullptr, nullptr)))
        return false;
    mesh_geometry& geometry = *state.geometry;
    if (!keep_buffers(mesh, geometry)) return false;
    DWORD count = 0;
    // The first call only asks for the number of ranges, which sizes the buffer; the second one
    // fills it. A mesh without ranges counts as a failure.
    if (FAILED(mesh->GetAttributeTable(nullptr, &count)) || count == 0) return false;
    if (FAILED(d3dx_mesh_calls.create_buffer(count * sizeof(D3DXATTRIBUTERANGE), &geometry.ranges))) return false;
    if (FAILED(mesh->GetAttributeTable(static_cast<D3DXATTRIBUTERANGE*>(geometry.ranges->GetBufferPointer()),
                                       &count)))
        return false;
    geometry.range_count = count;
    return true;
}

bool build_skinned(build_state& state, const mesh_source& source, const mesh_geometry_plan& plan,
                   std::vector<DWORD>& adjacency, gpu_t* gpu)
{
    const DWORD bones = DWORD(source.influences.size());
    if (FAILED(d3dx_mesh_calls.create_skin_info_fvf(source.vertex_count, source_fvf, bones, &state.skin)))
        return false;
    for (DWORD j = 0; j < bones; ++j) {
        const mesh_bone_influences& influences = source.influences[j];
        // SetBoneInfluence takes a DWORD array, so the indices are copied into one. It reads one
        // weight for each of these vertices.
        const std::vector<DWORD> vertices(influences.vertices.begin(), influences.vertices.end());
        if (FAILED(state.skin->SetBoneInfluence(j, DWORD(vertices.size()), vertices.data(),
                                                influences.weights.data())))
            return false;
    }
    mesh_geometry& geometry = *state.geometry;
    DWORD max_influences = 0;
    DWORD count = 0;
    HRESULT hr;
    if (plan.conversion == mesh_conversion::indexed) {
        // Stays 0 for a blended mesh, which is how later steps tell the two converted forms apart.
        geometry.palette_size = plan.palette_size;
        hr = state.skin->ConvertToIndexedBlendedMesh(state.source, plan.conversion_options, plan.palette_size,
                                                     adjacency.data(), nullptr, nullptr, nullptr, &max_influences,
                                                     &count, &state.combinations, &state.converted);
    } else {
        hr = state.skin->ConvertToBlendedMesh(state.source, plan.conversion_options, adjacency.data(), nullptr,
                                              nullptr, nullptr, &max_influences, &count, &state.combinations,
                                              &state.converted);
    }
    // Zero influences is refused because max_influences 0 marks a rigid mesh, and four is the most
    // the geometry record allows.
    if (FAILED(hr) || !state.converted || !state.combinations || max_influences == 0 || max_influences > 4)
        return false;
    if (plan.conversion == mesh_conversion::blended) {
        if (blended_needs_software_clone(plan.conversion_options, max_influences,
                                         gpu->get_adapter_caps()->max_vertex_blend_matrices)) {
            ID3DXMesh* clone = nullptr;
            if (FAILED(state.converted->CloneMeshFVF(state.converted->GetOptions() | D3DXMESH_SOFTWAREPROCESSING,
                                                     state.converted->GetFVF(), gpu->get_device(), &clone)))
                return false;
            // The old mesh is released only once its clone exists; if cloning fails, build_state
            // still owns it.
            release_and_clear(state.converted);
            state.converted = clone;
        }
        // Each combination gets its own count, found from its bone slots. With max_influences 4
        // and bones in slots 0 and 2 only, the count is 3, because an empty slot below the last
        // used one still counts.
        const auto* records = static_cast<const D3DXBONECOMBINATION*>(state.combinations->GetBufferPointer());
        geometry.range_influences.resize(count);
        for (DWORD i = 0; i < count; ++i)
            geometry.range_influences[i] = bone_combination_influences(records[i].BoneId, max_influences);
    }
    // Must follow the cloning step, so that the buffers kept are those of the mesh finally chosen.
    if (!keep_buffers(state.converted, geometry)) return false;
    // Ownership moves to the geometry; clearing the old pointer keeps build_state from releasing
    // the same buffer.
    geometry.ranges = state.combinations;
    state.combinations = nullptr;
    geometry.range_count = count;
    geometry.max_influences = max_influences;
    return true;
}

}  // namespace

void choose_skinning_mode(gpu_t* gpu)
{
    const skinning_choice choice = choose_skinning(*gpu->get_adapter_caps());
    skinning_mode = choice.mode;
    skinning_palette_size = choice.palette_size;
}

mesh_geometry* build_mesh_geometry(const mesh_source& source, gpu_t* gpu)
{
    IDirect3DDevice9* device = gpu->get_device();
    const uint32_t skin_bones = uint32_t(source.influences.size());
    // fill_source copies by these counts, so the arrays must match them exactly: 2 faces need 6
    // indices and 2 attributes. The product is taken as size_t so that it is not cut to 32 bits
    // first.
    if (!device || source.vertices.size() != source.vertex_count ||
        source.indices.size() != size_t(source.face_count) * 3 || source.attributes.size() != source.face_count)
        return nullptr;
    for (uint32_t index : source.indices)
        if (index >= source.vertex_count) return nullptr;
    const mesh_geometry_plan plan = plan_mesh_geometry(source.vertex_count, skin_bones, skinning_mode,
                                                       skinning_palette_size,
                                                       gpu->get_creation_settings()->vertex_processing_mode);
    build_state state;
    if (FAILED(d3dx_mesh_calls.create_mesh_fvf(source.face_count, source.vertex_count, plan.source_options,
                                               source_fvf, device, &state.source)))
        return nullptr;
    if (!fill_source(state.source, source)) return nullptr;
    // Also covers the vectors allocated in build_skinned. The state is declared outside the block,
    // so it still cleans up after a failed allocation.
    try {
        state.geometry.reset(new mesh_geometry);
        std::vector<DWORD> adjacency(size_t(source.face_count) * 3);
        // Three entries a face, one for each edge. With an epsilon of 0, only vertices at the same
        // position are treated as shared.
        if (FAILED(state.source->GenerateAdjacency(0.0f, adjacency.data()))) return nullptr;
        const bool built = plan.conversion == mesh_conversion::none
                               ? build_rigid(state, adjacency)
                               : build_skinned(state, source, plan, adjacency, gpu);
        if (!built) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The meshes are released on return, but the buffers live on through the references taken by
    // keep_buffers.
    return state.geometry.release();
}

bool finish_mesh_geometry(mesh_geometry& geometry, gpu_t* gpu)
{
    if (!mesh_uses_declaration(geometry.max_influences, geometry.palette_size, skinning_mode,
                               gpu->get_creation_settings()->vertex_processing_mode))
        return true;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The declaration is derived from the vertex format, so this has to happen before fvf is
    // cleared. On failure the geometry is left unchanged.
    if (!gpu->get_vertex_declaration(declaration_fvf(geometry.fvf), &declaration) || !declaration) return false;
    geometry.declaration = declaration;
    // Posing reads a zero format together with a palette as the sign to transpose the skin
    // matrices for the shader.
    geometry.fvf = 0;
    return true;
}

void free_mesh_geometry(mesh_geometry* geometry)
{
    if (!geometry) return;
    release_and_clear(geometry->vertices);
    release_and_clear(geometry->indices);
    release_and_clear(geometry->declaration);
    release_and_clear(geometry->ranges);
    delete geometry;
}
