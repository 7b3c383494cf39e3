// Media and a loader for tests: a media that records which steps ran on
// which thread and can be held inside a step, and a loader that completes
// tasks only when the test says so.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "media/loader.h"
#include "media/media_object.h"

// Opened by the test to release a step that waits on it.
class latch {
public:
    void open()
    {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // Every wait in a test is bounded.
    bool wait(std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, limit, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

class recording_media final : public media_t {
public:
    std::atomic<int> reads{0}, parses{0}, creates{0}, finishes{0}, unloads{0}, device_losses{0};
    std::thread::id read_thread, create_thread;
    latch* hold_read = nullptr;
    latch* entered_read = nullptr;
    bool throw_in_parse = false;
    bool content = false;
    std::vector<int>* order = nullptr;  // ids appended by read, in the loader's order
    int id = 0;

    void read() override
    {
        read_thread = std::this_thread::get_id();
        if (entered_read)
            entered_read->open();
        if (hold_read) {
            EXPECT_TRUE(hold_read->wait()) << "a step was never released";
        }
        if (order)
            order->push_back(id);
        ++reads;
    }
    void parse() override
    {
        ++parses;
        if (throw_in_parse)
            throw std::bad_alloc();
        content = true;
    }
    void create_device_objects() override
    {
        create_thread = std::this_thread::get_id();
        ++creates;
    }
    void finish() override { ++finishes; }
    void unload() override
    {
        ++unloads;
        content = false;
    }
    void destroy() override { delete this; }
    void* get_interface() override { return content ? this : nullptr; }
    void on_device_lost() override { ++device_losses; }
};

// Runs tasks on demand, on the test's thread.
class manual_loader final : public loader_t {
public:
    std::deque<task_t*> requests;
    std::deque<task_t*> finished;
    bool device_step = false;
    bool stopped = false;

    bool queue_task(task_t* task) override
    {
        if (stopped)
            return false;
        requests.push_back(task);
        return true;
    }
    bool pop_finished(task_t** out, uint32_t timeout_ms) override
    {
        if (finished.empty()) {
            if (timeout_ms != 0)
                ADD_FAILURE() << "a wait on a finished queue that nothing will ever fill";
            return false;
        }
        *out = finished.front();
        finished.pop_front();
        return true;
    }
    void stop() override { stopped = true; }
    bool runs_device_step() const override { return device_step; }

    // The loader thread's part for the oldest request.
    void complete_next()
    {
        ASSERT_FALSE(requests.empty());
        task_t* task = requests.front();
        requests.pop_front();
        task->read();
        task->parse();
        if (device_step)
            task->create_device_objects();
        finished.push_back(task);
    }
};
