// The wipe technique: radial wipes over screen rectangles, each polygon
// with its own lock and draw, coloured by the texture factor.
#pragma once

#include <cstdint>

bool prepare_wipes();
void submit_wipe(const void* item, uint32_t extra);
void flush_wipes();

void forget_wipe_queue();
