/*
 * Turns records into squares at submission and draws them at the flush. Submitting finds the
 * record's image and places the square in the queue shared by these functions; flushing walks that
 * queue in order and empties it. Each draw writes four vertices, then sets every binding it needs
 * before drawing.
 */
#include "render/oriented_pictures.h"

#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "render/picture_batching.h"
#include "render/picture_geometry.h"
#include "render/picture_images.h"
#include "render/screen_pictures.h"

namespace {

std::vector<oriented_quad> queue;

}  // namespace

void draw_oriented_quad(const oriented_quad& quad)
{
    uint32_t first_vertex = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    auto* vertices = static_cast<oriented_picture_vertex*>(
        current_gpu->lock_dynamic_vertex_buffer(4, sizeof(oriented_picture_vertex), &first_vertex, &buffer));
    if (!vertices)
        return;
    write_oriented_quad_vertices(quad, vertices);
    current_gpu->unlock_dynamic_vertex_buffer();
    current_gpu->set_software_vertex_processing(false);
    current_gpu->set_stream_source(buffer, sizeof(oriented_picture_vertex));
    current_gpu->set_fvf(oriented_picture_fvf);
    current_gpu->set_texture(quad.texture);
    current_gpu->select_state_set(build_screen_picture_states());
    current_gpu->draw_primitive(D3DPT_TRIANGLESTRIP, first_vertex, 2);
}

bool prepare_oriented_pictures()
{
    build_screen_picture_states();
    return true;
}

bool build_oriented_quad(oriented_picture_primitive* item, oriented_quad* out)
{
    picture_image image;
    if (!find_picture_image(&item->head, false, &image))
        return false;
    place_oriented_quad(*item, *image.frame, out);
    return true;
}

void submit_oriented_picture(const void* item, uint32_t)
{
    // The record must really be writable: resolving its image stores the found handle in it.
    auto* record = static_cast<oriented_picture_primitive*>(const_cast<void*>(item));
    queue.emplace_back();
    // Built in place in the new last slot, so a failure must remove that slot or the flush would
    // draw an unset quad.
    if (!build_oriented_quad(record, &queue.back())) {
        queue.pop_back();
        return;
    }
    preload_picture_texture(queue.back().texture);
}

void flush_oriented_pictures()
{
    for (const oriented_quad& quad : queue)
        draw_oriented_quad(quad);
    queue.clear();
}

void forget_oriented_picture_queue()
{
    // Drops the queued quads undrawn, along with their texture pointers.
    queue.clear();
}
