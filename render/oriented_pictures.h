// The oriented picture technique: a frame drawn as a square turned to face
// a point, each with its own lock and draw, in submission order. Like world
// pictures it never waits for its image.
#pragma once

#include <cstdint>

// Builds the screen-picture state set when the screen picture technique
// could not; never fails.
bool prepare_oriented_pictures();
void submit_oriented_picture(const void* item, uint32_t extra);
void flush_oriented_pictures();

void forget_oriented_picture_queue();
