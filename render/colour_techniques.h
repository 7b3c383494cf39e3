// The four techniques of untextured coloured geometry: boxes and lines, on
// screen and in the world.
#pragma once

#include <cstdint>

bool prepare_boxes();
bool prepare_lines();
void submit_screen_box(const void* item, uint32_t extra);
void submit_world_box(const void* item, uint32_t extra);
void submit_screen_line(const void* item, uint32_t extra);
void submit_world_line(const void* item, uint32_t extra);
void flush_screen_boxes();
void flush_world_boxes();
void flush_screen_lines();
void flush_world_lines();

// Forgets the state-set ids registered on a device that is gone, and drops
// whatever is still queued.
void forget_colour_state_sets_and_queues();
