/*
 * Poses placed models as they are submitted and draws them at the flush, while effect instances
 * pass on to their own queues. enqueue_model fills the next record of mesh_queue and files its
 * index in a bucket; flush_meshes sorts and draws the buckets, then sets the count back to zero so
 * that the next frame reuses the records. prepare_objects has to run before a flush, because it
 * registers the state set that flush_meshes selects.
 */
#include "render/object_technique.h"

#include <algorithm>

#include "base/settings.h"
#include "device/caps_summary.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "model/mesh.h"
#include "model/model_posing.h"
#include "render/effect_part_queues.h"
#include "render/mesh_draw_paths.h"
#include "render/skinning_vertex_shaders.h"
#include "render/texture_addressing.h"

mesh_draw_queue mesh_queue;

namespace {

uint32_t mesh_state_set = 0;

// vs.1.1 runs where vertices are processed in software (pure software or a
// mixed device) or on an adapter that has it.
bool skinning_shaders_can_run()
{
    const uint32_t mode = current_gpu->get_creation_settings()->vertex_processing_mode;
    return mode == vertex_processing_software || mode == vertex_processing_mixed ||
           current_gpu->get_adapter_caps()->vertex_shader_version >= vertex_shader_1_1;
}

// The palette test comes first, so a mesh without a palette takes the blended path whatever its
// FVF; with one, a zero FVF selects the shader path, which binds a vertex declaration instead.
void draw_skinned(const mesh_draw_record* record)
{
    mesh_t* mesh = record->mesh;
    if (mesh->get_palette_size() == 0)
        draw_mesh_record_blended(record);
    else if (mesh->get_fvf() == 0)
        draw_mesh_record_shader(record);
    else
        draw_mesh_record_indexed(record);
}

// The comparator answers only "greater"; as an ordering, a comes before b
// when b is the greater.
void sort_bucket(std::vector<uint32_t>& bucket)
{
    std::sort(bucket.begin(), bucket.end(),
              [](const uint32_t& a, const uint32_t& b) { return compare_mesh_records(&b, &a) != 0; });
}

}  // namespace

render_state_set mesh_states()
{
    const uint32_t cull = settings.enable_backface_culling != 0 ? D3DCULL_CW : D3DCULL_NONE;
    const uint32_t address = textures_clamp() ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    // The values are positional, so their order has to match the fields of render_state_set. Both
    // modulate operations multiply the texture by the texture factor, which is how each record's
    // tint reaches its pixels.
    return render_state_set{
        0, cull, uint32_t(settings.model_alpha_test), 0, D3DCMP_GREATER, 1, D3DCMP_LESSEQUAL, 1, 1, D3DBLENDOP_ADD,
        D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
        D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
        address, address, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
    };
}

uint32_t mesh_state_set_id()
{
    return mesh_state_set;
}

bool build_mesh_states()
{
    const render_state_set states = mesh_states();
    mesh_state_set = current_gpu->register_state_set(&states);
    return true;
}

bool prepare_objects()
{
    // Built at every prepare: a start-up after a shut-down has a new device.
    if (skinning_shaders_can_run())
        build_skinning_vertex_shaders(current_gpu);
    build_mesh_states();
    // Only this step can fail the prepare, and it then releases the shaders built above.
    if (!create_effect_part_resources()) {
        release_skinning_vertex_shaders();
        clear_mesh_queue();
        clear_effect_part_queues();
        return false;
    }
    return true;
}

void submit_object(const void* item, uint32_t extra)
{
    // The router hands over its own objects; posing updates their caches.
    if (extra == 0)
        enqueue_model(static_cast<model_t*>(const_cast<void*>(item)));
    else
        enqueue_effect_instance(static_cast<effect_instance_t*>(const_cast<void*>(item)));
}

void flush_objects()
{
    // Models go first, so the blended effect parts mix with pixels that already hold them.
    flush_meshes();
    flush_effect_parts();
}

void release_objects()
{
    release_skinning_vertex_shaders();
    clear_mesh_queue();
    clear_effect_part_queues();
    // The set belonged to the device that shut-down destroys.
    mesh_state_set = 0;
}

void enqueue_model(model_t* model)
{
    const uint32_t i = mesh_queue.count;
    if (i + 1 > mesh_queue.records.size())
        mesh_queue.records.resize(i + 1);
    mesh_queue.count = i + 1;
    // Taken after the resize, which can move the records; for the same reason the buckets hold
    // indices, not pointers.
    mesh_draw_record& record = mesh_queue.records[i];
    if (!pose_model(model, &record)) {
        // A model that could not be posed gives its slot back: with three records queued it had
        // slot 3, which the next model overwrites.
        mesh_queue.count = i;
        return;
    }
    mesh_t* mesh = record.mesh;
    if (settings.preload_gpu_resources_on_batching != 0) {
        if (IDirect3DVertexBuffer9* vertices = mesh->get_vertex_buffer())
            vertices->PreLoad();
        if (IDirect3DIndexBuffer9* indices = mesh->get_index_buffer())
            indices->PreLoad();
    }
    // Meshes with more than four influences never load, so k fits.
    const uint32_t k = mesh->get_max_influences();
    mesh_queue.influence_buckets[k < mesh_influence_bucket_count ? k : mesh_influence_bucket_count - 1].push_back(i);
}

// Takes pointers to record indices and returns 1 or 0, not a three-way result. The material
// decides only between equal meshes. Ordering by address groups equal pairs, but the sequence can
// differ between runs.
int compare_mesh_records(const void* a, const void* b)
{
    const mesh_draw_record& x = mesh_queue.records[*static_cast<const uint32_t*>(a)];
    const mesh_draw_record& y = mesh_queue.records[*static_cast<const uint32_t*>(b)];
    const uintptr_t xm = reinterpret_cast<uintptr_t>(x.mesh), ym = reinterpret_cast<uintptr_t>(y.mesh);
    if (xm != ym)
        return xm > ym ? 1 : 0;
    return reinterpret_cast<uintptr_t>(x.material) > reinterpret_cast<uintptr_t>(y.material) ? 1 : 0;
}

void flush_meshes()
{
    if (mesh_queue.count == 0)
        return;
    current_gpu->select_state_set(mesh_state_set);
    for (uint32_t k = mesh_influence_bucket_count - 1; k >= 1; --k) {
        std::vector<uint32_t>& bucket = mesh_queue.influence_buckets[k];
        if (bucket.empty())
            continue;
        sort_bucket(bucket);
        for (uint32_t i : bucket)
            draw_skinned(&mesh_queue.records[i]);
        bucket.clear();
    }
    std::vector<uint32_t>& rigid = mesh_queue.influence_buckets[0];
    if (!rigid.empty()) {
        sort_bucket(rigid);
        // The rigid draw does not set these itself, and the skinned draws before it may have left
        // software processing, a shader or blend weights on.
        current_gpu->set_software_vertex_processing(false);
        current_gpu->set_vertex_shader(nullptr);
        current_gpu->set_vertex_blend(D3DVBF_DISABLE);
        for (uint32_t i : rigid)
            draw_mesh_record_rigid(&mesh_queue.records[i]);
        rigid.clear();
    }
    // The buckets are empty by now, so no index is left pointing at a record the next frame
    // overwrites.
    mesh_queue.count = 0;
}

void clear_mesh_queue()
{
    // Swapping with an empty vector gives up the storage, which clear() would keep.
    std::vector<mesh_draw_record>().swap(mesh_queue.records);
    for (std::vector<uint32_t>& bucket : mesh_queue.influence_buckets)
        std::vector<uint32_t>().swap(bucket);
    mesh_queue.count = 0;
}
