/*
 * Turns placed effects into draw records and draws them later, grouped by kind of part.
 * enqueue_effect_instance evaluates an effect once and sends each visible part to the enqueue
 * function of its kind, which has a builder fill a record and notes its index. flush_effect_parts
 * sorts the indices, not the records, draws through them and empties the queues.
 * create_effect_part_resources must come before a flush, which uses its unit quad and state set,
 * and clear_effect_part_queues undoes it. The queues and the sort scratch are globals, so
 * enqueueing and flushing must not overlap.
 */
#include "render/effect_part_queues.h"

#include <algorithm>
#include <cstring>

#include "base/settings.h"
#include "device/caps_summary.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "effect/effect.h"
#include "effect/effect_geometry.h"
#include "effect/effect_instance.h"
#include "effect/effect_part.h"
#include "model/mesh.h"
#include "platform/com_release.h"
#include "render/effect_part_draws.h"
#include "render/mesh_draw_paths.h"
#include "render/texture_addressing.h"

// An index list refers to positions in the records beside it, so the two must be emptied together,
// or old indices would point at new records.
part_quad_queue_t part_quad_queue;
part_indexed_queue_t part_indexed_queue;
part_strip_queue_t part_strip_queue;
part_mesh_queue_t part_mesh_queue;
IDirect3DVertexBuffer9* unit_quad_vertex_buffer = nullptr;

namespace {

constexpr uint32_t part_vertex_stride = sizeof(effect_vertex);
// Position and one texture pair: five floats, in the order of the values in unit_quad_vertices.
constexpr uint32_t part_fvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Written by create_effect_part_resources and selected at the start of each flush that has
// something to draw.
uint32_t effect_part_state_set = 0;

// In triangle-strip order: top-left, top-right, bottom-left, bottom-right. draw_part_quad draws
// them as two triangles, so swapping two rows would break the square.
const effect_vertex unit_quad_vertices[4] = {
    {-1, 1, 0, 0, 0},
    {1, 1, 0, 1, 0},
    {-1, -1, 0, 0, 1},
    {1, -1, 0, 1, 1},
};

// Integers have a defined order, while comparing unrelated pointers with < does not. The order
// itself means nothing; it only brings equal pointers together.
uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// A record's keys beside its index, so that the sort compares in place
// instead of looking both records up at every comparison. std::sort moves
// elements only by the outcomes of its comparisons, so the order, ties
// included, is the one sorting the bare indices by the same keys gives.
struct keyed_index {
    part_sort_key key;
    uint32_t index;
};

// Kept between sorts so that its memory is reused. Each sort overwrites it, so two sorts must not
// run at once.
std::vector<keyed_index> sort_scratch;

// Reads each key once, sorts the pairs and writes the indices back; the records stay where they
// are. With textures at 0x30, 0x10 and 0x30 for indices 0, 1 and 2, index 1 comes first, then 0
// and 2 in either order, since std::sort does not keep the order of ties.
template <typename record_type>
void sort_indices(std::vector<uint32_t>& indices, const std::vector<record_type>& records,
                  part_sort_key (*key_of)(const record_type&))
{
    sort_scratch.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        sort_scratch[i] = {key_of(records[indices[i]]), indices[i]};
    std::sort(sort_scratch.begin(), sort_scratch.end(), [](const keyed_index& a, const keyed_index& b) {
        if (a.key.first != b.key.first)
            return a.key.first < b.key.first;
        return a.key.second < b.key.second;
    });
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = sort_scratch[i].index;
}

template <typename resource>
void preload(resource* r)
{
    if (r)
        r->PreLoad();
}

// Appends a record, lets the builder fill it and keeps it only when the
// builder succeeds; the index of a kept record, else -1.
template <typename record_type, typename build_fn>
int64_t append_record(std::vector<record_type>& records, build_fn build)
{
    // The new record starts from its member defaults. The pointer given to the builder holds only
    // during that call, because a later append may move the whole vector; callers therefore keep
    // the index.
    records.emplace_back();
    if (!build(&records.back())) {
        records.pop_back();
        return -1;
    }
    return int64_t(records.size() - 1);
}

// Upright quads, flat quads and billboards share one queue because all are drawn from the unit
// quad and differ only in how their world matrix is built.
void enqueue_quad_part(effect_part_t* part, uint32_t kind, uint32_t tint, float t, float length,
                       const D3DXMATRIX* world, bool preloading)
{
    const int64_t i = append_record(part_quad_queue.records, [&](part_quad_record* record) {
        // The view matrix is read at submission and the record keeps no view of its own, so the
        // camera must be set before effects are enqueued.
        if (kind == billboard)
            return build_billboard_part_record(part, tint, t, length, world,
                                               static_cast<const D3DXMATRIX*>(current_gpu->get_view_matrix()),
                                               record);
        return build_quad_part_record(part, tint, t, length, world, record);
    });
    if (i < 0)
        return;
    part_quad_queue.indices.push_back(uint32_t(i));
    if (preloading) {
        preload(part_quad_queue.records[size_t(i)].texture);
        preload(unit_quad_vertex_buffer);
    }
}

void enqueue_ring_part(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                       bool preloading)
{
    const int64_t i = append_record(part_strip_queue.records, [&](part_strip_record* record) {
        return build_ring_part_record(part, tint, t, length, world, record);
    });
    if (i < 0)
        return;
    // Both kinds of ring share one record vector, but their indices go to separate lists. The
    // split decides how get_ring_vertices is read at the draw: a static ring's result is a vertex
    // buffer, an animated ring's is a plain array of vertices to be scaled. That is why only the
    // static one is preloaded.
    const bool baked = part->is_static_ring();
    (baked ? part_strip_queue.static_indices : part_strip_queue.animated_indices).push_back(uint32_t(i));
    if (preloading) {
        preload(part_strip_queue.records[size_t(i)].texture);
        if (baked)
            preload(static_cast<IDirect3DVertexBuffer9*>(part->get_ring_vertices()));
    }
}

void enqueue_dome_part(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                       bool preloading)
{
    const int64_t i = append_record(part_indexed_queue.records, [&](part_indexed_record* record) {
        return build_dome_part_record(part, tint, t, length, world, record);
    });
    if (i < 0)
        return;
    part_indexed_queue.indices.push_back(uint32_t(i));
    if (preloading) {
        preload(part_indexed_queue.records[size_t(i)].texture);
        preload(part->get_vertex_buffer());
        preload(part->get_index_buffer());
    }
}

// Mesh records are claimed by raising the count instead of appending, so that their storage is
// reused. A failed build lowers the count again and leaves the slot allocated for the next part.
void enqueue_mesh_part(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                       bool preloading)
{
    const uint32_t i = part_mesh_queue.count;
    resize_part_mesh_queue(i + 1);
    // Nothing resets the slot here, so it may still hold the values of an earlier part. The
    // reference stays valid because the records do not grow again before its last use.
    part_mesh_record& record = part_mesh_queue.records[i];
    if (!build_mesh_part_record(part, tint, t, length, world, &record)) {
        resize_part_mesh_queue(i);
        return;
    }
    // Meshes with more than four influences never load, so k fits.
    const uint32_t k = std::min(record.mesh->get_max_influences(), part_mesh_bucket_count - 1);
    // Bucket 0 takes the rigid meshes and buckets 1 to 4 the skinned ones: a mesh with 3
    // influences goes to bucket 3.
    part_mesh_queue.influence_buckets[k].push_back(i);
    if (preloading) {
        preload(record.texture);
        preload(record.mesh->get_vertex_buffer());
        preload(record.mesh->get_index_buffer());
    }
}

// Leaves out the meshes, whose records stay allocated after a flush; their count tells whether any
// are queued.
bool part_records_empty()
{
    return part_quad_queue.records.empty() && part_indexed_queue.records.empty() &&
           part_strip_queue.records.empty();
}

// Empties each bucket after drawing it and resets only the count at the end, so the records and
// their matrices remain for the next frame.
void flush_part_meshes()
{
    std::vector<uint32_t>& rigid = part_mesh_queue.influence_buckets[0];
    if (!rigid.empty()) {
        sort_indices(rigid, part_mesh_queue.records, part_mesh_sort_key);
        // Rigid meshes are drawn without a vertex shader or vertex blending, set once for the
        // whole bucket.
        current_gpu->set_software_vertex_processing(false);
        current_gpu->set_vertex_shader(nullptr);
        current_gpu->set_vertex_blend(D3DVBF_DISABLE);
        for (uint32_t i : rigid)
            draw_part_mesh(&part_mesh_queue.records[i]);
        rigid.clear();
    }
    for (uint32_t k = 1; k < part_mesh_bucket_count; ++k) {
        std::vector<uint32_t>& bucket = part_mesh_queue.influence_buckets[k];
        if (bucket.empty())
            continue;
        sort_indices(bucket, part_mesh_queue.records, part_mesh_sort_key);
        for (uint32_t i : bucket)
            draw_part_mesh_skinned(&part_mesh_queue.records[i]);
        bucket.clear();
    }
    part_mesh_queue.count = 0;
}

}  // namespace

// Source alpha with a destination factor of one adds each part to what is behind it. MODULATE2X
// doubles texture times factor, so a factor of about 128 leaves the texture's colour as it is and
// 255 doubles it. end_part_blend restores the destination factor by hand, so a change here needs
// the same change there.
render_state_set effect_part_states()
{
    const uint32_t address_mode = textures_clamp() ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    return render_state_set{
        0, D3DCULL_NONE, 1, 0, D3DCMP_GREATER, 1, D3DCMP_LESSEQUAL, 0, 1, D3DBLENDOP_ADD,
        D3DBLEND_SRCALPHA, D3DBLEND_ONE,
        D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
        address_mode, address_mode, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
    };
}

uint32_t effect_part_state_set_id()
{
    return effect_part_state_set;
}

bool create_effect_part_resources()
{
    const uint32_t mode = current_gpu->get_creation_settings()->vertex_processing_mode;
    // Software vertex processing reads vertices from system memory; the
    // managed pool survives resets either way.
    const D3DPOOL pool = mode == vertex_processing_software ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!current_gpu->create_vertex_buffer(sizeof unit_quad_vertices, D3DUSAGE_WRITEONLY, 0, pool, &buffer) ||
        !buffer)
        return false;
    // Stored before it is filled, so that clear_effect_part_queues releases it whatever the lock
    // does.
    unit_quad_vertex_buffer = buffer;
    // A lock that fails leaves the quad unwritten: the parts drawn from it
    // then show nothing sensible, but nothing reads outside it.
    void* memory = nullptr;
    if (SUCCEEDED(buffer->Lock(0, 0, &memory, 0)) && memory) {
        std::memcpy(memory, unit_quad_vertices, sizeof unit_quad_vertices);
        buffer->Unlock();
    }
    const render_state_set states = effect_part_states();
    effect_part_state_set = current_gpu->register_state_set(&states);
    return true;
}

// Time, world matrix and tint are fixed here for all parts of the instance; changing the instance
// afterwards does not alter records already queued. When the evaluation fails, nothing is queued.
void enqueue_effect_instance(effect_instance_t* instance)
{
    float t = 0;
    D3DXMATRIX world;
    effect_t* effect = nullptr;
    if (!evaluate_effect_instance(instance, &t, &world, &effect))
        return;
    const float length = effect->get_length();
    const uint32_t tint = instance->tint;
    const bool preloading = settings.preload_gpu_resources_on_batching != 0;
    const uint32_t count = effect->get_part_count();
    for (uint32_t i = 0; i < count; ++i) {
        effect_part_t* part = effect->get_part(i);
        // Visibility is tested per part at the effect's time t, so one effect can add different
        // parts from frame to frame.
        if (!part || !part->is_visible(t))
            continue;
        const uint32_t kind = part->get_kind();
        switch (kind) {
        case upright_quad:
        case flat_quad:
        case billboard:
            enqueue_quad_part(part, kind, tint, t, length, &world, preloading);
            break;
        case ring_band:
            enqueue_ring_part(part, tint, t, length, &world, preloading);
            break;
        case dome:
            enqueue_dome_part(part, tint, t, length, &world, preloading);
            break;
        case animated_mesh:
            enqueue_mesh_part(part, tint, t, length, &world, preloading);
            break;
        default:
            break;
        }
    }
}

void flush_effect_parts()
{
    // With nothing queued, the flush returns without touching any device state.
    if (part_mesh_queue.count == 0 && part_records_empty())
        return;
    // Selected before any draw, because the part draws change only blending and depth writes, and
    // put back these additive values after each blended record.
    current_gpu->select_state_set(effect_part_state_set);
    if (part_mesh_queue.count > 0)
        flush_part_meshes();
    if (part_records_empty())
        return;
    // Set after the meshes, since their draws work with their own vertex setup, while quads, domes
    // and rings all use the plain format without a shader.
    current_gpu->set_software_vertex_processing(false);
    current_gpu->set_fvf(part_fvf);
    current_gpu->set_vertex_shader(nullptr);
    current_gpu->set_vertex_blend(D3DVBF_DISABLE);

    if (!part_quad_queue.records.empty()) {
        sort_indices(part_quad_queue.indices, part_quad_queue.records, part_quad_sort_key);
        // Bound once for all quads, as draw_part_quad binds no buffer itself. The domes and rings
        // that follow bind their own.
        current_gpu->set_stream_source(unit_quad_vertex_buffer, part_vertex_stride);
        for (uint32_t i : part_quad_queue.indices)
            draw_part_quad(&part_quad_queue.records[i]);
        part_quad_queue.indices.clear();
        part_quad_queue.records.clear();
    }
    if (!part_indexed_queue.records.empty()) {
        sort_indices(part_indexed_queue.indices, part_indexed_queue.records, part_indexed_sort_key);
        for (uint32_t i : part_indexed_queue.indices)
            draw_part_indexed(&part_indexed_queue.records[i]);
        part_indexed_queue.indices.clear();
        part_indexed_queue.records.clear();
    }
    if (!part_strip_queue.records.empty()) {
        if (!part_strip_queue.static_indices.empty()) {
            sort_indices(part_strip_queue.static_indices, part_strip_queue.records, part_strip_sort_key);
            for (uint32_t i : part_strip_queue.static_indices)
                draw_part_strip(&part_strip_queue.records[i]);
            part_strip_queue.static_indices.clear();
        }
        if (!part_strip_queue.animated_indices.empty()) {
            // Animated rings are written anew into the dynamic buffer at each draw, so sorting
            // them by part would save no buffer change; only the texture can be shared.
            sort_indices(part_strip_queue.animated_indices, part_strip_queue.records,
                         part_strip_texture_sort_key);
            for (uint32_t i : part_strip_queue.animated_indices)
                draw_part_ring(&part_strip_queue.records[i]);
            part_strip_queue.animated_indices.clear();
        }
        // Both ring lists index these records, so they are cleared only after the second list has
        // been drawn.
        part_strip_queue.records.clear();
    }
}

void clear_effect_part_queues()
{
    release_and_clear(unit_quad_vertex_buffer);
    // The set belonged to the device that is going away.
    effect_part_state_set = 0;
    // Assigning fresh queues drops whatever is still queued and gives back the memory, which
    // clear() would keep.
    part_quad_queue = part_quad_queue_t();
    part_indexed_queue = part_indexed_queue_t();
    part_strip_queue = part_strip_queue_t();
    part_mesh_queue = part_mesh_queue_t();
    // Swapping with an empty temporary frees the capacity as well.
    std::vector<keyed_index>().swap(sort_scratch);
}

// With 8 records allocated, n = 3 sets the count to 3 and keeps all 8, while n = 9 lengthens the
// vector to 9. Lengthening may move the records, so pointers to them do not survive it.
void resize_part_mesh_queue(uint32_t n)
{
    if (part_mesh_queue.records.size() < n)
        part_mesh_queue.records.resize(n);
    part_mesh_queue.count = n;
}

// All quads share one vertex buffer, so the geometry is no key and the second key is a constant 0.
part_sort_key part_quad_sort_key(const part_quad_record& r)
{
    return {address(r.texture), 0};
}

// The part comes first because it supplies both the vertex and the index buffer; records of one
// part then follow each other, grouped by texture.
part_sort_key part_indexed_sort_key(const part_indexed_record& r)
{
    return {address(r.part), address(r.texture)};
}

part_sort_key part_strip_sort_key(const part_strip_record& r)
{
    return {address(r.part), address(r.texture)};
}

part_sort_key part_strip_texture_sort_key(const part_strip_record& r)
{
    return {address(r.texture), 0};
}

// The mesh outranks the texture, so all records of one mesh in a bucket are drawn in a row, even
// when their textures differ.
part_sort_key part_mesh_sort_key(const part_mesh_record& r)
{
    return {address(r.mesh), address(r.texture)};
}
