/*
 * Sizes picture batches, chooses texture addressing and preloads textures, from the settings and
 * the device.
 */
#include "render/picture_batching.h"

#include "base/settings.h"
#include "device/caps_summary.h"
#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "render/quad_index_buffer.h"

uint32_t quads_per_picture_batch(uint32_t vertex_bytes_per_quad)
{
    // Rounds down, so a batch holds whole quads only; vertex_bytes_per_quad must not be 0.
    uint64_t quads = dynamic_vertex_buffer_bytes_for(settings.max_batched_quad_count) / vertex_bytes_per_quad;
    if (quads > quad_index_buffer_quads())
        quads = quad_index_buffer_quads();
    return static_cast<uint32_t>(quads);
}

bool picture_textures_clamp()
{
    // Tested first because it is dereferenced next; without a device the answer is wrap.
    return current_gpu && current_gpu->get_adapter_caps()->texture_size_rule == texture_size_conditional_non_pow2 &&
           settings.enable_conditional_non_pow2 != 0;
}

void preload_picture_texture(IDirect3DTexture9* texture)
{
    if (settings.preload_gpu_resources_on_batching != 0 && texture)
        texture->PreLoad();
}
