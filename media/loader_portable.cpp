// The loader on the standard library's threads, for the native build: the
// same queue logic as the Win32 loader, checked under ThreadSanitizer.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "media/loader_body.h"

namespace {

// A manual-reset event: set while the queue holds something.
class std_sync {
public:
    class guard {
    public:
        explicit guard(std_sync& sync) : hold_(sync.lock_), sync_(sync) {}

    private:
        std::unique_lock<std::mutex> hold_;
        std_sync& sync_;
        friend class std_sync;
    };

    // Called under the guard.
    void signal()
    {
        set_ = true;
        changed_.notify_all();
    }
    void reset() { set_ = false; }
    bool wait(uint32_t timeout_ms)
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (timeout_ms == wait_forever) {
            changed_.wait(hold, [this] { return set_; });
            return true;
        }
        return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return set_; });
    }
    bool valid() const { return true; }
    static void pause(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

class portable_loader final : public queue_loader<std_sync> {
public:
    explicit portable_loader(uint32_t run_device_step) : queue_loader<std_sync>(run_device_step) {}
    ~portable_loader() override { stop(); }

    bool start()
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    void stop() override
    {
        if (!thread_.joinable())
            return;
        request_stop();  // when it throws, the thread runs on and is not joined
        thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace

loader_t* create_loader(uint32_t run_device_step)
{
    return start_loader<portable_loader>(run_device_step);
}
