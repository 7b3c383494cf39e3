/*
 * Checks two small timing helpers: the conversion of a counter interval to milliseconds, and the
 * choice of the lowest set bit of a processor mask.
 */
#include <gtest/gtest.h>

#include "base/frame_clock.h"

namespace {

TEST(frame_clock, counter_readings_become_milliseconds)
{
    EXPECT_FLOAT_EQ(counter_milliseconds(1000, 1000, 10000000), 0.0f);
    EXPECT_FLOAT_EQ(counter_milliseconds(1000, 1000 + 250000, 10000000), 25.0f);
    EXPECT_FLOAT_EQ(counter_milliseconds(5000, 4000, 1000), -1000.0f) << "the difference is signed";
    // One hour of ticks is 12886362000, too large for 32 bits, so the product is formed in
    // int64_t.
    EXPECT_FLOAT_EQ(counter_milliseconds(0, int64_t(3600) * 3579545, 3579545), 3600000.0f);
    EXPECT_EQ(counter_milliseconds(0, 100, 0), 0.0f) << "a missing counter gives a standing clock";
}

TEST(frame_clock, lowest_processor_of_a_mask)
{
    EXPECT_EQ(lowest_processor_mask(0), 0u);
    EXPECT_EQ(lowest_processor_mask(1), 1u);
    EXPECT_EQ(lowest_processor_mask(0b1100), 0b0100u);
    EXPECT_EQ(lowest_processor_mask(0x80000000u), 0x80000000u);
}

}  // namespace
