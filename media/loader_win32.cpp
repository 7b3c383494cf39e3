// The loader on Win32 primitives: a critical section and a manual-reset
// event per queue, a thread started with _beginthreadex and joined at stop.
#include <windows.h>
#include <process.h>

#include <new>

#include "media/loader_body.h"

namespace {

// The sync policy behind one task_queue. The event is set while the queue holds tasks; push and
// pop change it only under the guard, so that it stays in step with the deque.
class win32_sync {
public:
    win32_sync()
    {
        InitializeCriticalSection(&lock_);
        // Manual reset: a satisfied wait leaves the event set. With two tasks queued and one
        // popped, the next wait still returns at once; the queue resets the event when it runs
        // empty.
        event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~win32_sync()
    {
        if (event_)
            CloseHandle(event_);
        DeleteCriticalSection(&lock_);
    }
    win32_sync(const win32_sync&) = delete;
    win32_sync& operator=(const win32_sync&) = delete;

    class guard {
    public:
        explicit guard(win32_sync& sync) : sync_(sync) { EnterCriticalSection(&sync_.lock_); }
        ~guard() { LeaveCriticalSection(&sync_.lock_); }

    private:
        win32_sync& sync_;
    };

    void signal() { SetEvent(event_); }
    void reset() { ResetEvent(event_); }
    bool wait(uint32_t timeout_ms) { return WaitForSingleObject(event_, timeout_ms) == WAIT_OBJECT_0; }
    bool valid() const { return event_ != nullptr; }
    static void pause(uint32_t ms) { Sleep(ms); }

private:
    CRITICAL_SECTION lock_;
    HANDLE event_ = nullptr;
};

class _loader_t final : public queue_loader<win32_sync> {
public:
    explicit _loader_t(uint32_t run_device_step) : queue_loader<win32_sync>(run_device_step) {}

    // Joins here, while the base class's queues still exist, because the thread uses them until it
    // ends.
    ~_loader_t() override { stop(); }

    bool start()
    {
        // Without its event a queue could not wake the thread, so none is started.
        if (!queues_valid())
            return false;
        thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, thread_proc, this, 0, nullptr));
        return thread_ != nullptr;
    }

    void stop() override
    {
        if (!thread_)
            return;
        request_stop();  // when it throws, the thread runs on and is not joined
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        // Makes a second stop, such as the destructor's after destroy_loader's, return at once.
        thread_ = nullptr;
    }

private:
    static unsigned __stdcall thread_proc(void* self)
    {
        static_cast<_loader_t*>(self)->run();
        return 0;
    }

    HANDLE thread_ = nullptr;
};

}  // namespace

loader_t* create_loader(uint32_t run_device_step)
{
    return start_loader<_loader_t>(run_device_step);
}
