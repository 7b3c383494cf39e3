// What the picture techniques share: how many quads one lock of the shared
// vertex buffer draws, the optional early upload of a queued texture, and
// the writing, binding and drawing of a batch of quads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "platform/d3d9_base.h"

// Quads of that many vertex bytes that fit the shared dynamic vertex buffer
// and the quad index buffer at once: a longer queue is drawn in batches of
// this size, never dropped. Tiling gives one item at most this many quads.
uint32_t quads_per_picture_batch(uint32_t vertex_bytes_per_quad);

// With preload_gpu_resources_on_batching, a managed texture goes to video
// memory as it is queued rather than at its draw.
void preload_picture_texture(IDirect3DTexture9* texture);

// Binds a written batch: the vertices in buffer with the quad index buffer,
// under the state set and the vertex format.
void bind_picture_vertices(IDirect3DVertexBuffer9* buffer, uint32_t stride, uint32_t state_set, DWORD fvf);

// Writes count quads into the shared dynamic vertex buffer, four vertices
// each through write(quad, vertices), and binds them; *first_vertex is where
// the batch begins. False when the buffer does not lock.
template <typename vertex, typename quad, typename write_function>
bool bind_picture_batch(const quad* quads, size_t count, write_function write, uint32_t state_set, DWORD fvf,
                        uint32_t* first_vertex)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    auto* vertices = static_cast<vertex*>(current_gpu->lock_dynamic_vertex_buffer(
        static_cast<uint32_t>(4 * count), sizeof(vertex), first_vertex, &buffer));
    if (!vertices)
        return false;
    for (size_t i = 0; i < count; ++i)
        write(quads[i], vertices + 4 * i);
    current_gpu->unlock_dynamic_vertex_buffer();
    bind_picture_vertices(buffer, sizeof(vertex), state_set, fvf);
    return true;
}

// Draws count quads of the bound batch from its quad first on.
void draw_picture_quads(uint32_t first_vertex, size_t first, size_t count);
