/*
 * Fills in text_command values for plain and extended text from the caller's font, text, position
 * and colours. Both public builders take the shared fields from base_command, then set their own
 * line window, line height, colours and icon scale. No state is kept between calls.
 */
#include "shell/text_entry.h"

#include <algorithm>

namespace {

int32_t saturating_sum(int32_t a, int32_t b)
{
    // Widened to 64 bits before clamping: INT32_MAX plus 1 stays 2147483647, where a 32-bit sum
    // would overflow.
    const int64_t sum = int64_t(a) + int64_t(b);
    return int32_t(std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX));
}

text_command base_command(media_handle font, int32_t size, const char* text, int32_t length, text_position at,
                          int32_t wrap_width)
{
    text_command command = {};
    command.font = font;
    command.text = text;
    // A length of 0 or less does not mean empty text: it selects text_length_to_zero.
    command.length = length > 0 ? uint32_t(length) : text_length_to_zero;
    command.x = at.x;
    command.y = at.y;
    command.wrap_width = host_text_wrap_width(wrap_width);
    command.char_size = size;
    command.flags = at.centred ? uint32_t(text_centred) : 0u;
    return command;
}

}  // namespace

text_command draw_text_command(media_handle font, int32_t size, const char* text, int32_t length,
                               text_position at, uint32_t fill_colour, int32_t wrap_width, uint32_t border_colour)
{
    text_command command = base_command(font, size, text, length, at, wrap_width);
    command.first_line = 0;
    command.end_line = text_no_end_line;
    command.line_height = saturating_sum(size, 1);
    command.fill_colour = fill_colour;
    command.border_colour = border_colour;
    command.icon_scale = 1.0f;
    return command;
}

text_command draw_text_ex_command(media_handle font, int32_t size, const text_draw_params& params, const char* text,
                                  int32_t length, int32_t wrap_width, text_position at)
{
    text_command command = base_command(font, size, text, length, at, wrap_width);
    // Both from 16 bits with sign: the sum cannot overflow. A negative
    // first line makes a window that layout keeps nothing of.
    command.first_line = uint32_t(int32_t(params.first_line));
    // With first_line 2 and line_count 3 this is 5.
    command.end_line = uint32_t(int32_t(params.first_line) + int32_t(params.line_count));
    command.line_height = saturating_sum(size, params.line_spacing);
    command.fill_colour = params.fill_colour;
    // The no_border_colour marker is turned into 0, the command's own value for it.
    command.border_colour = params.border_colour == no_border_colour ? 0 : params.border_colour;
    // Percent to factor: 150 becomes about 1.5.
    command.icon_scale = float(params.icon_scale_percent) * 0.01f;
    // Added with OR, so a text_centred flag set by base_command survives.
    command.flags |= text_colour_codes | text_inline_icons;
    return command;
}
