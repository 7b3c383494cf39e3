// The afterimage trail that a placed model or a placed effect carries, with
// the host's two options for it. The snapshots are kept up while the object
// is drawn (shell/object_trails.h).
#pragma once

#include <cstdint>
#include <deque>

#include "base/settings.h"

template <typename snapshot>
struct afterimage_trail {
    std::deque<snapshot> trail;   // oldest first
    uint32_t trail_on = 0;
    uint32_t trail_interval = 0;  // ms between snapshots
    uint32_t trail_length = 0;    // at most trail_length + 1 snapshots

    // As a new or recycled object starts: empty, off, timed by the settings.
    void reset_trail()
    {
        trail.clear();
        trail_on = 0;
        trail_interval = static_cast<uint32_t>(settings.tail_interval);
        trail_length = static_cast<uint32_t>(settings.tail_count);
    }
    // Turning the trail off drops its snapshots.
    void switch_trail(uint32_t on)
    {
        if (trail_on && on == 0)
            trail.clear();
        trail_on = on;
    }
    void time_trail(uint32_t interval, uint32_t length)
    {
        trail_interval = interval;
        trail_length = length;
    }
};
