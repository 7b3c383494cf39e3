/*
 * Feeds fps_statistics made-up clock values, so that no test waits for real time. A run begins
 * with start, count_frame then takes the clock once per frame and returns true when it renews the
 * text, and restart must come before a start that is to take a new clock value.
 */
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
    // The loop leaves out the frame that returned true, hence the + 1; 26 frames in 520 ms are 50
    // per second.
    EXPECT_EQ(frames + 1, 26) << "frames 20 ms apart: the 26th is past 500 ms";
    EXPECT_STREQ(stats.text, "FPS: 50");
    EXPECT_EQ(stats.frame_counter, 0u);

    fps_statistics exact;
    exact.start(0.0f);
    EXPECT_FALSE(exact.count_frame(500.0f)) << "exactly 500 ms is not more than 500 ms";
    EXPECT_TRUE(exact.count_frame(500.5f));
    // Two frames in 500.5 ms are 3.996 per second, so the rate is cut, not rounded.
    EXPECT_STREQ(exact.text, "FPS: 3");

    fps_statistics broken;
    broken.start(0.0f);
    EXPECT_FALSE(broken.count_frame(std::nanf(""))) << "a clock that is not a number never updates";
}

TEST(frame_statistics, a_new_start_measures_from_the_new_clock)
{
    // The first run lasted a minute; the clock starts again at 0.
    fps_statistics stats;
    stats.start(0.0f);
    for (float now = 20.0f; now <= 60000.0f; now += 20.0f)
        stats.count_frame(now);
    // The last renewal was at 59800 (115 times 520 ms), so frames are still waiting to be counted
    // when restart is called.
    stats.count_frame(60010.0f);
    stats.restart();
    stats.start(0.0f);
    EXPECT_FLOAT_EQ(stats.last_update, 0.0f);
    float now = 0.0f;
    int frames = 0;
    while (!stats.count_frame(now += 20.0f) && frames < 100)
        ++frames;
    EXPECT_EQ(frames + 1, 26) << "the line renews 520 ms into the new run, not a minute later";
    EXPECT_STREQ(stats.text, "FPS: 50") << "frames of the old run are not counted";
}

}  // namespace
