// The parts of the sprite operations that are plain rules over values:
// the creation record of a render-target sprite, the sprite_info fields and
// the pixel format a lock reports.
#pragma once

#include <cstdint>

#include "include/sprite_records.h"
#include "platform/d3d9_base.h"
#include "sprite_font/drawable_sprite_sizes.h"

// The prefix of the ground sprites, compared exactly and case-sensitively.
constexpr char ground_sprite_prefix[] = "_*PlaceGround*_";

// Ground sprites take their detail and alpha from the settings and keep
// their content; every other render target is plain: full size, one alpha
// bit, content not kept.
render_target_sprite_params render_target_params_for(const char* name, uint32_t width, uint32_t height);

// The frame interval as sprite_info holds it: truncated towards zero, low
// 16 bits; values no integer holds give 0.
uint16_t truncated_frame_interval(float interval);

sprite_info make_sprite_info(uint32_t frame_count, float frame_interval, const int32_t canvas[2],
                             const int32_t anchor[2], uint32_t info_word);

// 2 for R5G6B5, else 1.
uint32_t lock_pixel_format_of(D3DFORMAT format);
