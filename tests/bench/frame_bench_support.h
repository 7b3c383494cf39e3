// Pieces the frame benchmark's parent and child processes share: the
// window and settings every run uses, timing, and the module started on a
// window the way a host starts it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/shell.h"
#include "platform/win32_seams.h"
#include "tests/bench/frame_bench_workloads.h"
#include "tests/win/direct3d_double.h"

namespace frame_bench {

constexpr int width = 640;
constexpr int height = 480;
constexpr int32_t max_batched_quad_count = 1000;  // the module's default
// No vertical sync, so frame rates are not capped by the display; the
// background cleared, as the ideal client clears.
constexpr const char* config_text = "[Client]\nvertical_sync=0\nclear_background=1\n";
constexpr DWORD clear_flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;

inline int setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    const int parsed = value ? std::atoi(value) : 0;
    return parsed > 0 ? parsed : fallback;
}

struct run_lengths {
    int items = setting("FRAME_BENCH_ITEMS", 10000);
    int count_frames = setting("FRAME_BENCH_COUNT_FRAMES", 5);
    int cpu_warm_up = setting("FRAME_BENCH_CPU_WARM_UP", 50);
    int cpu_frames = setting("FRAME_BENCH_CPU_FRAMES", 400);
    int fps_warm_up = setting("FRAME_BENCH_FPS_WARM_UP", 30);
    int fps_frames = setting("FRAME_BENCH_FPS_FRAMES", 200);
    int fps_rounds = setting("FRAME_BENCH_FPS_ROUNDS", 5);
};

class stopwatch {
public:
    stopwatch() { QueryPerformanceFrequency(&frequency_); }
    int64_t now() const
    {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return count.QuadPart;
    }
    double ns(int64_t ticks) const { return 1e9 * double(ticks) / double(frequency_.QuadPart); }
    double seconds(int64_t ticks) const { return double(ticks) / double(frequency_.QuadPart); }

private:
    LARGE_INTEGER frequency_;
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

inline void pump_messages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Builds every workload's items once; both clients draw the same ones.
inline std::vector<workload_data> build_workloads(int32_t items, temp_folder& folder)
{
    const std::vector<workload>& workloads = frame_bench_workloads();
    std::vector<workload_data> data(workloads.size());
    for (size_t w = 0; w < workloads.size(); ++w)
        workloads[w].build(items, width, height, folder, data[w]);
    return data;
}

// What the module asked of Direct3D, so that the ideal client asks the same.
struct device_request {
    UINT adapter = 0;
    DWORD behaviour_flags = 0;
    D3DPRESENT_PARAMETERS parameters = {};
};

// The module on a window, through the Direct3D double or straight on the
// runtime; shut down when it goes.
class module_run {
public:
    module_run(HWND window, bool through_double) : shell_(CreateVistalShell()), through_double_(through_double)
    {
        win32.get_proc_address = through_double ? get_proc_address_through_double : win32_defaults.get_proc_address;
        started_ = shell_->initialize(window, width, height, false);
        if (started_ && through_double)
            double_ = direct3d_double::latest();
    }
    ~module_run()
    {
        shell_->shutdown();
        win32.get_proc_address = win32_defaults.get_proc_address;
        pump_messages();
    }
    module_run(const module_run&) = delete;
    module_run& operator=(const module_run&) = delete;

    bool started() const { return started_ && (double_ || !through_double_); }
    direct3d_double* direct3d() const { return double_; }
    shell_t* shell() const { return shell_; }

    // One frame as a host draws it: the workload's records in one call.
    bool frame(const workload& kind, const workload_data& data)
    {
        if (!shell_->begin_frame(0, 0))
            return false;
        shell_->draw_primitives(data.count, data.records.data(), kind.kind, true);
        shell_->end_frame();
        pump_messages();
        return true;
    }

private:
    shell_t* shell_;
    bool through_double_;
    bool started_ = false;
    direct3d_double* double_ = nullptr;
};

}  // namespace frame_bench
