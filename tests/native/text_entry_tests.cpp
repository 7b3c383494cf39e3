// The shell's text entry points without a device: font names to media
// names and kinds, the commands draw_text and draw_text_ex build, and the
// camera's zoom and ground mapping.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/saturating_truncation.h"
#include "shell/camera.h"
#include "shell/font_registration.h"
#include "shell/text_entry.h"
#include "sprite_font/font.h"

namespace {

TEST(font_registration, names_by_form)
{
    using kind = font_registration_kind;
    // The forms are told apart by the first character. After '#' the number is read leniently:
    // blanks, a plus sign and trailing text pass, no digits give 0, and too large a number stops
    // at INT32_MAX. A '#' number equal to the size itself is no alias but a file name, as "#12" at
    // size 12.
    struct name_case {
        const char* name;
        int32_t charset, size;
        kind want;
        const char* media_name;
        uint32_t font_kind;
        int32_t alias_of;
    };
    // A name with '@' needs two commas. What follows the second is replaced by the charset
    // argument, so "@Face,12,0" with 134 becomes "Face,12,134". Among the file rows only charset 3
    // gives the big5 kind, and 136 gives gbk like 0.
    const name_case cases[] = {
        {"#14", 0, 12, kind::alias, "", 0, 14},
        {"# +14x", 0, 12, kind::alias, "", 0, 14},
        {"#", 0, 12, kind::alias, "", 0, 0},
        {"#-3", 0, 12, kind::alias, "", 0, -3},
        {"#99999999999", 0, 12, kind::alias, "", 0, INT32_MAX},
        {"#12", 0, 12, kind::font_file, "#12", font_kind_file_gbk, 0},
        {"#0", 0, 0, kind::font_file, "#0", font_kind_file_gbk, 0},
        {"@Face,12,0", 134, 16, kind::system_font, "Face,12,134", font_kind_system, 0},
        {"@Face,12,0,extra", 1, 16, kind::system_font, "Face,12,1", font_kind_system, 0},
        {"@Face,12,", -7, 16, kind::system_font, "Face,12,-7", font_kind_system, 0},
        {"@,,", 0, 16, kind::system_font, ",,0", font_kind_system, 0},
        {"@Face,12", 0, 16, kind::refused, "", 0, 0},
        {"@Face", 0, 16, kind::refused, "", 0, 0},
        {"@", 0, 16, kind::refused, "", 0, 0},
        {"fonts/a.fnt", 3, 16, kind::font_file, "fonts/a.fnt", font_kind_file_big5, 0},
        {"fonts/a.fnt", 136, 16, kind::font_file, "fonts/a.fnt", font_kind_file_gbk, 0},
        {"", 0, 16, kind::font_file, "", font_kind_file_gbk, 0},
    };
    for (const name_case& c : cases) {
        const font_registration got = parse_font_registration(c.name, c.charset, c.size);
        EXPECT_EQ(got.kind, c.want) << c.name;
        // Only the fields that belong to the returned kind are compared; a refused name promises
        // nothing about the others.
        if (got.kind == kind::alias) {
            EXPECT_EQ(got.alias_of, c.alias_of) << c.name;
        }
        if (got.kind == kind::system_font || got.kind == kind::font_file) {
            EXPECT_EQ(got.media_name, c.media_name) << c.name;
            EXPECT_EQ(got.font_kind, c.font_kind) << c.name;
        }
    }
    EXPECT_EQ(parse_font_registration(nullptr, 0, 1).kind, kind::refused);
}

TEST(font_registration, system_names_must_fit_whole)
{
    // Face and height up to the second comma, then the digits and a zero.
    const std::string fits = "@" + std::string(system_font_name_capacity - 7, 'f') + ",1,";
    const font_registration ok = parse_font_registration(fits.c_str(), 134, 1);
    ASSERT_EQ(ok.kind, font_registration_kind::system_font);
    EXPECT_EQ(ok.media_name.size(), system_font_name_capacity - 1);
    EXPECT_EQ(parse_font_registration(fits.c_str(), 1340, 1).kind, font_registration_kind::refused)
        << "one digit more would not fit";
    EXPECT_EQ(parse_font_registration(("@" + std::string(100000, 'f') + ",1,0").c_str(), 0, 1).kind,
              font_registration_kind::refused);
}

// Fills only the fields these tests vary. The fill colour is a constant with four different bytes,
// so that a swapped channel would show.
text_draw_params params_of(int16_t first_line, int16_t line_count, uint32_t border, int32_t scale, int32_t spacing)
{
    text_draw_params p = {};
    p.first_line = first_line;
    p.line_count = line_count;
    p.fill_colour = 0xFF112233;
    p.border_colour = border;
    p.icon_scale_percent = scale;
    p.line_spacing = spacing;
    return p;
}

TEST(text_entry, draw_text_commands)
{
    struct command_case {
        int32_t length, wrap;
        uint32_t want_length;
        int32_t want_wrap;
    };
    // A positive wrap width grows by 2, so 100 becomes 102. INT32_MAX - 3 is the largest that
    // still wraps; one more gives text_no_wrap, as 0 and negative widths do. Lengths of 0 and
    // below mean up to the terminating zero.
    const command_case cases[] = {
        {5, 100, 5, 102},
        {0, 0, text_length_to_zero, text_no_wrap},
        {-5, -1, text_length_to_zero, text_no_wrap},
        {3, INT32_MAX - 2, 3, text_no_wrap},
        {3, INT32_MAX - 3, 3, INT32_MAX - 1},
    };
    for (const command_case& c : cases) {
        const text_command t =
            draw_text_command(7, 14, "hello", c.length, {3, 4, false}, 0xFF00FF00, c.wrap, 0xFFD3D5C8);
        EXPECT_EQ(t.length, c.want_length);
        EXPECT_EQ(t.wrap_width, c.want_wrap) << c.wrap;
        EXPECT_EQ(t.font, 7u);
        EXPECT_EQ(t.x, 3);
        EXPECT_EQ(t.y, 4);
        EXPECT_EQ(t.first_line, 0u);
        EXPECT_EQ(t.end_line, text_no_end_line);
        // The line height is the font size plus 1, here 14 + 1. With a size of INT32_MAX the sum
        // stays at INT32_MAX, as the last check of this test shows.
        EXPECT_EQ(t.line_height, 15);
        EXPECT_EQ(t.char_size, 14);
        EXPECT_EQ(t.border_colour, 0xFFD3D5C8u) << "draw_text keeps every border colour";
        EXPECT_EQ(t.icon_scale, 1.0f);
        EXPECT_EQ(t.flags, 0u);
    }
    EXPECT_EQ(draw_text_command(1, 14, "a", 1, {0, 0, true}, 0, 0, 0).flags, uint32_t(text_centred));
    EXPECT_EQ(draw_text_command(1, INT32_MAX, "a", 1, {0, 0, false}, 0, 0, 0).line_height, INT32_MAX);
}

TEST(text_entry, draw_text_ex_commands)
{
    const text_command t = draw_text_ex_command(2, 12, params_of(2, 3, no_border_colour, 150, 4), "x", 1, 0,
                                                {1, 2, false});
    EXPECT_EQ(t.first_line, 2u);
    EXPECT_EQ(t.end_line, 5u);
    EXPECT_EQ(t.line_height, 16) << "size plus spacing, no + 1";
    EXPECT_EQ(t.fill_colour, 0xFF112233u);
    EXPECT_EQ(t.border_colour, 0u);
    EXPECT_FLOAT_EQ(t.icon_scale, 1.5f);
    EXPECT_EQ(t.flags, uint32_t(text_colour_codes | text_inline_icons));
    EXPECT_EQ(t.wrap_width, text_no_wrap);
    // One value above no_border_colour is an ordinary colour and is kept; only the exact marker
    // turns into 0.
    EXPECT_EQ(draw_text_ex_command(2, 12, params_of(0, 1, no_border_colour + 1, 100, 0), "x", 1, 10, {1, 2, true})
                  .border_colour,
              no_border_colour + 1);
    // A centred position adds its bit to the two flags that this entry point sets by itself, which
    // gives 7.
    EXPECT_EQ(draw_text_ex_command(2, 12, params_of(0, 1, 0, 100, 0), "x", 1, 10, {1, 2, true}).flags, 7u);
    // A negative first line gives a window past every line: nothing kept.
    const text_command negative = draw_text_ex_command(2, 12, params_of(-2, 5, 0, 100, 0), "x", 1, 0, {0, 0, false});
    EXPECT_GT(negative.first_line, negative.end_line);
    // 32767 + 32767 = 65534 does not fit the 16-bit fields it is added from, so the sum has to be
    // made in a wider type.
    const text_command widest = draw_text_ex_command(2, 12, params_of(32767, 32767, 0, 100, 0), "x", 1, 0, {0, 0, false});
    EXPECT_EQ(widest.end_line, 65534u);
    // Size plus spacing stops at either end of the 32-bit range instead of wrapping round to the
    // opposite sign.
    EXPECT_EQ(draw_text_ex_command(2, INT32_MAX, params_of(0, 1, 0, 100, INT32_MAX), "x", 1, 0, {0, 0, false})
                  .line_height,
              INT32_MAX);
    EXPECT_EQ(draw_text_ex_command(2, INT32_MIN, params_of(0, 1, 0, 100, INT32_MIN), "x", 1, 0, {0, 0, false})
                  .line_height,
              INT32_MIN);
}

TEST(camera, zoom_clamps_by_back_buffer_width)
{
    struct zoom_case {
        int32_t zoom, delta;
        uint32_t width;
        int32_t want;
    };
    // A positive delta lowers the zoom. The floor is 1500, and the ceiling depends on the width:
    // 6600 at 800, 5500 at 1024 and 1280, 5000 from 1281. Rows with INT32_MIN or INT32_MAX would
    // overflow a 32-bit subtraction before the clamp.
    const zoom_case cases[] = {
        {6000, 0, 800, 6000},        {6000, 10000, 800, 1500},      {6000, -10000, 800, 6600},
        {6000, 0, 1600, 5000},       {6000, 0, 1024, 5500},         {6000, 0, 1280, 5500},
        {6000, 0, 1281, 5000},       {2000, INT32_MIN, 800, 6600},  {-2000, INT32_MAX, 800, 1500},
        {INT32_MIN, INT32_MAX, 0, 1500},
    };
    for (const zoom_case& c : cases)
        EXPECT_EQ(next_camera_zoom(c.zoom, c.delta, c.width), c.want) << c.zoom << " " << c.delta << " " << c.width;
    // Both values fit 5000 / (10500 - zoom): 6000 leaves 4500 below the line, 5500 leaves 5000 and
    // so a factor of exactly 1.
    EXPECT_FLOAT_EQ(camera_view_factor(6000), 5000.0f / 4500.0f);
    EXPECT_FLOAT_EQ(camera_view_factor(5500), 1.0f);
}

TEST(camera, screen_points_on_the_ground)
{
    const camera_view view = {1000.0f, 2000.0f, 800.0f, 600.0f};
    struct point_case {
        int32_t x, y, height;
        int32_t want_x, want_y;
    };
    // The screen's centre maps to the focus. The corner (0, 0) is half a view away in x, 1000 -
    // 400, but a whole view height in y, 2000 - 600, as y counts double. A height of 100 adds 173
    // to y, and -1 gives 1998.
    const point_case cases[] = {
        {400, 300, 0, 1000, 2000},   {400, 300, 100, 1000, 2173}, {400, 300, -1, 1000, 1998},
        {0, 0, 0, 600, 1400},        {800, 600, 0, 1400, 2600},   {400, 300, INT32_MAX, 1000, INT32_MAX},
        {400, 300, INT32_MIN, 1000, INT32_MIN},
    };
    for (const point_case& c : cases) {
        // The function reads the screen point from x and y and writes the scene point back into
        // them, so every row works on copies.
        int32_t x = c.x, y = c.y;
        screen_to_scene_point(view, 800, 600, &x, &y, c.height);
        EXPECT_EQ(x, c.want_x) << c.x << " " << c.y << " " << c.height;
        EXPECT_EQ(y, c.want_y) << c.x << " " << c.y << " " << c.height;
    }
    // Before any camera every point is the focus, plus the lift.
    int32_t x = 123, y = 456;
    screen_to_scene_point({7.0f, 9.0f, 0.0f, 0.0f}, 800, 600, &x, &y, 100);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9 + 173);
    // A huge view or an empty viewport saturates instead of overflowing.
    x = INT32_MAX;
    y = INT32_MAX;
    // The product is far beyond 32 bits and must end at INT32_MAX. Converting such a float
    // straight to an integer would be undefined in C++.
    screen_to_scene_point({0.0f, 0.0f, 3e38f, 3e38f}, 1, 1, &x, &y, 0);
    EXPECT_EQ(x, INT32_MAX);
    x = 5;
    y = 5;
    // Here the viewport is 0 wide, so the scale has no finite value; x still comes back as
    // INT32_MAX.
    screen_to_scene_point({0.0f, 0.0f, 100.0f, 100.0f}, 0, 0, &x, &y, 0);
    EXPECT_EQ(x, INT32_MAX);
    EXPECT_EQ(saturating_truncation(-1e300), INT32_MIN);
    // The expression is NaN, which has no nearest integer and is given as 0. The next line tells
    // truncation from rounding down, which would give -3.
    EXPECT_EQ(saturating_truncation(0.0 / 0.0 * 0), 0);
    EXPECT_EQ(saturating_truncation(-2.9), -2);
}

}  // namespace
