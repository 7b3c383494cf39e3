#include "render/mesh_draw_paths.h"

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "model/material.h"
#include "model/mesh.h"
#include "platform/d3dx_mesh_core.h"
#include "platform/d3dx_skin_core.h"
#include "render/effect_part_draws.h"
#include "render/skinning_vertex_shaders.h"

namespace {

// The palette registers follow c0 and the four view-projection rows.
constexpr uint32_t palette_first_register = 5;
constexpr uint32_t view_projection_first_register = 1;

// Built on the first call and shared afterwards; the reference gives callers an address they can
// hand to set_world_matrix.
const D3DXMATRIX& identity_matrix()
{
    static const D3DXMATRIX identity = [] {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }();
    return identity;
}

void bind_fixed_function_geometry(mesh_t* mesh)
{
    current_gpu->set_stream_source(mesh->get_vertex_buffer(), mesh->get_vertex_stride());
    current_gpu->set_indices(mesh->get_index_buffer());
    current_gpu->set_fvf(mesh->get_fvf());
}

// A mesh drawn by shader reports an FVF of 0, so its vertex layout has to come from a declaration.
void bind_declared_geometry(mesh_t* mesh)
{
    current_gpu->set_stream_source(mesh->get_vertex_buffer(), mesh->get_vertex_stride());
    current_gpu->set_indices(mesh->get_index_buffer());
    current_gpu->set_vertex_declaration(mesh->get_vertex_declaration());
}

// Serves attribute ranges and bone combinations alike, since both D3DX structs name these four
// fields the same. FaceStart counts triangles while the device wants an index position: a range
// starting at face 10 begins at index 30.
template <typename range>
void draw_range(const range& r)
{
    current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount, 3 * r.FaceStart,
                                        r.FaceCount);
}

// get_ranges is untyped, and nothing checks this cast: it holds only for a mesh built rigid.
// Skinned meshes keep bone combinations there, so the path chosen must match the mesh's form.
const D3DXATTRIBUTERANGE* attribute_ranges(mesh_t* mesh)
{
    return static_cast<const D3DXATTRIBUTERANGE*>(mesh->get_ranges());
}

const D3DXBONECOMBINATION* bone_combinations(mesh_t* mesh)
{
    return static_cast<const D3DXBONECOMBINATION*>(mesh->get_ranges());
}

// A model's texture comes per range from its material; a range without a
// material entry, or whose texture is not loaded yet, is not drawn.
bool bind_model_texture(material_t* material, uint32_t attribute)
{
    if (!material || attribute >= material->get_subset_count())
        return false;
    material_subset_t* subset = material->get_subset(attribute);
    if (!subset)
        return false;
    void* texture = nullptr;
    if (!acquire_media(subset->get_texture(), false, &texture) || !texture)
        return false;
    current_gpu->set_texture(static_cast<IDirect3DTexture9*>(texture));
    return true;
}

// A bone id outside the matrices (a corrupt combination) is treated as an
// empty slot rather than read past the array.
const D3DXMATRIX* bone_matrix(const std::vector<D3DXMATRIX>& matrices, const DWORD* bones, uint32_t slot)
{
    if (!bones)
        return nullptr;
    const DWORD b = bones[slot];
    if (b == unused_bone || b >= matrices.size())
        return nullptr;
    return &matrices[b];
}

// Fixed-function hardware blends at most max_vertex_blend_matrices; a
// combination that needs more runs in software on a mixed device.
void apply_software_processing_rule(uint32_t influences)
{
    // With a hardware limit of 2, a combination of 3 influences goes to software and one of 2
    // stays in hardware. Below 2 nothing is blended, so the limit does not matter.
    const uint32_t hardware = current_gpu->get_adapter_caps()->max_vertex_blend_matrices;
    current_gpu->set_software_vertex_processing(influences >= 2 && hardware < influences);
}

uint32_t indexed_vertex_blend(mesh_t* mesh)
{
    // The device value counts stored weights, one less than the matrices because the last weight
    // is implied: 3 influences give 2. For 1 influence the subtraction would give 0, which turns
    // blending off, so D3DVBF_0WEIGHTS is used to apply one indexed matrix at full weight.
    const uint32_t influences = mesh->get_max_influences();
    return influences <= 1 ? uint32_t(D3DVBF_0WEIGHTS) : influences - 1;
}

// The model's placement goes into the view once, so each bone matrix
// reaches the device as it is.
void fold_world_into_view(const D3DXMATRIX& world)
{
    // MultiplyTransform puts world in front of the current view, so a vertex passes through bone,
    // world and view in that order. The change accumulates on the device: without restore_view in
    // between, the next model would be placed by this world as well.
    current_gpu->get_device()->MultiplyTransform(D3DTS_VIEW, &world);
}

void restore_view()
{
    current_gpu->get_device()->SetTransform(D3DTS_VIEW, current_gpu->get_view_matrix());
}

void send_palette_entry(uint32_t slot, const D3DXMATRIX& transposed)
{
    // Each entry takes three registers, so slot 2 fills c11 to c13. The fourth row of a transposed
    // affine matrix is 0, 0, 0, 1 and need not be sent.
    current_gpu->set_vertex_shader_constants(palette_first_register + 3 * slot, &transposed.m[0][0], 3);
}

// Per-vertex blending through the fixed-function world matrices, one
// combination at a time.
void begin_fixed_function_blend(mesh_t* mesh)
{
    bind_fixed_function_geometry(mesh);
    current_gpu->set_vertex_shader(nullptr);
    // Switched off explicitly, because begin_indexed_blend leaves it on for whatever is drawn
    // next.
    current_gpu->set_indexed_vertex_blend_enable(false);
}

// Indexed blending needs software vertex processing for its palette.
void begin_indexed_blend(mesh_t* mesh)
{
    current_gpu->set_software_vertex_processing(true);
    bind_fixed_function_geometry(mesh);
    current_gpu->set_vertex_shader(nullptr);
    current_gpu->set_vertex_blend(indexed_vertex_blend(mesh));
    current_gpu->set_indexed_vertex_blend_enable(true);
}

// A shader that failed to build leaves the declaration to fixed function.
void begin_shader_blend(mesh_t* mesh)
{
    current_gpu->set_software_vertex_processing(true);
    bind_declared_geometry(mesh);
    current_gpu->set_vertex_shader(skinning_vertex_shader(mesh->get_max_influences()));
}

// Hands each of a combination's first `slots` bone matrices that exist to
// `place` with its slot.
template <typename place_fn>
void for_each_bone(const std::vector<D3DXMATRIX>& matrices, const DWORD* bones, uint32_t slots, place_fn place)
{
    for (uint32_t j = 0; j < slots; ++j) {
        // An empty slot is skipped without ending the loop, and later bones keep their slot
        // numbers: ids 4, unused, 7 call place for slots 0 and 2. Slot 1 keeps the matrix it had.
        if (const D3DXMATRIX* m = bone_matrix(matrices, bones, j))
            place(j, *m);
    }
}

void set_world_slot(uint32_t slot, const D3DXMATRIX& m)
{
    current_gpu->set_world_matrix(slot, &m);
}

// A part is not folded into the view: each bone matrix is placed in the
// part's world before it reaches its world-matrix slot.
auto place_in_world(const D3DXMATRIX& world)
{
    // world is captured by reference, so the callable must not outlive it; the callers pass the
    // record's own matrix and use the result at once.
    return [&world](uint32_t slot, const D3DXMATRIX& m) {
        D3DXMATRIX placed;
        D3DXMatrixMultiply(&placed, &m, &world);
        current_gpu->set_world_matrix(slot, &placed);
    };
}

// A model's ranges each bind their material's texture; a part's texture
// is bound once before its ranges.
auto material_texture(material_t* material)
{
    return [material](DWORD attribute) { return bind_model_texture(material, attribute); };
}

bool part_texture_bound(DWORD)
{
    return true;
}

// Draws each attribute range whose texture binds, under one world matrix.
template <typename bind_fn>
void draw_attribute_ranges(mesh_t* mesh, bind_fn bind)
{
    const D3DXATTRIBUTERANGE* ranges = attribute_ranges(mesh);
    const uint32_t count = mesh->get_range_count();
    for (uint32_t i = 0; i < count; ++i) {
        if (bind(ranges[i].AttribId))
            draw_range(ranges[i]);
    }
}

// Fixed-function vertex blending: each bone combination whose texture binds
// blends its own number of influences, its bones handed to `place`; one
// without influences is drawn unblended under `unblended_world`.
template <typename bind_fn, typename place_fn>
void draw_blended_combinations(mesh_t* mesh, const std::vector<D3DXMATRIX>& matrices,
                               const D3DXMATRIX& unblended_world, bind_fn bind, place_fn place)
{
    const D3DXBONECOMBINATION* combinations = bone_combinations(mesh);
    const uint32_t count = mesh->get_range_count();
    for (uint32_t i = 0; i < count; ++i) {
        const D3DXBONECOMBINATION& c = combinations[i];
        if (!bind(c.AttribId))
            continue;
        const uint32_t n = mesh->get_range_influences(i);
        apply_software_processing_rule(n);
        if (n == 0) {
            current_gpu->set_vertex_blend(D3DVBF_DISABLE);
            current_gpu->set_world_matrix(0, &unblended_world);
        } else {
            current_gpu->set_vertex_blend(n - 1);
            for_each_bone(matrices, c.BoneId, n, place);
        }
        draw_range(c);
    }
}

// Palette skinning (indexed blending or the shader): each bone combination
// whose texture binds hands its palette of bones to `place`.
template <typename bind_fn, typename place_fn>
void draw_palette_combinations(mesh_t* mesh, const std::vector<D3DXMATRIX>& matrices, bind_fn bind, place_fn place)
{
    const D3DXBONECOMBINATION* combinations = bone_combinations(mesh);
    const uint32_t count = mesh->get_range_count();
    const uint32_t palette = mesh->get_palette_size();
    for (uint32_t i = 0; i < count; ++i) {
        const D3DXBONECOMBINATION& c = combinations[i];
        if (!bind(c.AttribId))
            continue;
        for_each_bone(matrices, c.BoneId, palette, place);
        draw_range(c);
    }
}

}  // namespace

void draw_mesh_record_rigid(const mesh_draw_record* record)
{
    mesh_t* mesh = record->mesh;
    bind_fixed_function_geometry(mesh);
    current_gpu->set_world_matrix(0, &record->world);
    current_gpu->set_texture_factor(record->tint);
    draw_attribute_ranges(mesh, material_texture(record->material));
}

void draw_mesh_record_blended(const mesh_draw_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_fixed_function_blend(mesh);
    current_gpu->set_texture_factor(record->tint);
    fold_world_into_view(record->world);
    draw_blended_combinations(mesh, record->skin_matrices, identity_matrix(), material_texture(record->material),
                              set_world_slot);
    restore_view();
}

void draw_mesh_record_indexed(const mesh_draw_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_indexed_blend(mesh);
    current_gpu->set_texture_factor(record->tint);
    fold_world_into_view(record->world);
    draw_palette_combinations(mesh, record->skin_matrices, material_texture(record->material), set_world_slot);
    restore_view();
}

void draw_mesh_record_shader(const mesh_draw_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_shader_blend(mesh);
    current_gpu->set_texture_factor(record->tint);
    D3DXMATRIX placed, rows;
    D3DXMatrixMultiply(&placed, &record->world,
                       static_cast<const D3DXMATRIX*>(current_gpu->get_view_projection_matrix()));
    D3DXMatrixTranspose(&rows, &placed);
    IDirect3DDevice9* device = current_gpu->get_device();
    device->SetVertexShaderConstantF(view_projection_first_register, &rows.m[0][0], 4);
    draw_palette_combinations(mesh, record->skin_matrices, material_texture(record->material), send_palette_entry);
    device->SetVertexShaderConstantF(view_projection_first_register,
                                     &current_gpu->get_transposed_view_projection_matrix()->m[0][0], 4);
}

void draw_part_mesh(const part_mesh_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_part_blend(record->blend_mode);
    bind_fixed_function_geometry(mesh);
    current_gpu->set_world_matrix(0, &record->world);
    current_gpu->set_texture_factor(record->color);
    current_gpu->set_texture(record->texture);
    draw_attribute_ranges(mesh, part_texture_bound);
    end_part_blend(record->blend_mode);
}

// Holds the blend states around all three skinned paths, which do not set them on their own. The
// palette test comes first: a size of 0 means unindexed blending whatever the FVF, and only among
// palette meshes does an FVF of 0 select the shader.
void draw_part_mesh_skinned(const part_mesh_record* record)
{
    begin_part_blend(record->blend_mode);
    if (record->mesh->get_palette_size() == 0)
        draw_part_mesh_blended(record);
    else if (record->mesh->get_fvf() == 0)
        draw_part_mesh_shader(record);
    else
        draw_part_mesh_indexed(record);
    end_part_blend(record->blend_mode);
}

void draw_part_mesh_blended(const part_mesh_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_fixed_function_blend(mesh);
    current_gpu->set_texture_factor(record->color);
    current_gpu->set_texture(record->texture);
    draw_blended_combinations(mesh, record->bone_matrices, record->world, part_texture_bound,
                              place_in_world(record->world));
}

void draw_part_mesh_indexed(const part_mesh_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_indexed_blend(mesh);
    current_gpu->set_texture_factor(record->color);
    current_gpu->set_texture(record->texture);
    draw_palette_combinations(mesh, record->bone_matrices, part_texture_bound, place_in_world(record->world));
}

void draw_part_mesh_shader(const part_mesh_record* record)
{
    mesh_t* mesh = record->mesh;
    begin_shader_blend(mesh);
    current_gpu->set_texture_factor(record->color);
    current_gpu->set_texture(record->texture);
    // c1 to c4 keep the view-projection the device layer maintains there.
    draw_palette_combinations(mesh, record->bone_matrices, part_texture_bound,
                              [record](uint32_t j, const D3DXMATRIX& m) {
                                  D3DXMATRIX placed;
                                  D3DXMatrixMultiplyTranspose(&placed, &m, &record->world);
                                  send_palette_entry(j, placed);
                              });
}
