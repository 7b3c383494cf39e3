/*
 * Sizes picture batches, uploads textures early on request, and binds and draws quads of four
 * vertices and two triangles. bind_picture_vertices has to precede draw_picture_quads, which sets
 * no buffers itself.
 */
#include "render/picture_batching.h"

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "render/quad_index_buffer.h"

uint32_t quads_per_picture_batch(uint32_t vertex_bytes_per_quad)
{
    // The division drops a partial quad; the divisor must not be zero, and is 112 for four 28-byte
    // vertices.
    uint64_t quads = dynamic_vertex_buffer_bytes_for(settings.max_batched_quad_count) / vertex_bytes_per_quad;
    if (quads > quad_index_buffer_quads())
        quads = quad_index_buffer_quads();
    return static_cast<uint32_t>(quads);
}

void preload_picture_texture(IDirect3DTexture9* texture)
{
    if (settings.preload_gpu_resources_on_batching != 0 && texture)
        texture->PreLoad();
}

void bind_picture_vertices(IDirect3DVertexBuffer9* buffer, uint32_t stride, uint32_t state_set, DWORD fvf)
{
    current_gpu->select_state_set(state_set);
    current_gpu->set_software_vertex_processing(false);
    current_gpu->set_stream_source(buffer, stride);
    current_gpu->set_indices(quad_index_buffer);
    current_gpu->set_fvf(fvf);
}

void draw_picture_quads(uint32_t first_vertex, size_t first, size_t count)
{
    const auto f = static_cast<uint32_t>(first);
    const auto k = static_cast<uint32_t>(count);
    // With first 2 and count 3, this draws 12 vertices from vertex 8 past first_vertex, starting
    // at index 12, as 6 triangles.
    current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, static_cast<int32_t>(first_vertex), 4 * f, 4 * k, 6 * f,
                                        2 * k);
}
