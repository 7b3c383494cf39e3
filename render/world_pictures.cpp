#include "render/world_pictures.h"

#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "render/picture_batching.h"
#include "render/picture_geometry.h"
#include "render/picture_images.h"
#include "render/picture_states.h"
#include "render/quad_index_buffer.h"
#include "render/texture_addressing.h"
#include "render/world_transform.h"

namespace {

uint32_t world_picture_state_set = 0;

std::vector<world_quad> queue;

constexpr uint32_t vertex_bytes_per_quad = 4 * sizeof(world_picture_vertex);

// The alpha reference of cut-out drawing: half-covered texels of a render
// target are kept or dropped whole, without blending.
constexpr DWORD cut_out_alpha_ref = 0x80;

// Pictures taken from render targets by a record of image type 0 draw cut
// out.
bool draws_cut_out(const picture_primitive& record)
{
    // While render_target_sprite_media_type is 0 nothing draws cut out, even if get_media_type
    // also gives 0.
    return record.image_type == 0 && render_target_sprite_media_type != 0 &&
           get_media_type(record.handle) == render_target_sprite_media_type;
}

// Straight on the device: the layer's cache keeps the set's values, which
// are put back after the run.
void set_cut_out(bool on)
{
    IDirect3DDevice9* device = current_gpu->get_device();
    // The values for "off" must equal those of the registered state set. The layer's cache does
    // not see these calls, so any other value would stay on the device unnoticed.
    device->SetRenderState(D3DRS_ALPHAREF, on ? cut_out_alpha_ref : 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? FALSE : TRUE);
}

}  // namespace

bool prepare_world_pictures()
{
    if (!current_gpu || !take_quad_index_buffer())
        return false;
    const render_state_set states = world_picture_states(textures_clamp());
    world_picture_state_set = current_gpu->register_state_set(&states);
    return true;
}

bool build_world_quad(picture_primitive* item, uint32_t extra, world_quad* out)
{
    // Without waiting: a media still loading has been handed to the loader.
    picture_image image;
    if (!find_picture_image(item, false, &image))
        return false;
    place_world_quad(*item, extra, *image.sprite, *image.frame, out);
    out->cut_out = draws_cut_out(*item) ? 1 : 0;
    return true;
}

void submit_world_picture(const void* item, uint32_t extra)
{
    auto* record = static_cast<picture_primitive*>(const_cast<void*>(item));
    // Built in place at the end of the queue and popped again when the image is not ready, so a
    // dropped picture leaves no entry.
    queue.emplace_back();
    if (!build_world_quad(record, extra, &queue.back())) {
        queue.pop_back();
        return;
    }
    preload_picture_texture(queue.back().texture);
}

void flush_world_pictures()
{
    if (queue.empty())
        return;
    const uint32_t per_batch = quads_per_picture_batch(vertex_bytes_per_quad);
    for_each_batch(queue.size(), quad_index_buffer ? per_batch : 0, [&](size_t start, size_t count) {
        uint32_t first_vertex = 0;
        if (!bind_picture_batch<world_picture_vertex>(queue.data() + start, count, write_world_quad_vertices,
                                                      world_picture_state_set, world_picture_fvf, &first_vertex))
            return false;
        use_world_transform();
        for_each_run(
            start, start + count,
            [&](size_t a, size_t b) {
                return queue[a].texture == queue[b].texture && queue[a].cut_out == queue[b].cut_out;
            },
            [&](size_t first, size_t run) {
                const bool cut_out = queue[first].cut_out != 0;
                current_gpu->set_texture(queue[first].texture);
                if (cut_out)
                    set_cut_out(true);
                draw_picture_quads(first_vertex, first - start, run);
                if (cut_out)
                    set_cut_out(false);
            });
        return true;
    });
    queue.clear();
}

void release_world_pictures()
{
    release_quad_index_buffer();
    // The swap frees the queue's memory, which clear() would keep.
    std::vector<world_quad>().swap(queue);
}

void forget_world_picture_queue()
{
    queue.clear();
}
