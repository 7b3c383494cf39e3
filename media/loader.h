// The background loader: one worker thread that runs the first steps of
// media handed to it, in request order, and hands them back.
#pragma once

#include <cstdint>

class task_t;

constexpr uint32_t wait_forever = 0xFFFFFFFFu;

class loader_t {
public:
    // False when the loader has been stopped; the task is then not taken.
    virtual bool queue_task(task_t* task) = 0;
    // Takes the oldest finished task; false when none came within the time.
    virtual bool pop_finished(task_t** out, uint32_t timeout_ms) = 0;
    // Lets the thread finish what was queued and end; joins it. Throws,
    // leaving the loader as it was, when the stop request cannot be queued.
    virtual void stop() = 0;
    // Whether the loader thread runs create_device_objects itself.
    virtual bool runs_device_step() const = 0;
    virtual ~loader_t() = default;
};

// The one loader; null when background loading is off or its thread could
// not be started (loading is then synchronous).
extern loader_t* loader;

// Starts a loader thread; null when the thread cannot be started.
loader_t* create_loader(uint32_t run_device_step);

// Stops the loader, waits for its thread and deletes it. When the stop
// request cannot be queued the exception goes to the caller and the loader
// stays, still running, for a later call to stop.
void destroy_loader();

// The loader's pushes onto its queues; each may need memory.
enum class loader_push { request, stop_request, hand_back };

// For tests: when set, runs before each such push and may throw
// (std::bad_alloc) to stand for a push that finds no memory. Set it only
// while no loader thread runs.
extern void (*loader_push_seam)(loader_push where);
