// The real loader thread: request order, threads of each step, time-outs,
// stop, and pushes that find no memory. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "media/loader.h"
#include "tests/support/test_media.h"

namespace {

// Holds the loader and the media of one test. The media must outlive the loader thread's work on
// them, so they are destroyed only after the loader has stopped.
class loader_thread : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Null when creation failed or when a test gave up on a stuck loader.
        if (worker) {
            worker->stop();
            delete worker;
        }
        for (recording_media* m : made)
            m->destroy();
    }

    // All media write to the same order vector, which gives one sequence across them. The pointer
    // kept in made is what TearDown destroys, so a media is cleaned up even if the loader refuses
    // it.
    recording_media* make(int id)
    {
        auto* m = new recording_media;
        m->id = id;
        m->order = &order;
        made.push_back(m);
        return m;
    }

    // Null means that nothing finished in time. A time-out of 0 only looks, without waiting.
    task_t* pop(uint32_t timeout_ms = 10000)
    {
        task_t* task = nullptr;
        return worker->pop_finished(&task, timeout_ms) ? task : nullptr;
    }

    loader_t* worker = nullptr;
    std::vector<recording_media*> made;
    std::vector<int> order;
};

TEST_F(loader_thread, tasks_run_in_request_order_on_the_loader_thread)
{
    worker = create_loader(1);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->runs_device_step());
    latch hold;
    recording_media* first = make(1);
    // Holding the first read keeps the loader thread busy, so the other two requests must wait
    // behind it and nothing can finish early.
    first->hold_read = &hold;
    ASSERT_TRUE(worker->queue_task(first));
    ASSERT_TRUE(worker->queue_task(make(2)));
    ASSERT_TRUE(worker->queue_task(make(3)));
    // A marker that is not null, to show that a failed pop leaves the output alone.
    task_t* none = reinterpret_cast<task_t*>(0x1);
    EXPECT_FALSE(worker->pop_finished(&none, 0)) << "nothing finished while the first task is held";
    EXPECT_EQ(none, reinterpret_cast<task_t*>(0x1));
    hold.open();
    EXPECT_EQ(pop(), made[0]);
    EXPECT_EQ(pop(), made[1]);
    EXPECT_EQ(pop(), made[2]);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (recording_media* m : made) {
        // This is the test's own thread, so a different id means the read did not run in the
        // caller.
        EXPECT_NE(m->read_thread, std::this_thread::get_id());
        EXPECT_EQ(m->create_thread, m->read_thread) << "device objects made on the loader thread";
        EXPECT_EQ(m->parses, 1);
    }
}

TEST_F(loader_thread, without_the_device_step_the_loader_leaves_creation_alone)
{
    worker = create_loader(0);
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(worker->runs_device_step());
    ASSERT_TRUE(worker->queue_task(make(1)));
    ASSERT_EQ(pop(), made[0]);
    // The task comes back as finished all the same; making the device objects is left to whoever
    // collects it.
    EXPECT_EQ(made[0]->creates, 0);
}

TEST_F(loader_thread, a_throwing_step_becomes_a_failed_load)
{
    worker = create_loader(1);
    ASSERT_NE(worker, nullptr);
    recording_media* bad = make(1);
    bad->throw_in_parse = true;
    ASSERT_TRUE(worker->queue_task(bad));
    ASSERT_TRUE(worker->queue_task(make(2)));
    // A failed task comes back through the same queue as a good one. The missing interface is what
    // tells them apart.
    EXPECT_EQ(pop(), made[0]);
    EXPECT_EQ(pop(), made[1]) << "the loader goes on after a failed task";
    EXPECT_GE(bad->unloads, 1);
    EXPECT_EQ(bad->get_interface(), nullptr);
}

TEST_F(loader_thread, stop_finishes_what_was_queued_and_refuses_more)
{
    worker = create_loader(0);
    ASSERT_NE(worker, nullptr);
    latch hold;
    latch entered;
    recording_media* slow = make(1);
    slow->hold_read = &hold;
    slow->entered_read = &entered;
    ASSERT_TRUE(worker->queue_task(slow));
    ASSERT_TRUE(worker->queue_task(make(2)));
    // Makes sure the first read has begun, so that stop meets one task in progress and one still
    // queued.
    ASSERT_TRUE(entered.wait());
    // stop blocks this thread until the held read ends, so the latch must be opened from another
    // one. The delay gives stop time to begin waiting first.
    std::thread release([&hold] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold.open();
    });
    worker->stop();  // joins: returns once both tasks are done
    release.join();
    EXPECT_EQ(made[1]->reads, 1);
    EXPECT_FALSE(worker->queue_task(make(3))) << "a task after stop is refused";
    EXPECT_EQ(made[2]->reads, 0);
    // Finished tasks can still be collected after the thread has ended.
    EXPECT_EQ(pop(0), made[0]);
    EXPECT_EQ(pop(0), made[1]);
    EXPECT_EQ(pop(0), nullptr);
}

// Pushes that throw as a push without memory would: a count of the next
// ones to fail for each kind of push, -1 for all of them.
std::atomic<int> failing_stop_requests{0};
std::atomic<int> failing_hand_backs{0};
std::atomic<int> failed_pushes{0};

// Throws while the budget for this kind of push is not 0 and returns otherwise. Kinds without a
// budget of their own use never, which stays 0, so queueing a task goes through.
void push_without_memory(loader_push where)
{
    static std::atomic<int> never{0};
    std::atomic<int>& budget = where == loader_push::hand_back      ? failing_hand_backs
                               : where == loader_push::stop_request ? failing_stop_requests
                                                                    : never;
    int left = budget.load();
    while (left != 0) {
        // A negative budget throws without being counted down. Otherwise a failed exchange reloads
        // left and the loop tests it again, so a budget of 3 gives exactly three throws even with
        // several threads pushing.
        if (left < 0 || budget.compare_exchange_weak(left, left - 1)) {
            ++failed_pushes;
            throw std::bad_alloc();
        }
    }
}

// An exception escaping the loader thread would end this test program, and a
// stop that never returns is reported after a time instead of hanging it.
class loader_without_memory : public loader_thread {
protected:
    void SetUp() override
    {
        // Counters and seam are set before the loader is created, so its thread finds them in
        // place from the start.
        failing_stop_requests = failing_hand_backs = failed_pushes = 0;
        loader_push_seam = push_without_memory;
        worker = create_loader(0);
        ASSERT_NE(worker, nullptr);
    }

    void TearDown() override
    {
        // The budgets go to 0 first, or the stop request made by the base TearDown could fail. The
        // seam is removed only after that stop has joined the thread.
        failing_stop_requests = failing_hand_backs = 0;
        loader_thread::TearDown();
        loader_push_seam = nullptr;
    }

    // Stops the loader on a helper thread; false when that does not return.
    // The stuck loader is then left alone: joining it would wait forever.
    bool stops_in_time()
    {
        auto returned = std::make_shared<latch>();  // outlives a stuck helper
        // The helper captures copies only, so once detached it does not touch the fixture, whose
        // worker may already be null.
        loader_t* stopping = worker;
        std::thread stopper([stopping, returned] {
            stopping->stop();
            returned->open();
        });
        if (!returned->wait()) {
            stopper.detach();
            // Keeps TearDown from calling stop again and hanging there.
            worker = nullptr;
            return false;
        }
        stopper.join();
        return true;
    }

    // Polls for up to 1000 * 10 ms, about ten seconds, and returns as soon as the count is
    // reached.
    bool failed_at_least(int count)
    {
        for (int i = 0; i < 1000 && failed_pushes < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return failed_pushes >= count;
    }
};

TEST_F(loader_without_memory, a_hand_back_is_tried_again_until_it_goes_through)
{
    // Three failures against two tasks: at least one hand-back has to fail more than once, and the
    // order must still hold.
    failing_hand_backs = 3;
    ASSERT_TRUE(worker->queue_task(make(1)));
    ASSERT_TRUE(worker->queue_task(make(2)));
    EXPECT_EQ(pop(), made[0]) << "a task whose hand-back failed comes back";
    EXPECT_EQ(pop(), made[1]);
    EXPECT_EQ(failed_pushes, 3);
    EXPECT_TRUE(stops_in_time());
}

TEST_F(loader_without_memory, a_hand_back_that_never_goes_through_does_not_hold_up_stop)
{
    failing_hand_backs = -1;
    ASSERT_TRUE(worker->queue_task(make(1)));
    ASSERT_TRUE(failed_at_least(3)) << "the loader thread keeps trying";
    ASSERT_TRUE(stops_in_time());
    // The task was read but never handed back, so there is nothing to collect even after the stop.
    EXPECT_EQ(pop(0), nullptr);
    EXPECT_EQ(made[0]->reads, 1);
}

TEST_F(loader_without_memory, a_stop_request_that_fails_leaves_the_loader_working_and_stoppable)
{
    // Only the first stop request fails. Its exception must reach the caller without marking the
    // loader as stopped, or the task queued next would be refused.
    failing_stop_requests = 1;
    EXPECT_THROW(worker->stop(), std::bad_alloc);
    EXPECT_TRUE(worker->queue_task(make(1))) << "the loader does not count as stopped";
    EXPECT_EQ(pop(), made[0]);
    ASSERT_TRUE(stops_in_time()) << "the second stop is queued and joined";
    EXPECT_FALSE(worker->queue_task(make(2)));
}

}  // namespace
