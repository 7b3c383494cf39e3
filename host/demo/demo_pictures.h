// The demo's own pictures, drawn so that a person sees at a glance which
// picture and which frame is where, and whether one is flipped: a sprite of
// four numbered shapes and a small landscape for the PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sprite_fixtures.h"

// Canvas 48 x 48, four full-canvas frames: a red disc, a green square, a
// blue triangle standing on its base and a yellow diamond, each in a dark
// outline with its frame number (0 to 3) in white.
sprite_fixture numbered_shapes_sprite();

// A sky darkening upwards over green ground, a sun at the top left and a
// house at the right (A8R8G8B8, opaque).
std::vector<uint32_t> landscape_pixels(uint32_t width, uint32_t height);
