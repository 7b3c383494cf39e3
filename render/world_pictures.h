// The world picture technique: pictures as textured quads in the scene,
// lying flat, standing, anchored upright or on four given corners. They
// never wait for their images: one still loading is dropped for the frame
// and drawn by a later one.
#pragma once

#include <cstdint>

#include "render/picture_geometry.h"

bool prepare_world_pictures();
void submit_world_picture(const void* item, uint32_t extra);
void flush_world_pictures();
void release_world_pictures();

// The picture's quad, without waiting for its image; false when it cannot
// be drawn now.
bool build_world_quad(picture_primitive* item, uint32_t extra, world_quad* out);

void forget_world_picture_queue();
