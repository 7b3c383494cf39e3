// The loader thread's work, shared by the Win32 and the portable loader.
#pragma once

#include "media/loader.h"
#include "media/media_object.h"
#include "media/task_queue.h"

#include <new>

template <typename sync>
class queue_loader : public loader_t {
public:
    explicit queue_loader(uint32_t run_device_step) : run_device_step_(run_device_step != 0) {}

    bool queue_task(task_t* task) override
    {
        if (stopped_ || !task)
            return false;
        requests_.push(task);
        return true;
    }

    bool pop_finished(task_t** out, uint32_t timeout_ms) override { return finished_.pop(out, timeout_ms); }

    bool runs_device_step() const override { return run_device_step_; }

    bool queues_valid() const { return requests_.valid() && finished_.valid(); }

protected:
    // A null task asks the thread to end.
    void request_stop()
    {
        if (!stopped_) {
            stopped_ = true;
            requests_.push(nullptr);
        }
    }

    void run()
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
            finished_.push(task);
        }
    }

private:
    const bool run_device_step_;
    bool stopped_ = false;  // main thread only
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
