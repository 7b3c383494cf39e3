// One text draw as the shell hands it to the text technique, and one laid-out
// character or inline icon as layout leaves it for the technique to draw.
#pragma once

#include <cstdint>

typedef uint32_t media_handle;

enum text_command_flags : uint32_t {
    text_centred = 1,       // centre the laid-out lines on (x, y)
    text_colour_codes = 2,  // bytes 0x02 to 0x05 change colours instead of ending the line
    text_inline_icons = 4,  // byte 0x06 and a u16 id make an inline icon
};

constexpr uint32_t text_length_to_zero = 0xFFFFFFFF;
constexpr int32_t text_no_wrap = 0x7FFFFFFF;
constexpr uint32_t text_no_end_line = 0xFFFFFFFF;

struct text_command {
    media_handle font;
    const char* text;
    uint32_t length;  // text_length_to_zero: up to the terminating zero
    int32_t x, y;     // where the first kept line starts, before any centring
    int32_t wrap_width;  // text_no_wrap: lines never wrap
    uint32_t first_line;  // the kept window [first_line, end_line)
    uint32_t end_line;
    int32_t line_height;
    int32_t char_size;  // pen advance of a double-byte character; half of it for a single-byte one
    uint32_t fill_colour;
    uint32_t border_colour;
    float icon_scale;
    uint32_t flags;
};

struct glyph_record {
    uint16_t code;  // character code, or the icon id
    int32_t x, y;
    int32_t width, height;
    uint32_t fill_colour;
    uint32_t border_colour;
};

// The wrap width the shell's text operations hand on for the host's
// wrap_width: two pixels more when it is positive, without overflowing into
// a negative width, else no wrapping.
inline int32_t host_text_wrap_width(int32_t wrap_width)
{
    if (wrap_width <= 0 || wrap_width > text_no_wrap - 2)
        return text_no_wrap;
    return wrap_width + 2;
}
