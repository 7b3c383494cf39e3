/*
 * Counts ended frames and, once more than 500 ms have passed, turns them into a rate: 31 frames in
 * 510 ms give 31 * 1000 / 510 = 60.78, printed as FPS: 60.
 */
#include "shell/frame_statistics.h"

#include <cstdio>

fps_statistics frame_statistics;

void fps_statistics::start(float now)
{
    if (!started) {
        started = true;
        last_update = now;
    }
}

void fps_statistics::restart()
{
    started = false;
    frame_counter = 0;
}

bool fps_statistics::count_frame(float now)
{
    ++frame_counter;
    const float elapsed = now - last_update;
    if (!(elapsed > 500.0f))
        return false;
    const float rate = static_cast<float>(frame_counter) * 1000.0f / elapsed;
    frame_counter = 0;
    last_update = now;
    std::snprintf(text, sizeof(text), "FPS: %d", static_cast<int>(rate));
    return true;
}
