// The frames-per-second line: counted every frame, its text renewed once
// more than 500 ms have passed.
#pragma once

#include <cstdint>

struct fps_statistics {
    uint32_t frame_counter = 0;
    float last_update = 0.0f;
    bool started = false;
    char text[256] = {};

    // Counts one ended frame at time `now` (milliseconds); true when the
    // text was renewed.
    bool count_frame(float now);
    // The first ended frame after start-up starts the clock.
    void start(float now);
    // Forgets the frames counted against the previous clock.
    void restart();
};

extern fps_statistics frame_statistics;
