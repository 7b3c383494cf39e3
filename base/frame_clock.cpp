/*
 * Reads the performance counter into frame_clock. start_timer pins the thread, then records the
 * rate and the start reading; update_frame_clock converts the distance from that start. Before
 * start_timer the rate is 0 and the clock stays at 0.
 */
#include "base/frame_clock.h"

#include "platform/win32_seams.h"

namespace {
int64_t counter_frequency = 0;
int64_t counter_start = 0;
}

void pin_thread_to_first_cpu()
{
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!win32.get_process_affinity_mask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0)
        return;
    win32.set_thread_affinity_mask(GetCurrentThread(), lowest_processor_mask(static_cast<uint32_t>(process_mask)));
}

void start_timer()
{
    pin_thread_to_first_cpu();
    LARGE_INTEGER value;
    value.QuadPart = 0;
    win32.query_performance_frequency(&value);
    counter_frequency = value.QuadPart;
    value.QuadPart = 0;
    win32.query_performance_counter(&value);
    counter_start = value.QuadPart;
    frame_clock = 0.0f;
}

void update_frame_clock()
{
    LARGE_INTEGER now;
    // If the call writes nothing, the difference is 0 ms.
    now.QuadPart = counter_start;
    win32.query_performance_counter(&now);
    frame_clock = counter_milliseconds(counter_start, now.QuadPart, counter_frequency);
}
