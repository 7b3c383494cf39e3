// Drawing one effect part record: the unit quad, a dome, a static ring and
// an animated ring scaled into the dynamic vertex buffer. Each draw sets
// its world matrix, texture factor and texture, and an alpha-blended record
// (blend mode 0) switches to ordinary blending with depth writes around its
// own draw, straight on the device, and back to the additive effect-part
// states after it.
#pragma once

#include <cstdint>

#include "render/effect_part_records.h"

// Both do nothing for an additive record.
void begin_part_blend(uint32_t blend_mode);
void end_part_blend(uint32_t blend_mode);

// Draws from the unit quad the caller bound to stream 0.
void draw_part_quad(const part_quad_record* record);
void draw_part_indexed(const part_indexed_record* record);
void draw_part_strip(const part_strip_record* record);
void draw_part_ring(const part_strip_record* record);
