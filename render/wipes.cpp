#include "render/wipes.h"

#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "render/picture_batching.h"
#include "render/picture_geometry.h"
#include "render/picture_states.h"
#include "render/texture_addressing.h"

namespace {

uint32_t wipe_state_set = 0;

// Entries are kept with their point arrays from frame to frame; only the
// first `used` hold this frame's wipes.
std::vector<wipe_polygon> polygons;
size_t used = 0;

void draw_wipe_polygon(const wipe_polygon& polygon)
{
    const auto n = static_cast<uint32_t>(polygon.points.size());
    uint32_t first_vertex = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    auto* vertices = static_cast<wipe_vertex*>(
        current_gpu->lock_dynamic_vertex_buffer(n, sizeof(wipe_vertex), &first_vertex, &buffer));
    if (!vertices)
        return;
    for (uint32_t i = 0; i < n; ++i)
        vertices[i] = {polygon.points[i].x, polygon.points[i].y, 0.0f, 1.0f};
    current_gpu->unlock_dynamic_vertex_buffer();
    current_gpu->set_stream_source(buffer, sizeof(wipe_vertex));
    current_gpu->set_texture_factor(polygon.colour);
    // A fan of n points has n - 2 triangles, so 6 points give 4. This relies on build_wipe_polygon
    // accepting only polygons of three points or more.
    current_gpu->draw_primitive(D3DPT_TRIANGLEFAN, first_vertex, n - 2);
}

}  // namespace

bool prepare_wipes()
{
    if (!current_gpu)
        return false;
    const render_state_set states = wipe_states(textures_clamp());
    wipe_state_set = current_gpu->register_state_set(&states);
    return true;
}

void submit_wipe(const void* item, uint32_t)
{
    if (used == polygons.size())
        polygons.emplace_back();
    // A refused wipe leaves the count alone, so the next submission builds into the same slot.
    if (build_wipe_polygon(*static_cast<const wipe_primitive*>(item), &polygons[used]))
        ++used;
}

void flush_wipes()
{
    if (used == 0)
        return;
    current_gpu->set_software_vertex_processing(false);
    current_gpu->set_fvf(wipe_fvf);
    current_gpu->select_state_set(wipe_state_set);
    for (size_t i = 0; i < used; ++i)
        draw_wipe_polygon(polygons[i]);
    used = 0;
}

void forget_wipe_queue()
{
    used = 0;
}
