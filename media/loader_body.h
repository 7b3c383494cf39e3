// The loader thread's work, shared by the Win32 and the portable loader.
#pragma once

#include "media/loader.h"
#include "media/media_object.h"
#include "media/task_queue.h"

#include <atomic>
#include <new>

template <typename sync>
class queue_loader : public loader_t {
public:
    explicit queue_loader(uint32_t run_device_step) : run_device_step_(run_device_step != 0) {}

    bool queue_task(task_t* task) override
    {
        if (stopped_.load() || !task)
            return false;
        push(requests_, task, loader_push::request);
        return true;
    }

    bool pop_finished(task_t** out, uint32_t timeout_ms) override { return finished_.pop(out, timeout_ms); }

    bool runs_device_step() const override { return run_device_step_; }

    bool queues_valid() const { return requests_.valid() && finished_.valid(); }

protected:
    // A null task asks the thread to end. It is queued before the loader
    // counts as stopped: when the push throws, nothing has changed and a
    // later stop asks again. Marked stopped first, a failed push would leave
    // the next stop joining a thread that was never asked to end.
    void request_stop()
    {
        if (!stopped_.load()) {
            push(requests_, nullptr, loader_push::stop_request);
            stopped_.store(true);
        }
    }

    // The loader thread's procedure. An exception leaving a thread ends the
    // process, so nothing may leave this one.
    void run() noexcept
    {
        try {
            serve();
        } catch (...) {
            // Only a queue's own wait or lock is left to fail here. The
            // thread ends; stop still joins it.
        }
    }

private:
    void serve()
    {
        task_t* task = nullptr;
        while (requests_.pop(&task, wait_forever) && task) {
            // Every task is a media; a failing step unloads it and the
            // task still comes back.
            media_t* media = static_cast<media_t*>(task);
            run_media_step(media, [media] { media->read(); });
            run_media_step(media, [media] { media->parse(); });
            if (run_device_step_)
                run_media_step(media, [media] { media->create_device_objects(); });
            hand_back(task);
        }
    }

    // Whoever waits for a task waits until it comes back, so a hand-back
    // that finds no memory is tried again after a pause. It is given up only
    // once the loader is stopped: shut-down collects every queued task before
    // it stops the loader, so nobody waits for one then.
    void hand_back(task_t* task)
    {
        uint32_t pause_ms = 1;
        for (;;) {
            try {
                push(finished_, task, loader_push::hand_back);
                return;
            } catch (...) {
            }
            if (stopped_.load())
                return;
            sync::pause(pause_ms);
            pause_ms = pause_ms < 64 ? pause_ms * 2 : 100;
        }
    }

    static void push(task_queue<sync>& queue, task_t* task, loader_push where)
    {
        if (loader_push_seam)
            loader_push_seam(where);
        queue.push(task);
    }

    const bool run_device_step_;
    // Written by the main thread; the loader thread reads it to give up a
    // hand-back.
    std::atomic<bool> stopped_{false};
    task_queue<sync> requests_;
    task_queue<sync> finished_;
};

// A started loader of the given kind, or null when its thread would not start.
template <typename kind>
loader_t* start_loader(uint32_t run_device_step)
{
    auto* created = new (std::nothrow) kind(run_device_step);
    if (created && !created->start()) {
        delete created;
        created = nullptr;
    }
    return created;
}
