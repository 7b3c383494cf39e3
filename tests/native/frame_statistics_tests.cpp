#include <gtest/gtest.h>

#include <cmath>

#include "shell/frame_statistics.h"

namespace {

TEST(frame_statistics, the_rate_is_renewed_after_more_than_500_ms)
{
    fps_statistics stats;
    stats.start(1000.0f);
    stats.start(5000.0f);
    EXPECT_FLOAT_EQ(stats.last_update, 1000.0f) << "only the first frame starts the clock";
    EXPECT_STREQ(stats.text, "") << "nothing to show before the first update";

    float now = 1000.0f;
    int frames = 0;
    while (!stats.count_frame(now += 20.0f))
        ++frames;
    EXPECT_EQ(frames + 1, 26) << "frames 20 ms apart: the 26th is past 500 ms";
    EXPECT_STREQ(stats.text, "FPS: 50");
    EXPECT_EQ(stats.frame_counter, 0u);

    fps_statistics exact;
    exact.start(0.0f);
    EXPECT_FALSE(exact.count_frame(500.0f)) << "exactly 500 ms is not more than 500 ms";
    EXPECT_TRUE(exact.count_frame(500.5f));
    EXPECT_STREQ(exact.text, "FPS: 3");

    fps_statistics broken;
    broken.start(0.0f);
    EXPECT_FALSE(broken.count_frame(std::nanf(""))) << "a clock that is not a number never updates";
}

}  // namespace
