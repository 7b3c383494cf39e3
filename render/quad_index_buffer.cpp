/*
 * Builds and shares one index buffer that turns each run of four vertices into two triangles. The
 * first taker creates it, later takers add a Direct3D reference, and each of them must pair its
 * take with one release.
 */
#include "render/quad_index_buffer.h"

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"

IDirect3DIndexBuffer9* quad_index_buffer = nullptr;

uint32_t quad_index_buffer_quads()
{
    // Widened to 64 bits so that doubling cannot wrap before the cap; a negative setting becomes a
    // huge count and is capped too.
    const uint64_t wanted = uint64_t(static_cast<uint32_t>(settings.max_batched_quad_count)) * 2u;
    return wanted > max_indexed_quads ? max_indexed_quads : static_cast<uint32_t>(wanted);
}

bool create_quad_index_buffer(uint32_t quads, IDirect3DIndexBuffer9** out)
{
    if (!current_gpu || quads == 0 || quads > max_indexed_quads)
        return false;
    const D3DPOOL pool = current_gpu->get_creation_settings()->vertex_processing_mode == 0 ? D3DPOOL_SYSTEMMEM
                                                                                            : D3DPOOL_MANAGED;
    // Each quad takes six 2-byte indices, hence 12 bytes.
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (!current_gpu->create_index_buffer(quads * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &buffer))
        return false;
    void* memory = nullptr;
    if (FAILED(buffer->Lock(0, 0, &memory, 0)) || !memory) {
        buffer->Release();
        return false;
    }
    auto* indices = static_cast<uint16_t*>(memory);
    for (uint32_t q = 0; q < quads; ++q) {
        // Quad 1 starts at vertex 4 and gets indices 4, 5, 6 and 6, 5, 7: two triangles sharing
        // the edge 5-6.
        const uint16_t first = static_cast<uint16_t>(4 * q);
        uint16_t* quad = indices + 6 * q;
        quad[0] = first;
        quad[1] = static_cast<uint16_t>(first + 1);
        quad[2] = static_cast<uint16_t>(first + 2);
        quad[3] = static_cast<uint16_t>(first + 2);
        quad[4] = static_cast<uint16_t>(first + 1);
        quad[5] = static_cast<uint16_t>(first + 3);
    }
    buffer->Unlock();
    *out = buffer;
    return true;
}

bool take_quad_index_buffer()
{
    if (quad_index_buffer) {
        quad_index_buffer->AddRef();
        return true;
    }
    // A failed creation leaves the pointer null, so the next taker tries again.
    return create_quad_index_buffer(quad_index_buffer_quads(), &quad_index_buffer);
}

void release_quad_index_buffer()
{
    // Release returns the references left; the pointer is cleared only at 0, while other holders
    // still draw with it.
    if (quad_index_buffer && quad_index_buffer->Release() == 0)
        quad_index_buffer = nullptr;
}
