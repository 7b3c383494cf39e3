// The screen picture technique: 2-D pictures in render-target pixels,
// waiting for their images, drawn in batches with one draw per run of quads
// that share a texture, in submission order.
#pragma once

#include <cstdint>

#include "render/picture_geometry.h"

bool prepare_screen_pictures();
void submit_screen_picture(const void* item, uint32_t extra);
void flush_screen_pictures();
void release_screen_pictures();

// One quad of the picture, its image waited for; false when it cannot be
// drawn. size_before_scale as for place_screen_quad.
bool build_screen_quad(picture_primitive* item, uint32_t extra, screen_quad* out, float size_before_scale[2]);

// Registers the screen-picture state set once per process (the oriented
// pictures draw under it too) and gives its id.
uint32_t build_screen_picture_states();

// Forgets the state set registered on a device that is gone and drops
// whatever is still queued.
void forget_screen_picture_states_and_queue();
