#include "render/screen_pictures.h"

#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "render/picture_batching.h"
#include "render/picture_geometry.h"
#include "render/picture_images.h"
#include "render/picture_scale.h"
#include "render/picture_states.h"
#include "render/quad_index_buffer.h"

namespace {

constexpr uint32_t no_state_set = 0xFFFFFFFF;
uint32_t screen_picture_state_set = no_state_set;

std::vector<screen_quad> queue;

constexpr uint32_t vertex_bytes_per_quad = 4 * sizeof(screen_picture_vertex);

}  // namespace

uint32_t build_screen_picture_states()
{
    if (screen_picture_state_set == no_state_set && current_gpu) {
        const render_state_set states = screen_picture_states(picture_textures_clamp());
        screen_picture_state_set = current_gpu->register_state_set(&states);
    }
    return screen_picture_state_set;
}

void forget_screen_picture_states_and_queue()
{
    screen_picture_state_set = no_state_set;
    queue.clear();
}

bool prepare_screen_pictures()
{
    if (!current_gpu || !take_quad_index_buffer())
        return false;
    build_screen_picture_states();
    return true;
}

bool build_screen_quad(picture_primitive* item, uint32_t extra, screen_quad* out, float size_before_scale[2])
{
    // Screen pictures wait: the image is loaded now when it has to be.
    picture_image image;
    if (!find_picture_image(item, true, &image))
        return false;
    place_screen_quad(*item, extra, *image.sprite, *image.frame, picture_scale, out, size_before_scale);
    return true;
}

void submit_screen_picture(const void* item, uint32_t extra)
{
    // The host's record: its handle is cached back into it.
    auto* record = static_cast<picture_primitive*>(const_cast<void*>(item));
    float size_before_scale[2];
    queue.emplace_back();
    if (!build_screen_quad(record, extra, &queue.back(), size_before_scale)) {
        queue.pop_back();
        return;
    }
    preload_picture_texture(queue.back().texture);
    append_screen_tiles(queue, *record, size_before_scale, quads_per_picture_batch(vertex_bytes_per_quad));
}

void flush_screen_pictures()
{
    if (queue.empty())
        return;
    const uint32_t per_batch = quads_per_picture_batch(vertex_bytes_per_quad);
    for_each_batch(queue.size(), quad_index_buffer ? per_batch : 0, [&](size_t start, size_t count) {
        uint32_t first_vertex = 0;
        IDirect3DVertexBuffer9* buffer = nullptr;
        auto* vertices = static_cast<screen_picture_vertex*>(current_gpu->lock_dynamic_vertex_buffer(
            static_cast<uint32_t>(4 * count), sizeof(screen_picture_vertex), &first_vertex, &buffer));
        if (!vertices)
            return false;
        for (size_t i = 0; i < count; ++i)
            write_screen_quad_vertices(queue[start + i], vertices + 4 * i);
        current_gpu->unlock_dynamic_vertex_buffer();
        current_gpu->select_state_set(screen_picture_state_set);
        current_gpu->set_software_vertex_processing(false);
        current_gpu->set_stream_source(buffer, sizeof(screen_picture_vertex));
        current_gpu->set_indices(quad_index_buffer);
        current_gpu->set_fvf(screen_picture_fvf);
        // Quads keep their order, so pictures overlap as submitted.
        for_each_run(
            start, start + count, [&](size_t a, size_t b) { return queue[a].texture == queue[b].texture; },
            [&](size_t first, size_t run) {
                const auto f = static_cast<uint32_t>(first - start);
                const auto k = static_cast<uint32_t>(run);
                current_gpu->set_texture(queue[first].texture);
                current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, static_cast<int32_t>(first_vertex), 4 * f,
                                                    4 * k, 6 * f, 2 * k);
            });
        return true;
    });
    queue.clear();
}

void release_screen_pictures()
{
    release_quad_index_buffer();
    std::vector<screen_quad>().swap(queue);
}
