/*
 * Holds frame_clock and the arithmetic behind it, free of system calls.
 */
#include "base/frame_clock.h"

float frame_clock = 0.0f;

float counter_milliseconds(int64_t start, int64_t now, int64_t frequency)
{
    if (frequency <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(now - start) / static_cast<double>(frequency) * 1000.0);
}

uint32_t lowest_processor_mask(uint32_t mask)
{
    // For 0b1100 the negation ends in 0100, leaving 0b0100.
    return mask & (0u - mask);
}
