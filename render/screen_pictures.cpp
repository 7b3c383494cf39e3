#include "render/screen_pictures.h"

#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "render/picture_batching.h"
#include "render/picture_geometry.h"
#include "render/picture_images.h"
#include "render/picture_scale.h"
#include "render/picture_states.h"
#include "render/quad_index_buffer.h"
#include "render/render_technique_registry.h"
#include "render/texture_addressing.h"

namespace {

constexpr uint32_t no_state_set = 0xFFFFFFFF;
uint32_t screen_picture_state_set = no_state_set;

std::vector<screen_quad> queue;

constexpr uint32_t vertex_bytes_per_quad = 4 * sizeof(screen_picture_vertex);

// The image the previous picture of the current host call showed. Pictures
// in a row mostly show the same frame, and between two pictures of one call
// nothing else touches the media: acquiring it again would stamp the same
// time, move nothing in the use order and give the same frame back.
struct previous_image {
    bool valid;
    uint32_t call;
    media_handle handle;
    int32_t frame;
    picture_image image;
};
previous_image previous = {};

bool find_screen_picture_image(picture_primitive* item, picture_image* out)
{
    // Screen pictures wait: the image is loaded now when it has to be.
    if (!resolve_picture_image(item))
        return false;
    if (previous.valid && previous.call == render_submission_call && previous.handle == item->handle &&
        previous.frame == item->frame) {
        *out = previous.image;
        return true;
    }
    // Any other look-up moves its own media in the use order, so what was
    // remembered holds no longer.
    previous.valid = false;
    if (!look_up_picture_frame(item, true, out))
        return false;
    previous = previous_image{true, render_submission_call, item->handle, item->frame, *out};
    return true;
}

}  // namespace

uint32_t build_screen_picture_states()
{
    if (screen_picture_state_set == no_state_set && current_gpu) {
        const render_state_set states = screen_picture_states(textures_clamp());
        screen_picture_state_set = current_gpu->register_state_set(&states);
    }
    return screen_picture_state_set;
}

void forget_screen_picture_states_and_queue()
{
    screen_picture_state_set = no_state_set;
    previous.valid = false;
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
    picture_image image;
    if (!find_screen_picture_image(item, &image))
        return false;
    place_screen_quad(*item, extra, *image.sprite, *image.frame, picture_scale, out, size_before_scale);
    return true;
}

void submit_screen_picture(const void* item, uint32_t extra)
{
    // The host's record: its handle is cached back into it.
    auto* record = static_cast<picture_primitive*>(const_cast<void*>(item));
    float size_before_scale[2];
    screen_quad quad;
    if (!build_screen_quad(record, extra, &quad, size_before_scale))
        return;
    queue.push_back(quad);
    preload_picture_texture(quad.texture);
    // Most pictures do not tile: the batch size, read from the settings, is
    // worked out only for those that do.
    if ((record->flags & (picture_tile_across | picture_tile_down)) != 0)
        append_screen_tiles(queue, *record, size_before_scale, quads_per_picture_batch(vertex_bytes_per_quad));
}

void flush_screen_pictures()
{
    if (queue.empty())
        return;
    const uint32_t per_batch = quads_per_picture_batch(vertex_bytes_per_quad);
    for_each_batch(queue.size(), quad_index_buffer ? per_batch : 0, [&](size_t start, size_t count) {
        uint32_t first_vertex = 0;
        if (!bind_picture_batch<screen_picture_vertex>(queue.data() + start, count, write_screen_quad_vertices,
                                                       screen_picture_state_set, screen_picture_fvf, &first_vertex))
            return false;
        // Quads keep their order, so pictures overlap as submitted.
        for_each_run(
            start, start + count, [&](size_t a, size_t b) { return queue[a].texture == queue[b].texture; },
            [&](size_t first, size_t run) {
                current_gpu->set_texture(queue[first].texture);
                draw_picture_quads(first_vertex, first - start, run);
            });
        return true;
    });
    queue.clear();
    previous.valid = false;
}

void release_screen_pictures()
{
    release_quad_index_buffer();
    std::vector<screen_quad>().swap(queue);
    previous.valid = false;
}
