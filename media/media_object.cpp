/*
 * Takes a media from idle to ready, either at once on the calling thread or by way of the loader.
 * ensure_ready acts on the state: an idle media is queued or loaded on the spot, a queued one is
 * first collected, and a loaded one gets its remaining steps here. A step that throws unloads the
 * content, yet the media still becomes ready.
 */
#include "media/media_object.h"

#include <new>

#include "media/loader.h"
#include "media/media_table.h"

void do_nothing() {}

bool return_true()
{
    return true;
}

media_t* create_dummy_media(const char*, uintptr_t)
{
    return new dummy_media_t;
}

void media_t::submit()
{
    // Without a loader the caller loads at once instead (see ensure_ready).
    if (loader && loader->queue_task(this))
        state = task_state_queued;
}

bool media_t::collect_finished(bool wait)
{
    return collect_finished_tasks(this, wait);
}

void media_t::load_now()
{
    run_media_step(this, [this] { read(); });
    run_media_step(this, [this] { parse(); });
    run_media_step(this, [this] { create_device_objects(); });
    run_media_step(this, [this] { finish(); });
    state = task_state_ready;
}

bool media_t::ensure_ready(bool wait, void** out)
{
    switch (state) {
    case task_state_idle:
        if (loader && !wait) {
            submit();
            // When the loader refuses the task the state is still idle, and the load happens here
            // instead.
            if (state == task_state_queued)
                return false;
        }
        load_now();
        *out = get_interface();
        return true;
    case task_state_queued:
        if (!collect_finished(wait))
            return false;
        [[fallthrough]];
    case task_state_loaded:
        // The loader says for itself whether it made the device objects.
        if (!loader || !loader->runs_device_step())
            run_media_step(this, [this] { create_device_objects(); });
        run_media_step(this, [this] { finish(); });
        state = task_state_ready;
        *out = get_interface();
        return true;
    case task_state_ready:
        *out = get_interface();
        return true;
    default:
        return false;
    }
}
