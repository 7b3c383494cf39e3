// The oriented picture technique: a frame drawn as a square turned to face
// a point, each with its own lock and draw, in submission order. Like world
// pictures it never waits for its image.
#pragma once

#include <cstdint>

#include "render/picture_geometry.h"

// Builds the screen-picture state set when the screen picture technique
// could not; never fails.
bool prepare_oriented_pictures();
void submit_oriented_picture(const void* item, uint32_t extra);
void flush_oriented_pictures();

// The square, without waiting for its image; false when it cannot be drawn
// now.
bool build_oriented_quad(oriented_picture_primitive* item, oriented_quad* out);
// One lock and one draw; a failed lock skips only this quad.
void draw_oriented_quad(const oriented_quad& quad);

void forget_oriented_picture_queue();
