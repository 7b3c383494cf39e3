// The host's record for shell_t::draw_text_ex. The host fills it, possibly
// from code built by another compiler, so its layout is fixed: 44 bytes,
// little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

// The z of a text position given in screen pixels; any other z makes the
// position a scene point, projected and centred on.
constexpr int32_t screen_z = -32767;

// The border colour that draw_text_ex replaces by 0 (a black border).
constexpr uint32_t no_border_colour = 0xFFD3D5C8;

struct text_draw_params {
    int32_t x;
    int32_t y;
    int32_t z;                   // screen_z: (x, y) are pixels
    int16_t first_line;          // first laid-out line drawn
    int16_t line_count;          // lines drawn from first_line
    uint32_t fill_colour;        // A8R8G8B8
    uint32_t border_colour;      // A8R8G8B8; no_border_colour gives 0
    uint32_t unused[3];
    int32_t icon_scale_percent;  // inline icons' size in percent
    int32_t line_spacing;        // added to the text size for the line height
};

static_assert(sizeof(text_draw_params) == 44, "the host's record is 44 bytes");
static_assert(offsetof(text_draw_params, x) == 0, "x at 0");
static_assert(offsetof(text_draw_params, y) == 4, "y at 4");
static_assert(offsetof(text_draw_params, z) == 8, "z at 8");
static_assert(offsetof(text_draw_params, first_line) == 12, "first_line at 12");
static_assert(offsetof(text_draw_params, line_count) == 14, "line_count at 14");
static_assert(offsetof(text_draw_params, fill_colour) == 16, "fill_colour at 16");
static_assert(offsetof(text_draw_params, border_colour) == 20, "border_colour at 20");
static_assert(offsetof(text_draw_params, icon_scale_percent) == 36, "icon_scale_percent at 36");
static_assert(offsetof(text_draw_params, line_spacing) == 40, "line_spacing at 40");
