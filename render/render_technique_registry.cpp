/*
 * Keeps the table of techniques and routes each item to the one its id names. Switching techniques
 * flushes the old queue first, and flushing the whole queue returns to id 0.
 */
#include "render/render_technique_registry.h"

std::vector<render_technique> render_techniques;
uint32_t current_render_technique = 0;
uint32_t render_submission_call = 0;
uint32_t render_submissions_held::depth = 0;

void ignore_item(const void*, uint32_t) {}

uint32_t register_render_technique(technique_prepare_function prepare, technique_submit_function submit,
                                   technique_function flush, technique_function release)
{
    if (!prepare())
        return 0;
    render_techniques.push_back(render_technique{submit, flush, release});
    return static_cast<uint32_t>(render_techniques.size() - 1);
}

void submit_to_render_technique(uint32_t id, const void* item, uint32_t extra)
{
    if (id >= render_techniques.size() || render_submissions_held::active())
        return;
    // The flush comes before the id changes because a flush may itself submit items and move the
    // current id, as text does for its icons. Going from 1 to 2 flushes 1, sets 2, then submits.
    if (id != current_render_technique) {
        if (current_render_technique < render_techniques.size())
            render_techniques[current_render_technique].flush();
        current_render_technique = id;
    }
    render_techniques[id].submit(item, extra);
}

void flush_render_queue()
{
    if (render_submissions_held::active())
        return;
    if (current_render_technique != 0 && current_render_technique < render_techniques.size())
        render_techniques[current_render_technique].flush();
    current_render_technique = 0;
}

void release_render_techniques()
{
    for (size_t id = 0; id < render_techniques.size(); ++id)
        render_techniques[id].release();
    // The swap also frees the storage, and the next registration starts again at id 0.
    std::vector<render_technique>().swap(render_techniques);
    current_render_technique = 0;
}
