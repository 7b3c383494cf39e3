/*
 * Queues boxes and lines, on screen and in the world, as small records and draws them untextured
 * and alpha-blended from the shared dynamic vertex buffer. A submit function adds one host record
 * to its queue; a flush template later writes the queue out as vertices, one batch per lock, and
 * empties it. The matching prepare function must have succeeded before a flush, since it registers
 * the state set the flush selects and, for boxes, obtains the quad index buffer. The queues and
 * the two state-set ids are shared by these functions and are reset together when the device goes.
 */
#include "render/colour_techniques.h"

#include <algorithm>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "render/colour_geometry.h"
#include "render/quad_index_buffer.h"
#include "render/texture_addressing.h"
#include "render/world_transform.h"

namespace {

// The prepare functions register a set only while its id still has this value.
constexpr uint32_t no_state_set = 0xFFFFFFFF;
uint32_t colour_state_set = no_state_set;
uint32_t line_state_set = no_state_set;

std::vector<screen_box> screen_boxes;
std::vector<world_box> world_boxes;
std::vector<screen_line> screen_lines;
std::vector<world_line> world_lines;

// SELECTARG2 with D3DTA_DIFFUSE as the second argument takes colour and alpha from the vertex and
// ignores the texture. Source alpha then weighs the result against the target: alpha 51 gives one
// fifth box colour and four fifths background. The clamp setting is read only when a set is
// registered, so a later change has no effect until the ids are forgotten.
render_state_set colour_states()
{
    const uint32_t address = textures_clamp() ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    return render_state_set{
        0, D3DCULL_NONE, 0, 0, D3DCMP_GREATER, 0, D3DCMP_LESSEQUAL, 1, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA,
        D3DBLEND_INVSRCALPHA,
        D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
        address, address, D3DTEXF_POINT, D3DTEXF_POINT,
    };
}

// Items per lock of the shared vertex buffer (and, for boxes, per pass
// over the quad index buffer). A longer queue is drawn in several batches
// rather than dropped.
uint32_t items_per_batch(uint32_t vertex_bytes_per_item, bool indexed)
{
    // A screen box takes 4 x 20 = 80 bytes, so a buffer of 8000 bytes would hold 100 of them. A
    // buffer smaller than one item gives 0, and the flush loops then draw nothing.
    uint64_t items = dynamic_vertex_buffer_bytes_for(settings.max_batched_quad_count) / vertex_bytes_per_item;
    if (indexed && items > quad_index_buffer_quads())
        items = quad_index_buffer_quads();
    return items > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(items);
}

// Draws the queue in slices: at 100 per batch, 250 boxes go out as 100, 100 and 50. The per_batch
// test matters because a batch of 0 would never advance start. When a lock fails, the boxes not
// yet drawn are dropped, since the queue is emptied at the end either way.
template <typename record, typename vertex>
void flush_boxes(std::vector<record>& queue, uint32_t fvf, bool world)
{
    const uint32_t per_batch = items_per_batch(4 * sizeof(vertex), true);
    for (size_t start = 0; start < queue.size() && per_batch > 0 && quad_index_buffer;) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(per_batch, queue.size() - start));
        uint32_t first_vertex = 0;
        IDirect3DVertexBuffer9* buffer = nullptr;
        auto* vertices =
            static_cast<vertex*>(current_gpu->lock_dynamic_vertex_buffer(4 * count, sizeof(vertex), &first_vertex,
                                                                         &buffer));
        if (!vertices)
            break;
        for (uint32_t i = 0; i < count; ++i)
            write_box_vertices(queue[start + i], vertices + 4 * i);
        // The lock must end before the draw below reads these vertices.
        current_gpu->unlock_dynamic_vertex_buffer();
        current_gpu->set_software_vertex_processing(false);
        current_gpu->set_stream_source(buffer, sizeof(vertex));
        current_gpu->set_indices(quad_index_buffer);
        current_gpu->set_fvf(fvf);
        if (world)
            use_world_transform();
        current_gpu->select_state_set(colour_state_set);
        // The indices count from vertex 0, so first_vertex is passed as the base vertex that
        // shifts them to this batch's place in the shared buffer. Each box is two triangles.
        current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, static_cast<INT>(first_vertex), 0, 4 * count, 0,
                                            2 * count);
        start += count;
    }
    queue.clear();
}

// Works as flush_boxes does, but without indices: a line is two vertices of its own, and
// first_vertex is directly the vertex the draw starts at.
template <typename record, typename vertex>
void flush_lines(std::vector<record>& queue, uint32_t fvf, bool world)
{
    const uint32_t per_batch = items_per_batch(2 * sizeof(vertex), false);
    for (size_t start = 0; start < queue.size() && per_batch > 0;) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(per_batch, queue.size() - start));
        uint32_t first_vertex = 0;
        IDirect3DVertexBuffer9* buffer = nullptr;
        auto* vertices =
            static_cast<vertex*>(current_gpu->lock_dynamic_vertex_buffer(2 * count, sizeof(vertex), &first_vertex,
                                                                         &buffer));
        if (!vertices)
            break;
        for (uint32_t i = 0; i < count; ++i)
            write_line_vertices(queue[start + i], vertices + 2 * i);
        current_gpu->unlock_dynamic_vertex_buffer();
        current_gpu->set_software_vertex_processing(false);
        current_gpu->set_stream_source(buffer, sizeof(vertex));
        current_gpu->set_fvf(fvf);
        if (world)
            use_world_transform();
        current_gpu->select_state_set(line_state_set);
        current_gpu->draw_primitive(D3DPT_LINELIST, first_vertex, count);
        start += count;
    }
    queue.clear();
}

}  // namespace

bool prepare_boxes()
{
    if (!current_gpu || !take_quad_index_buffer())
        return false;
    if (colour_state_set == no_state_set) {
        const render_state_set states = colour_states();
        colour_state_set = current_gpu->register_state_set(&states);
    }
    return true;
}

bool prepare_lines()
{
    if (!current_gpu)
        return false;
    if (line_state_set == no_state_set) {
        const render_state_set states = colour_states();
        line_state_set = current_gpu->register_state_set(&states);
    }
    return true;
}

// With the ids back at no_state_set, the next prepare call registers the sets again on the new
// device.
void forget_colour_state_sets_and_queues()
{
    colour_state_set = no_state_set;
    line_state_set = no_state_set;
    screen_boxes.clear();
    world_boxes.clear();
    screen_lines.clear();
    world_lines.clear();
}

void submit_screen_box(const void* item, uint32_t)
{
    screen_boxes.push_back(make_screen_box(*static_cast<const box_primitive*>(item)));
}

void submit_world_box(const void* item, uint32_t)
{
    world_boxes.push_back(make_world_box(*static_cast<const box_primitive*>(item)));
}

void submit_screen_line(const void* item, uint32_t)
{
    screen_lines.push_back(make_screen_line(*static_cast<const line_primitive*>(item)));
}

// A world_line is the host's own record type, so it is queued as it is, without conversion.
void submit_world_line(const void* item, uint32_t)
{
    world_lines.push_back(*static_cast<const line_primitive*>(item));
}

void flush_screen_boxes()
{
    flush_boxes<screen_box, screen_colour_vertex>(screen_boxes, screen_colour_fvf, false);
}

void flush_world_boxes()
{
    flush_boxes<world_box, world_colour_vertex>(world_boxes, world_colour_fvf, true);
}

void flush_screen_lines()
{
    flush_lines<screen_line, screen_colour_vertex>(screen_lines, screen_colour_fvf, false);
}

void flush_world_lines()
{
    flush_lines<world_line, world_colour_vertex>(world_lines, world_colour_fvf, true);
}
