// The text commands that shell_t::draw_text and shell_t::draw_text_ex build
// for the text technique, once the position is known in pixels.
#pragma once

#include <cstdint>

#include "include/text_draw_params.h"
#include "sprite_font/text_command.h"

struct text_position {
    int32_t x, y;
    bool centred;  // a projected scene point: the lines are centred on it
};

text_command draw_text_command(media_handle font, int32_t size, const char* text, int32_t length,
                               text_position at, uint32_t fill_colour, int32_t wrap_width, uint32_t border_colour);

text_command draw_text_ex_command(media_handle font, int32_t size, const text_draw_params& params, const char* text,
                                  int32_t length, int32_t wrap_width, text_position at);
