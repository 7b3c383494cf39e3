// A first-in first-out queue of tasks between two threads, whose "not
// empty" signal can be waited on with a time-out. The locking primitives
// come from a sync policy, so that the same logic runs on Win32 critical
// sections and events and on the standard library's primitives.
#pragma once

#include <cstdint>
#include <deque>

class task_t;

template <typename sync>
class task_queue {
public:
    void push(task_t* task)
    {
        typename sync::guard hold(sync_);
        tasks_.push_back(task);
        sync_.signal();
    }

    // Waits up to timeout_ms (0: not at all) for a task.
    bool pop(task_t** out, uint32_t timeout_ms)
    {
        if (!sync_.wait(timeout_ms))
            return false;
        typename sync::guard hold(sync_);
        if (tasks_.empty()) {
            sync_.reset();
            return false;
        }
        *out = tasks_.front();
        tasks_.pop_front();
        if (tasks_.empty())
            sync_.reset();
        return true;
    }

    bool valid() const { return sync_.valid(); }

private:
    sync sync_;
    std::deque<task_t*> tasks_;
};
