#include "render/effect_part_draws.h"

#include <algorithm>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "effect/effect.h"
#include "effect/effect_geometry.h"

namespace {

constexpr uint32_t part_vertex_stride = sizeof(effect_vertex);

template <typename record_type>
void set_record_states(const record_type* record)
{
    current_gpu->set_world_matrix(0, &record->world);
    current_gpu->set_texture_factor(record->color);
    current_gpu->set_texture(record->texture);
}

// Written field by field into the locked buffer, which is only written.
void scale_ring_vertex(const effect_vertex& v, float across, float up, effect_vertex* out)
{
    out->x = v.x * across;
    out->y = v.y * up;
    out->z = v.z * across;
    out->u = v.u;
    out->v = v.v;
}

// Pairs of ring vertices one lock of the shared buffer holds.
uint32_t ring_pairs_per_lock()
{
    return dynamic_vertex_buffer_bytes_for(settings.max_batched_quad_count) / (2 * part_vertex_stride);
}

// Locks, scales and draws `pairs` consecutive pairs as one strip; the part
// blend states and the record's states are set before the first piece's
// draw (`drawing` then true). False when the lock fails: nothing of the
// piece is drawn.
bool draw_ring_piece(const part_strip_record* record, const effect_vertex* source, uint32_t pairs, bool* drawing)
{
    const uint32_t vertex_count = 2 * pairs;
    uint32_t first = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    auto* out = static_cast<effect_vertex*>(
        current_gpu->lock_dynamic_vertex_buffer(vertex_count, part_vertex_stride, &first, &buffer));
    if (!out)
        return false;
    // Pairs of (top, bottom): the top circle scaled across by size x, the
    // bottom by size y, both up by size z.
    // A pair at a time: no per-vertex choice of radius.
    const float top = record->size[0], bottom = record->size[1], up = record->size[2];
    for (uint32_t i = 0; i < vertex_count; i += 2) {
        scale_ring_vertex(source[i], top, up, &out[i]);
        scale_ring_vertex(source[i + 1], bottom, up, &out[i + 1]);
    }
    current_gpu->unlock_dynamic_vertex_buffer();
    // The record's states once, before its first piece.
    const bool first_piece = !*drawing;
    if (first_piece)
        begin_part_blend(record->blend_mode);
    current_gpu->set_stream_source(buffer, part_vertex_stride);
    if (first_piece)
        set_record_states(record);
    *drawing = true;
    current_gpu->draw_primitive(D3DPT_TRIANGLESTRIP, first, 2 * (pairs - 1));
    return true;
}

}  // namespace

void begin_part_blend(uint32_t blend_mode)
{
    if (blend_mode != 0)
        return;
    IDirect3DDevice9* device = current_gpu->get_device();
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void end_part_blend(uint32_t blend_mode)
{
    if (blend_mode != 0)
        return;
    IDirect3DDevice9* device = current_gpu->get_device();
    // These are fixed additive values, not saved ones, so the pair is correct only among draws
    // that use the effect-part state set.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

void draw_part_quad(const part_quad_record* record)
{
    begin_part_blend(record->blend_mode);
    set_record_states(record);
    current_gpu->draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2);
    end_part_blend(record->blend_mode);
}

void draw_part_indexed(const part_indexed_record* record)
{
    effect_part_t* part = record->part;
    begin_part_blend(record->blend_mode);
    current_gpu->set_stream_source(part->get_vertex_buffer(), part_vertex_stride);
    current_gpu->set_indices(part->get_index_buffer());
    set_record_states(record);
    current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, 0, part->get_vertex_count(), 0,
                                        part->get_triangle_count());
    end_part_blend(record->blend_mode);
}

// The record must be for a static ring: its ring vertices pointer is taken to be a vertex buffer,
// whereas draw_part_ring takes the same pointer as an array in memory. Handing a record to the
// wrong function would misread it.
void draw_part_strip(const part_strip_record* record)
{
    effect_part_t* part = record->part;
    const uint32_t segments = part->get_segment_count();
    auto* buffer = static_cast<IDirect3DVertexBuffer9*>(part->get_ring_vertices());
    // A ring of no segments is a single pair: nothing to draw.
    if (segments == 0 || !buffer)
        return;
    begin_part_blend(record->blend_mode);
    current_gpu->set_stream_source(buffer, part_vertex_stride);
    set_record_states(record);
    current_gpu->draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2 * segments);
    end_part_blend(record->blend_mode);
}

void draw_part_ring(const part_strip_record* record)
{
    effect_part_t* part = record->part;
    const uint32_t segments = part->get_segment_count();
    const auto* source = static_cast<const effect_vertex*>(part->get_ring_vertices());
    if (segments == 0 || !source)
        return;
    // A ring larger than one lock of the shared buffer is drawn in pieces of
    // whole pairs, each starting at the pair where the one before ended, so
    // that the strips meet as one band. A lock that holds fewer than two
    // pairs holds no segment: nothing can be drawn.
    const uint32_t pairs = segments + 1;
    const uint32_t pairs_per_piece = std::min(pairs, ring_pairs_per_lock());
    if (pairs_per_piece < 2)
        return;
    bool drawing = false;
    for (uint32_t first_pair = 0; first_pair + 1 < pairs;) {
        const uint32_t piece_pairs = std::min(pairs_per_piece, pairs - first_pair);
        if (!draw_ring_piece(record, source + 2 * size_t(first_pair), piece_pairs, &drawing))
            break;
        first_pair += piece_pairs - 1;
    }
    if (drawing)
        end_part_blend(record->blend_mode);
}
