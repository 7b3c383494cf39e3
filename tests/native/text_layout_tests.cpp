// Text layout: control bytes with and without their flags, truncated codes,
// pen advances, both break rules, justification, the kept window, centring,
// and text that would overflow or never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "sprite_font/text_layout.h"
#include "tests/support/fake_text_font.h"

namespace {

// Read by the replaced operator new below. The storage test switches the flag on around the calls
// it measures and compares the counter with zero. Both are atomic because operator new may run on
// any thread.
std::atomic<bool> counting_allocations{false};
std::atomic<int> allocations{0};

}  // namespace

// Out of line, so that the compiler never pairs an inlined free with a call
// of operator new.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    // Outside the measured stretch this adds nothing, so allocations by the test framework and by
    // the set-up code stay out of the count.
    if (counting_allocations)
        ++allocations;
    // malloc(0) may return null without having failed, and that would be thrown as bad_alloc
    // below; asking for at least one byte keeps null to mean failure.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // Plain operator new must not return null, as callers use the result without checking it.
    throw std::bad_alloc();
}
// Memory from the malloc above has to go back through free, so operator delete is replaced along
// with operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The sized form needs replacing too: since C++14 a delete expression may call it instead of the
// plain one.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::string_literals;

// The origin is not zero and its two parts differ, so a result that lost the origin or swapped the
// axes shows. The line step of 15 also differs from the font's cell height of 13, which keeps the
// two apart in the y checks.
constexpr int32_t x0 = 100, y0 = 50, line_height = 15;
// The top byte is 0xFF here and in the colours read from codes: the three bytes 10 20 30 become
// 0xFF102030, first byte highest.
constexpr uint32_t white = 0xFFFFFFFF, black = 0xFF000000;

// Each test gets a fresh fixture, but within a test the queue keeps growing over calls until it is
// cleared. Options and drawer are handed over on every lay_out call, so a test changes them just
// before the call.
struct text_layout : ::testing::Test {
    fake_text_font font;
    fake_icon_drawer icons;
    text_queue queue;
    text_layout_options options{};
    icon_drawer* drawer = &icons;

    // A deque leaves its elements in place when it grows at the end. A vector would move them, and
    // short strings stored inside the string object would leave earlier commands with dangling
    // pointers.
    std::deque<std::string> texts;  // commands point into these

    // Builds a plain command: no wrapping, every line kept, icons unscaled. Tests then change only
    // the fields they are about.
    text_command command(const std::string& text, uint32_t flags = 0)
    {
        texts.push_back(text);
        text_command c{};
        c.font = 1;
        c.text = texts.back().c_str();
        // The size counts zero bytes inside the text, which colour and icon codes may contain;
        // strlen would stop at the first of them.
        c.length = uint32_t(text.size());
        c.x = x0;
        c.y = y0;
        c.wrap_width = text_no_wrap;
        c.first_line = 0;
        c.end_line = text_no_end_line;
        c.line_height = line_height;
        // Size 12 moves the pen 6 for a single-byte character and 12 for a double-byte one. Most
        // expected positions below are sums of these two.
        c.char_size = 12;
        c.fill_colour = white;
        c.border_colour = black;
        c.icon_scale = 1.0f;
        c.flags = flags;
        return c;
    }

    void lay_out(const text_command& c) { lay_out_text(c, font, drawer, options, queue); }

    // The visible characters line by line (by their y), '|' between lines,
    // icons shown as '@'.
    std::string visible_lines() const
    {
        // Glyphs and icons are listed separately, but both lists hold indices into queue.glyphs.
        // Joining them with a flag lets one pass rebuild the text.
        std::vector<std::pair<uint32_t, bool>> all;
        for (uint32_t i : queue.visible_glyphs)
            all.push_back({i, false});
        for (uint32_t i : queue.visible_icons)
            all.push_back({i, true});
        // Sorting by index restores reading order: for an A, an icon and a B the lists are {0, 2}
        // and {1}, which become 0, 1, 2 and print as "A@B".
        std::sort(all.begin(), all.end());
        std::string out;
        bool first = true;
        int32_t line_y = 0;
        for (const auto& entry : all) {
            const glyph_record& r = queue.glyphs[entry.first];
            // An icon's y is centred on its line, so the shift is undone before lines are
            // compared. An icon 20 high lies at y - 3, and adding (20 - 13) / 2 = 3 gives the
            // line's y again.
            const int32_t y = entry.second ? r.y + (r.height - font.line_height) / 2 : r.y;
            // Lines are told apart only by a change of y. A line with nothing visible leaves no
            // extra bar, and two commands laid out at the same y run together, as in "XYAB"
            // further down.
            if (!first && y != line_y)
                out += '|';
            first = false;
            line_y = y;
            if (entry.second)
                out += '@';
            else if (r.code > 0xFF)
                out += '#';
            else
                out += char(r.code);
        }
        return out;
    }

    // The x of each visible character relative to the command's x.
    std::vector<int32_t> visible_x() const
    {
        // Icons are left out, and so are spaces, which get records but are not listed as visible.
        // For "AB CDEF" wrapped after the space this gives six numbers, not seven.
        std::vector<int32_t> out;
        for (uint32_t i : queue.visible_glyphs)
            out.push_back(queue.glyphs[i].x - x0);
        return out;
    }
};

// --- control bytes ---------------------------------------------------------

struct control_case {
    const char* name;
    // A std::string rather than a pointer, because some cases hold zero bytes; the s suffix on the
    // literals keeps them.
    std::string text;
    uint32_t flags;
    std::string lines;
};

TEST_F(text_layout, control_bytes_with_and_without_their_flags)
{
    using namespace std::string_literals;
    // Literals are split after a hex escape where a hex digit follows: the escape takes all the
    // digits it finds, so "\x02BC" would be one character. By the case names, flag value 2 turns
    // on colour codes and 4 icons.
    const control_case cases[] = {
        {"line break", "AB\nCD"s, 0, "AB|CD"},
        {"colour code without its flag ends the line", "A\x02" "BC"s, 0, "A|BC"},
        {"pop without its flag ends the line", "A\x03" "B"s, 0, "A|B"},
        {"border code without its flag ends the line", "A\x04" "B"s, 0, "A|B"},
        {"border pop without its flag ends the line", "A\x05" "B"s, 0, "A|B"},
        {"colour code with its flag takes three bytes", "A\x02\x41\x42\x43" "B"s, 2, "AB"},
        {"zero colour bytes are taken as they are", "A\x02\x00\x00\x00" "B"s, 2, "AB"},
        {"border code with its flag", "A\x04\x01\x02\x03" "B\x05" "C"s, 2, "ABC"},
        {"icon without its flag is skipped, its id read as text", "A\x06\x34\x35"s, 0, "A45"},
        {"icon flag does not turn on colour codes", "A\x02" "B"s, 4, "A|B"},
        {"other controls are skipped", "A\x01\x07\x09\x0D\x1F" "B"s, 0, "AB"},
        {"zero byte ends the text", "AB\x00" "CD"s, 0, "AB"},
        {"double-byte character", "A\xB0\xA1" "B"s, 0, "A#B"},
        {"0x80 is a single-byte character", "\x80" "A"s, 0, "\x80" "A"},
    };
    for (const control_case& c : cases) {
        // Laying out appends to the queue, so without this a case would also see the records of
        // the cases before it.
        queue.clear();
        lay_out(command(c.text, c.flags));
        EXPECT_EQ(visible_lines(), c.lines) << c.name;
    }
}

TEST_F(text_layout, colour_codes_push_and_pop_per_stack)
{
    using namespace std::string_literals;
    // The fill is pushed before b and the border before c. The first \x03 brings white back at d,
    // the second finds an empty stack and leaves e white, and \x05 restores the black border for
    // f. Popping one stack does not touch the other.
    const std::string text = "a\x02\x00\x00\xFF" "b\x04\x10\x20\x30" "c\x03" "d\x03" "e\x05" "f"s;
    lay_out(command(text, text_colour_codes));
    struct expected {
        char code;
        uint32_t fill, border;
    } const want[] = {
        {'a', white, black},      {'b', 0xFF0000FF, black},      {'c', 0xFF0000FF, 0xFF102030},
        {'d', white, 0xFF102030}, {'e', white, 0xFF102030},      {'f', white, black},
    };
    // The codes themselves make no records. Stopping here on a wrong count also keeps the loop
    // below from indexing past the end.
    ASSERT_EQ(queue.glyphs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(queue.glyphs[i].code, want[i].code);
        EXPECT_EQ(queue.glyphs[i].fill_colour, want[i].fill) << i;
        EXPECT_EQ(queue.glyphs[i].border_colour, want[i].border) << i;
    }
    // The stacks are members of the queue, so a colour left on them would outlast the call that
    // pushed it.
    EXPECT_TRUE(queue.fill_colours.empty());
    EXPECT_TRUE(queue.border_colours.empty());
}

// A host measuring an icon may lay text out into the same queue: that call
// has colour stacks of its own, and the outer call's colours stand after it.
class nesting_icon_drawer : public icon_drawer {
public:
    // Runs while the outer call waits for the icon's size, which is the moment when two layouts
    // share one queue.
    std::function<void()> inside;
    int32_t get_size(uint32_t, int32_t* width, int32_t* height) override
    {
        // Calling an empty std::function throws, so a drawer with nothing set just reports its
        // size.
        if (inside)
            inside();
        *width = 6;
        *height = 13;
        return 1;
    }
    void draw(uint32_t, int32_t, int32_t, uint32_t, int32_t) override {}
};

TEST_F(text_layout, a_call_made_during_another_keeps_the_outer_colours)
{
    nesting_icon_drawer nesting;
    drawer = &nesting;
    // There is one push here but two pops. The second pop finds nothing of this call's own and
    // must not take the outer call's blue off the shared stack, or c would come out white.
    const text_command inner = command("x\x02\x01\x02\x03y\x03\x03z"s, text_colour_codes);
    bool nested = false;
    nesting.inside = [&] {
        // The flag is set before the inner call, so the inner text is laid out once however often
        // the size is asked for. A second run would add three more records and break the count of
        // 8.
        if (!nested) {
            nested = true;
            lay_out(inner);
        }
    };
    const std::string text = "a\x02\x00\x00\xFF" "b\x06\x01\x00" "c\x03" "d"s;
    lay_out(command(text, text_colour_codes | text_inline_icons));
    // The inner x, y and z stand before the icon's record, the one with code 1, because the size
    // is asked for before that record is added.
    struct expected {
        char code;
        uint32_t fill;
    } const want[] = {{'a', white}, {'b', 0xFF0000FF}, {'x', white}, {'y', 0xFF010203},
                      {'z', white}, {1, 0xFF0000FF},   {'c', 0xFF0000FF}, {'d', white}};
    ASSERT_EQ(queue.glyphs.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(queue.glyphs[i].code, want[i].code) << i;
        EXPECT_EQ(queue.glyphs[i].fill_colour, want[i].fill) << i;
    }
    EXPECT_TRUE(queue.fill_colours.empty());
}

TEST_F(text_layout, truncated_codes_end_the_text)
{
    using namespace std::string_literals;
    struct truncated_case {
        const char* name;
        std::string text;
        // Where a length is given, the string holds the rest of the code beyond it. Length 5
        // leaves the colour code two of its three bytes, so a reader that ran past the length
        // would find a complete code.
        uint32_t length;  // 0: the text's size
        uint32_t flags;
    } const cases[] = {
        {"colour code with two bytes", "AB\x02\x10\x20"s, 0, 2},
        {"colour code cut by the length", "AB\x02\x10\x20\x30" "C"s, 5, 2},
        {"border code with one byte", "AB\x04\x10"s, 0, 2},
        {"icon with one id byte", "AB\x06\x01"s, 0, 4},
        {"double-byte lead at the end", "AB\xB0"s, 0, 0},
        {"double-byte cut by the length", "AB\xB0\xA1"s, 3, 0},
        {"double-byte trail is the terminating zero", "AB\xB0"s, text_length_to_zero, 0},
    };
    icons.sizes[0x2010] = {4, 4};
    icons.sizes[0x0110] = {4, 4};
    for (const truncated_case& c : cases) {
        queue.clear();
        icons.asked.clear();
        text_command cmd = command(c.text, c.flags);
        // The zero-terminated case keeps a large length on purpose: the byte after the lead 0xB0
        // is then the string's own terminator, which must end the text and not be taken as a trail
        // byte.
        if (c.length)
            cmd.length = c.length;
        lay_out(cmd);
        EXPECT_EQ(visible_lines(), "AB") << c.name;
        // Counts all records, not just the visible ones, so a half-read code cannot leave an
        // undrawn record behind.
        EXPECT_EQ(queue.glyphs.size(), 2u) << c.name;
        EXPECT_TRUE(queue.glyphs[0].fill_colour == white && queue.glyphs[1].border_colour == black) << c.name;
        EXPECT_TRUE(icons.asked.empty()) << c.name;
    }
}

TEST_F(text_layout, inline_icons_ask_the_host_by_id)
{
    using namespace std::string_literals;
    const std::string text = "A\x06\x34\x12" "B\x06\x99\x00" "C"s;
    icons.sizes[0x1234] = {10, 9};
    lay_out(command(text, text_inline_icons));
    // The id is stored low byte first, so 34 12 is 0x1234 and 99 00 is 0x99. The drawer is asked
    // once for each code, in text order, even for an icon it does not know.
    EXPECT_EQ(icons.asked, (std::vector<uint32_t>{0x1234, 0x99}));
    EXPECT_EQ(visible_lines(), "A@BC") << "an unknown icon makes nothing";
    ASSERT_EQ(queue.visible_icons.size(), 1u);
    const glyph_record& icon = queue.glyphs[queue.visible_icons[0]];
    EXPECT_EQ(icon.code, 0x1234);
    EXPECT_EQ(icon.width, 10);
    EXPECT_EQ(icon.height, 9);
    // This array runs parallel to queue.glyphs, with one entry for each record and 1 marking an
    // icon.
    EXPECT_EQ(queue.glyph_is_icon, (std::vector<uint8_t>{0, 1, 0, 0}));
    // 'C' follows 'B' directly: the unknown icon took no room.
    EXPECT_EQ(visible_x(), (std::vector<int32_t>{0, 6 + 12, 6 + 12 + 6}));

    queue.clear();
    // The two id bytes must still be consumed when no drawer is given; otherwise 0x34 would show
    // up as the character '4'.
    drawer = nullptr;
    lay_out(command(text, text_inline_icons));
    EXPECT_EQ(visible_lines(), "ABC") << "without a drawer icons take no room";
    EXPECT_EQ(visible_x(), (std::vector<int32_t>{0, 6, 12}));
}

// --- advances and rectangles -------------------------------------------------

TEST_F(text_layout, pen_advances_come_from_the_text_size)
{
    // The advance is read off indirectly: a Z follows each element, and its x is the pen position
    // the element left behind.
    struct advance_case {
        const char* name;
        int32_t char_size;
        std::string element;
        int32_t icon_width;
        bool single_byte_char_set;
        int32_t advance;
    } const cases[] = {
        {"single-byte letter", 12, "A", 0, false, 6},
        {"odd size truncates", 13, "A", 0, false, 6},
        {"double-byte character", 12, "\xB0\xA1", 0, false, 12},
        {"single-byte set: two letters", 12, "\xB0\xA1", 0, true, 12},
        {"icon of three half steps", 12, "\x06\x01\x00"s, 13, false, 18},
        {"icon of one half step", 12, "\x06\x01\x00"s, 6, false, 6},
        {"icon of exactly two steps", 12, "\x06\x01\x00"s, 12, false, 12},
        {"icon of width 0 still one step", 12, "\x06\x01\x00"s, 0, false, 6},
        {"size 1: icon advances its width", 1, "\x06\x01\x00"s, 5, false, 5},
        {"size 0: icon advances its width", 0, "\x06\x01\x00"s, 7, false, 7},
        {"negative size: icon advances its width", -4, "\x06\x01\x00"s, 3, false, 3},
    };
    for (const advance_case& c : cases) {
        queue.clear();
        // Set afresh for each case, so that the one case with a single-byte set does not affect
        // those after it.
        options.single_byte_char_set = c.single_byte_char_set;
        icons.sizes[1] = {c.icon_width, 4};
        text_command cmd = command(c.element + "Z", text_inline_icons);
        cmd.char_size = c.char_size;
        lay_out(cmd);
        ASSERT_FALSE(queue.glyphs.empty()) << c.name;
        EXPECT_EQ(queue.glyphs.back().x - x0, c.advance) << c.name;
    }
}

TEST_F(text_layout, rectangles_take_the_font_cell_and_icons_centre_on_the_line)
{
    icons.sizes[1] = {10, 20};
    icons.sizes[2] = {10, 8};
    icons.sizes[3] = {10, 9};
    // Records 0 to 4 are the letter, the double-byte character, icons 1 and 2, and icon 3 alone on
    // the second line. The indices below rely on this order.
    const std::string text = "A\xB0\xA1\x06\x01\x00\x06\x02\x00\n\x06\x03\x00"s;
    text_command cmd = command(text, text_inline_icons);
    lay_out(cmd);
    ASSERT_EQ(queue.glyphs.size(), 5u);
    const glyph_record& a = queue.glyphs[0];
    EXPECT_EQ(a.width, font.single_width);
    EXPECT_EQ(a.height, font.line_height);
    EXPECT_EQ(a.y, y0);
    EXPECT_EQ(queue.glyphs[1].width, font.double_width);
    EXPECT_EQ(queue.glyphs[1].code, 0xA1B0) << "the first byte is the low byte";
    EXPECT_EQ(queue.glyphs[2].y, y0 - 3) << "(20 - 13) / 2 above the line";
    EXPECT_EQ(queue.glyphs[3].y, y0 + 2) << "(8 - 13) / 2 truncates towards zero";
    EXPECT_EQ(queue.glyphs[4].y, y0 + line_height + 2);

    queue.clear();
    // The sizes the host reports are scaled before they are stored: 10 by 20 becomes 15 by 30. The
    // text is not affected by this factor.
    cmd.icon_scale = 1.5f;
    lay_out(cmd);
    EXPECT_EQ(queue.glyphs[2].width, 15);
    EXPECT_EQ(queue.glyphs[2].height, 30);
    EXPECT_EQ(queue.glyphs[4].height, 13) << "13.5 truncated";
}

// --- wrapping ----------------------------------------------------------------

struct wrap_case {
    const char* name;
    std::string text;
    int32_t wrap_width;
    bool word_wrap;
    // Written in the form of visible_lines(), so the space at which a line was broken does not
    // appear.
    std::string lines;
    std::vector<int32_t> x;  // visible characters, relative; empty: not checked
};

TEST_F(text_layout, wrapping_by_both_break_rules)
{
    using namespace std::string_literals;
    const std::string db = "\xB0\xA1";
    // A line wraps when a record would take the pen past the width. At 30, "AB CDEF" has C at 18
    // and D at 24; E would end at 36, so C, D and E move down and C starts at 0. A record alone on
    // its line stays even if too wide, since moving it down again would go on forever.
    const wrap_case cases[] = {
        {"any character", "ABCDEFGH", 20, false, "ABC|DEF|GH", {0, 6, 12, 0, 6, 12, 0, 6}},
        {"a pen exactly at the width does not wrap", "ABC", 18, false, "ABC", {}},
        {"one past the width wraps", "ABCD", 18, false, "ABC|D", {}},
        {"word moves whole, its space stays undrawn", "AB CDEF", 30, true, "AB|CDEF", {0, 6, 0, 6, 12, 18}},
        {"without word wrap the word is cut", "AB CDEF", 30, false, "ABCD|EF", {0, 6, 18, 24, 0, 6}},
        {"no break point: cut at the character", "ABCDEFGH", 20, true, "ABC|DEF|GH", {}},
        {"double-byte characters are break points", db + db + db + db, 30, true, "##|##", {0, 12, 0, 12}},
        {"letters after a double-byte character break there", "A" + db + "BCDE", 30, true, "A#|BCDE", {}},
        {"spaces after a wrap are dropped", "ABC  DE", 20, true, "ABC|DE", {0, 6, 12, 0, 6}},
        {"without word wrap they are kept", "ABC  DE", 20, false, "ABC|D|E", {0, 6, 12, 12, 0}},
        {"spaces after a line break stay", "A\n  B", 20, true, "A|B", {0, 12}},
        {"a single wide record keeps its line", "A\x06\x01\x00" "B"s, 20, false, "A|@|B", {0, 0}},
        {"a wide icon is a break point", "AB\x06\x01\x00" "C"s, 20, true, "AB|@|C", {}},
    };
    // Wider than both the widths of 20 used with it, so this icon cannot fit on a line even by
    // itself.
    icons.sizes[1] = {50, 13};
    for (const wrap_case& c : cases) {
        queue.clear();
        options.word_wrap = c.word_wrap;
        text_command cmd = command(c.text, text_inline_icons);
        cmd.wrap_width = c.wrap_width;
        lay_out(cmd);
        EXPECT_EQ(visible_lines(), c.lines) << c.name;
        if (!c.x.empty()) {
            EXPECT_EQ(visible_x(), c.x) << c.name;
        }
        // Looks at every record, undrawn spaces included. A record moved by a wrap must still be a
        // whole number of 15-pixel lines below the origin, plus the centring shift if it is an
        // icon.
        for (size_t i = 0; i < queue.glyphs.size(); ++i)
            EXPECT_EQ((queue.glyphs[i].y - y0) % line_height,
                      queue.glyph_is_icon[i] ? (font.line_height - queue.glyphs[i].height) / 2 : 0)
                << c.name << ": moved records go down whole lines";
    }
}

TEST_F(text_layout, wrap_moves_records_down_one_line)
{
    text_command cmd = command("ABCDEFGH");
    cmd.wrap_width = 20;
    lay_out(cmd);
    ASSERT_EQ(queue.glyphs.size(), 8u);
    // Line numbers, not pixels. At a width of 20 the fourth record would end at 24, so each line
    // takes three and the last one the remaining two.
    const int32_t expected_y[] = {0, 0, 0, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(queue.glyphs[i].y, y0 + expected_y[i] * line_height) << i;
}

// --- justification -----------------------------------------------------------

struct justify_case {
    const char* name;
    std::string text;
    int32_t wrap_width;
    bool word_wrap;
    std::vector<int32_t> x;
};

TEST_F(text_layout, justification_spreads_the_slack_over_the_gaps)
{
    const std::string db = "\xB0\xA1";
    // Cells are 6 wide here, so a line's extent is its last pen position.
    font.single_width = 6;
    font.double_width = 12;
    // A justified line ends exactly at the wrap width: 65 + 6 = 71, 67 + 6 = 73 and 28 + 12 = 40.
    // In the double-byte case the slack of 4 is split over two gaps, moving the second character
    // from 12 to 14 and the third from 24 to 28.
    const justify_case cases[] = {
        // 66 wide in 71: 5 pixels over 2 gaps, the extra one to the first.
        {"three words", "AAA BBB CCC DDD", 71, true, {0, 6, 12, 27, 33, 39, 53, 59, 65, 0, 6, 12}},
        // 7 over 5 gaps: 1 each, 2 extra on every 2nd gap from the first.
        {"remainder on every p-th gap", "A B C D E F G", 73, true, {0, 14, 27, 41, 54, 67, 0}},
        {"double-byte neighbours are gaps", db + db + db + db, 40, false, {0, 14, 28, 0}},
        {"a line without gaps stays", "ABCDEFGH", 20, false, {0, 6, 12, 0, 6, 12, 0, 6}},
        {"the last line of a paragraph stays", "AB C\nDE F", 100, true, {0, 6, 18, 0, 6, 18}},
    };
    // Stays on for every case; the ones that keep their plain positions show when justification
    // leaves a line alone.
    options.text_justification = true;
    for (const justify_case& c : cases) {
        queue.clear();
        options.word_wrap = c.word_wrap;
        text_command cmd = command(c.text);
        cmd.wrap_width = c.wrap_width;
        lay_out(cmd);
        EXPECT_EQ(visible_x(), c.x) << c.name;
    }
}

TEST_F(text_layout, justification_counts_two_gaps_beside_a_space_before_a_double_byte_character)
{
    // "A B" then a double-byte character: after the space one gap, and one
    // more because the record is double-byte; a third between B and it.
    font.single_width = 6;
    font.double_width = 12;
    options.text_justification = true;
    options.word_wrap = true;
    text_command cmd = command("A \xB0\xA1" "B\xB0\xA1" "CCCC");
    // A0 sp6 #12 B24 #30 then C at 42: 42 + 6 > 47 wraps before the C's.
    cmd.wrap_width = 47;
    lay_out(cmd);
    // Gaps: (sp,#) two, (#,B) one, (B,#) one: 4 gaps; slack 47 - 42 = 5:
    // 1 each and the extra to the first.
    const std::vector<int32_t> x = visible_x();
    // Only the first line matters here. Its last character ends at 35 + 12 = 47, so the slack is
    // used up exactly.
    ASSERT_GE(x.size(), 4u);
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(x[1], 12 + 2 + 1);
    EXPECT_EQ(x[2], 24 + 4);
    EXPECT_EQ(x[3], 30 + 5);
}

// --- the kept window -----------------------------------------------------------

struct window_case {
    const char* name;
    uint32_t first_line, end_line;
    int32_t wrap_width;
    std::string lines;
    // Includes records outside the window, which are made but not listed as visible. In the
    // wrapped case these are four for the first two lines and the L that opens the third, which
    // ends the reading.
    size_t records;  // made by the command
};

TEST_F(text_layout, only_the_kept_window_is_drawn)
{
    // An empty or inverted window makes no records at all, while one past the end of the text
    // still reads all ten. Minus one widened is the largest line number, so with an end of 2 that
    // window is inverted.
    const window_case cases[] = {
        {"all lines", 0, text_no_end_line, text_no_wrap, "L0|L1|L2|L3|L4", 10},
        {"lines 2 and 3; reading stops when line 4 begins", 2, 4, text_no_wrap, "L2|L3", 8},
        {"from line 3 on", 3, text_no_end_line, text_no_wrap, "L3|L4", 10},
        {"window past the text", 7, 9, text_no_wrap, "", 10},
        {"wrapped: only the middle line", 1, 2, 12, "L1", 5},
        {"empty window", 2, 2, text_no_wrap, "", 0},
        {"inverted window", 3, 1, text_no_wrap, "", 0},
        {"inverted window with wrapping", 3, 1, 6, "", 0},
        {"negative first line widened", uint32_t(-1), uint32_t(-1 + 3), text_no_wrap, "", 0},
        {"negative first line with no end", uint32_t(-2), text_no_end_line, text_no_wrap, "", 0},
    };
    for (const window_case& c : cases) {
        queue.clear();
        // An earlier command's records stay whatever this one does.
        lay_out(command("XY"));
        const size_t before = queue.glyphs.size();
        text_command cmd = command("L0\nL1\nL2\nL3\nL4");
        // The wrapped variant has no line breaks, so its lines come from the wrap width alone: 12
        // holds two characters of 6.
        if (c.wrap_width != text_no_wrap)
            cmd = command("L0L1L2L3L4");
        cmd.first_line = c.first_line;
        cmd.end_line = c.end_line;
        cmd.wrap_width = c.wrap_width;
        // Far from the y of the first command, so visible_lines() puts a bar between the two; it
        // is stripped again below.
        cmd.y = 500;
        lay_out(cmd);
        std::string lines = visible_lines();
        ASSERT_EQ(lines.substr(0, 2), "XY") << c.name;
        lines = lines.substr(2);
        if (!lines.empty() && lines[0] == '|')
            lines = lines.substr(1);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(queue.glyphs.size() - before, c.records) << c.name;
        if (!c.lines.empty()) {
            // Entries 0 and 1 are the X and Y of the earlier command, so entry 2 is the first
            // visible one of this command.
            const glyph_record& first = queue.glyphs[queue.visible_glyphs[2]];
            EXPECT_EQ(first.y, 500) << c.name << ": the first kept line lies at y";
            EXPECT_EQ(first.x, x0) << c.name;
        }
    }
}

TEST_F(text_layout, wrap_at_the_window_end_removes_only_this_commands_entries)
{
    icons.sizes[1] = {6, 6};
    lay_out(command("\x06\x01\x00" "XY"s, text_inline_icons));
    // Each wrap moves one record; the one moved into line 1 leaves the lists.
    text_command cmd = command("A\x06\x01\x00"s, text_inline_icons);
    cmd.wrap_width = 6;
    cmd.end_line = 1;
    lay_out(cmd);
    // Records 0 to 2 belong to the first command, 3 is the A and 4 the icon that wrapped out of
    // the window. Taking out 4 must leave the earlier icon, record 0, in its list.
    EXPECT_EQ(queue.visible_glyphs, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(queue.visible_icons, (std::vector<uint32_t>{0}));

    // With word wrap the moved word's trailing records all go.
    queue.clear();
    options.word_wrap = true;
    lay_out(command("XY"));
    cmd = command("AB CD");
    cmd.wrap_width = 24;
    cmd.end_line = 1;
    lay_out(cmd);
    EXPECT_EQ(visible_lines(), "XYAB");
}

// --- centring ------------------------------------------------------------------

struct centre_case {
    const char* name;
    std::string text;
    int32_t wrap_width;
    uint32_t first_line;
    int32_t shift;
};

TEST_F(text_layout, centring_moves_the_kept_lines_left)
{
    const centre_case cases[] = {
        {"a single line by half its width", "ABCDEFGHIJ", text_no_wrap, 0, 30},
        {"wrapped text by half the wrap width", "ABCDEFGH", 20, 0, 10},
        {"several lines without a wrap width: the widest", "AB\nABCD\nA", text_no_wrap, 0, 12},
        {"the widest of the kept lines", "ABCDEFGH\nAB", text_no_wrap, 1, 6},
        {"odd widths truncate", "A\xB0\xA1", text_no_wrap, 0, 9},
    };
    for (const centre_case& c : cases) {
        queue.clear();
        lay_out(command("XY"));
        text_command cmd = command(c.text, text_centred);
        cmd.wrap_width = c.wrap_width;
        cmd.first_line = c.first_line;
        text_command plain = cmd;
        // The same command without the flag gives the positions to compare with, so the cases need
        // only state the shift.
        plain.flags = 0;
        lay_out(plain);
        std::vector<int32_t> uncentred = visible_x();
        queue.clear();
        lay_out(command("XY"));
        lay_out(cmd);
        const std::vector<int32_t> centred = visible_x();
        ASSERT_EQ(centred.size(), uncentred.size()) << c.name;
        EXPECT_EQ(centred[0], 0) << c.name << ": earlier records stay";
        EXPECT_EQ(centred[1], 6) << c.name;
        // Starts at 2 to pass over the X and Y, which were checked to be unmoved just above.
        for (size_t i = 2; i < centred.size(); ++i)
            EXPECT_EQ(centred[i], uncentred[i] - c.shift) << c.name << " " << i;
    }
}

TEST_F(text_layout, centring_moves_icons_too)
{
    icons.sizes[1] = {6, 6};
    lay_out(command("AB\x06\x01\x00"s, text_centred | text_inline_icons));
    ASSERT_EQ(queue.visible_icons.size(), 1u);
    // The icon's pen position is 12 and its width 6, so the line is 18 wide and moves left by 9.
    EXPECT_EQ(queue.glyphs[queue.visible_icons[0]].x, x0 + 12 - 9);
}

// --- limits ----------------------------------------------------------------------

TEST(text_wrap_width, host_wrap_width_gains_two_without_overflow)
{
    // Zero and negative widths mean no wrapping. The largest width that can take the extra two is
    // max - 2; above it the sum would overflow, which is undefined for signed integers, so those
    // widths also come out as no wrapping.
    const int32_t max = std::numeric_limits<int32_t>::max();
    const std::pair<int32_t, int32_t> cases[] = {
        {0, text_no_wrap},   {-5, text_no_wrap},       {std::numeric_limits<int32_t>::min(), text_no_wrap},
        {1, 3},              {100, 102},               {max - 2, max},
        {max - 1, text_no_wrap}, {max, text_no_wrap},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host_text_wrap_width(c.first), c.second) << c.first;
}

TEST_F(text_layout, a_wrap_width_below_one_record_ends_every_line_and_terminates)
{
    for (int32_t wrap : {0, -1, std::numeric_limits<int32_t>::min()}) {
        // Cleared once for both word wrap settings, so their results stand in one string. The
        // second command starts again at y0, and that change of y gives the bar between C and A.
        queue.clear();
        for (bool word_wrap : {false, true}) {
            options.word_wrap = word_wrap;
            text_command cmd = command("AB C");
            cmd.wrap_width = wrap;
            lay_out(cmd);
        }
        EXPECT_EQ(visible_lines(), "A|B|C|A|B|C") << wrap;
    }
}

TEST_F(text_layout, extreme_values_saturate)
{
    const int32_t max = std::numeric_limits<int32_t>::max(), min = std::numeric_limits<int32_t>::min();
    // Multiplied by the scale of 1e30 these sizes leave the range of int32_t, and converting such
    // a float directly is undefined in C++. They have to be limited first, to max and min as
    // checked below.
    icons.sizes[1] = {max, max};
    icons.sizes[2] = {-max, 4};
    // No wrap width and a pen far past the right edge: no wrap, no overflow.
    text_command cmd = command("\xB0\xA1\xB0\xA1\xB0\xA1\x06\x01\x00\x06\x02\x00" "A"s, text_inline_icons);
    // Five short of the limit, so the first record keeps its exact x and the very next advance
    // runs into the limit.
    cmd.x = max - 5;
    cmd.char_size = max;
    cmd.icon_scale = 1e30f;
    lay_out(cmd);
    ASSERT_EQ(queue.glyphs.size(), 6u);
    EXPECT_EQ(queue.glyphs[0].x, max - 5);
    EXPECT_EQ(queue.glyphs[1].x, max);
    EXPECT_EQ(queue.glyphs[5].x, max);
    EXPECT_EQ(queue.glyphs[3].width, max);
    EXPECT_EQ(queue.glyphs[3].height, max);
    EXPECT_EQ(queue.glyphs[4].width, min);
    EXPECT_EQ(visible_lines(), "###@@A");
    // Centred by half of about eleven billion pixels: every record at the
    // left end.
    queue.clear();
    cmd.flags |= text_centred;
    lay_out(cmd);
    // This works only if the text's width is not itself limited to 32 bits. Half of max is about
    // 1.07 billion, and a record at max would then end up far to the right of min.
    for (const glyph_record& r : queue.glyphs)
        EXPECT_EQ(r.x, min);

    queue.clear();
    cmd = command("A\nB\n\x06\x01\x00"s, text_inline_icons);
    cmd.x = min;
    cmd.y = min;
    // The largest first line that still fits a signed integer is accepted: the text is read and
    // its three records are made, none of them in the window.
    cmd.first_line = uint32_t(max);
    cmd.line_height = max;
    // A NaN cannot be converted to an integer either, and comparisons with it are false, so it
    // needs a result of its own: size 0.
    cmd.icon_scale = std::numeric_limits<float>::quiet_NaN();
    lay_out(cmd);
    ASSERT_EQ(queue.glyphs.size(), 3u);
    EXPECT_EQ(queue.glyphs[0].y, min);
    EXPECT_EQ(queue.glyphs[2].width, 0) << "NaN scale";

    queue.clear();
    cmd = command("ABCDEFGH");
    cmd.x = min;
    // A negative size makes the pen move left with each character. It starts at min, so the second
    // record is held there.
    cmd.char_size = -max;
    cmd.wrap_width = 10;
    lay_out(cmd);
    EXPECT_EQ(visible_lines(), "ABCDEFGH") << "a pen that runs left never wraps";
    EXPECT_EQ(queue.glyphs[1].x, min);
}

TEST_F(text_layout, null_text_queues_nothing)
{
    text_command cmd = command("AB");
    // The length is still 2, so it is the null pointer and not an empty text that has to stop the
    // layout.
    cmd.text = nullptr;
    lay_out(cmd);
    EXPECT_TRUE(queue.glyphs.empty());
}

TEST_F(text_layout, explicit_length_and_terminating_zero_read_the_same)
{
    // The second id byte of the icon is zero. In the zero-terminated reading it belongs to the
    // code and must not end the text, or the D would be missing.
    const std::string text = "AB\x02\x01\x02\x03" "C\n\xB0\xA1\x06\x01\x00" "D"s;
    icons.sizes[1] = {7, 7};
    lay_out(command(text, 7));
    // A copy, since the queue is cleared and filled again before the two results are compared.
    const std::vector<glyph_record> by_length = queue.glyphs;
    queue.clear();
    text_command cmd = command(text, 7);
    cmd.length = text_length_to_zero;
    lay_out(cmd);
    ASSERT_EQ(queue.glyphs.size(), by_length.size());
    for (size_t i = 0; i < by_length.size(); ++i) {
        EXPECT_EQ(queue.glyphs[i].code, by_length[i].code);
        EXPECT_EQ(queue.glyphs[i].x, by_length[i].x);
        EXPECT_EQ(queue.glyphs[i].fill_colour, by_length[i].fill_colour);
    }
}

// --- storage -----------------------------------------------------------------------

TEST_F(text_layout, steady_layout_does_not_allocate)
{
    icons.sizes[1] = {9, 9};
    options.word_wrap = true;
    options.text_justification = true;
    const std::string text =
        "Some \x02\x10\x20\x30wrapped\x03 text \x06\x01\x00 with \x04\x01\x02\x03" "codes\xB0\xA1\xB0\xA1\n"s
        "and a second paragraph that wraps again";
    // The flags, together with word wrap and justification, send the command through wrapping,
    // colours, icons and centring, so the working storage of these steps is measured too.
    text_command cmd = command(text, 7);
    cmd.wrap_width = 60;
    // The fake drawer notes each id it is asked for. Room for 1000 covers the 40 requests of both
    // frames, so its own list does not grow while allocations are counted.
    icons.asked.reserve(1000);
    // The first frame lets the queue grow to the size it needs; the second does the same work and
    // is counted. It can stay at zero only if clear() keeps the storage.
    for (int frame = 0; frame < 2; ++frame) {
        if (frame == 1) {
            allocations = 0;
            counting_allocations = true;
        }
        for (int i = 0; i < 20; ++i)
            lay_out(cmd);
        // Switched off before the checks and the clean-up, so that only the layout calls are
        // measured.
        counting_allocations = false;
        EXPECT_FALSE(queue.visible_glyphs.empty());
        queue.clear();
    }
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
