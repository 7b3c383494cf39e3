// The module's time: milliseconds since start-up, advanced once per frame so
// that everything within one frame sees the same instant.
#pragma once

#include <cstdint>

extern float frame_clock;

// Milliseconds between two performance-counter readings, as the clock keeps
// them (signed difference, stored as f32).
float counter_milliseconds(int64_t start, int64_t now, int64_t frequency);

// The lowest processor in an affinity mask, alone; 0 for an empty mask.
uint32_t lowest_processor_mask(uint32_t mask);

#if defined(_WIN32)
// Pins the calling thread to the first processor the process may use; the
// performance counter is only coherent on one processor on old machines.
void pin_thread_to_first_cpu();

// Pins the thread, starts the counter clock and sets frame_clock to 0.
void start_timer();

// Sets frame_clock from the performance counter.
void update_frame_clock();
#endif
