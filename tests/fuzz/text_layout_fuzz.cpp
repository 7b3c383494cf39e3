// Text layout of arbitrary bytes under parameters taken from the input's
// head, after an earlier command in the same queue: records and lists stay
// consistent, the earlier command is untouched, kept characters lie inside
// the window and, without justification, inside the wrap width.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sprite_font/text_layout.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/fake_text_font.h"

namespace {

// These bytes become the command, the options and the font's sizes; the text starts behind them.
constexpr size_t head_size = 8;
constexpr size_t max_text = 4096;  // keeps each run short

class fuzz_icons : public icon_drawer {
public:
    // Odd ids are known, with a size from their bits.
    int32_t get_size(uint32_t id, int32_t* width, int32_t* height) override
    {
        // Known widths run from -8 to 55 and heights from 0 to 31, so icons of zero or negative
        // width occur too. Id 0x7F gives 63 - 8 = 55 wide and 0 high.
        if (!(id & 1))
            return 0;
        *width = int32_t(id >> 1 & 63) - 8;
        *height = int32_t(id >> 7 & 31);
        return 1;
    }
    void draw(uint32_t, int32_t, int32_t, uint32_t, int32_t) override {}
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < head_size || size - head_size > max_text)
        return 0;
    const uint8_t* head = data;
    const bool to_zero = head[7] & 0x80;
    text_layout_options options{(head[1] & 1) != 0, (head[1] & 2) != 0, (head[1] & 4) != 0};
    fake_text_font font;
    // The font's line height and the command's line height come from the two halves of one byte.
    // 0x3C gives 13 here and 4 below.
    font.line_height = 1 + (head[5] & 15);
    font.single_width = head[6] & 15;
    font.double_width = head[6] >> 4;
    fuzz_icons icons;

    std::vector<char> text(data + head_size, data + size);
    text.insert(text.end(), 4, '\0');  // parameter bytes after the terminator are the host's promise

    text_command command{};
    command.font = 1;
    command.text = text.data();
    // With the special length the layout has to find the end by itself, at the first zero, which
    // may come before the end of the input.
    command.length = to_zero ? text_length_to_zero : uint32_t(size - head_size);
    command.x = 40;
    command.y = 30;
    // Widths run from -4 to 123, so negative and very narrow ones are tried; the top bit turns
    // wrapping off.
    command.wrap_width = (head[3] & 0x80) ? text_no_wrap : int32_t(head[3] & 0x7F) - 4;
    command.first_line = head[4] & 7;
    command.end_line = (head[4] & 0x80) ? text_no_end_line : uint32_t(head[4] >> 3 & 15);
    // The added 1 keeps this above zero, which the remainder and the division in the checks below
    // need.
    command.line_height = 1 + (head[5] >> 4);
    // The byte is read as signed, which gives sizes from -32 to 31; 48 becomes 12.
    command.char_size = int32_t(int8_t(head[2])) / 4;
    command.fill_colour = 0xFFFFFFFF;
    command.border_colour = 0xFF000000;
    command.icon_scale = float(head[7] & 0x7F) / 32.0f;
    command.flags = head[0] & 7;

    text_queue queue;
    const char earlier[] = "X Y";
    // The earlier command shares the position and sizes but has no line limit, wrapping or flags,
    // so its three characters do not depend on those bytes of the head.
    text_command first = command;
    first.text = earlier;
    first.length = 3;
    first.first_line = 0;
    first.end_line = text_no_end_line;
    first.wrap_width = text_no_wrap;
    first.flags = 0;
    lay_out_text(first, font, &icons, options, queue);
    // These are copies because the second layout adds to the same lists.
    const std::vector<glyph_record> before = queue.glyphs;
    const std::vector<uint32_t> visible_before = queue.visible_glyphs;

    lay_out_text(command, font, &icons, options, queue);

    check(queue.glyph_is_icon.size() == queue.glyphs.size());
    check(queue.fill_colours.empty() && queue.border_colours.empty());
    // Each byte of text may give at most one record, which bounds how far the queue can grow.
    check(queue.glyphs.size() - before.size() <= size - head_size);
    for (size_t i = 0; i < before.size(); ++i)
        check(std::memcmp(&before[i], &queue.glyphs[i], sizeof(glyph_record)) == 0);
    check(queue.visible_glyphs.size() >= visible_before.size());
    for (size_t i = 0; i < visible_before.size(); ++i)
        check(queue.visible_glyphs[i] == visible_before[i]);
    if (command.first_line >= command.end_line)
        check(queue.glyphs.size() == before.size());

    const bool wraps = command.wrap_width != text_no_wrap;
    for (size_t i = 0; i < queue.visible_glyphs.size(); ++i) {
        const uint32_t index = queue.visible_glyphs[i];
        // The visible list leaves out icons and spaces, though both may have records of their own.
        check(index < queue.glyphs.size() && !queue.glyph_is_icon[index] && queue.glyphs[index].code != 0x20);
        if (i > 0)
            check(index > queue.visible_glyphs[i - 1]);
        // The earlier command's entries have been checked for order by now; the position rules
        // below use the second command's values and do not apply to them.
        if (i < visible_before.size())
            continue;
        const glyph_record& r = queue.glyphs[index];
        const int32_t offset = r.y - command.y;
        check(offset % command.line_height == 0);
        const uint32_t line = uint32_t(offset / command.line_height);
        check(offset >= 0 && line < command.end_line - command.first_line);
        // The limit is on where a character starts, and it may start exactly at the wrap width.
        // Negative widths and sizes are left out, as are centring and justification, which move
        // characters.
        if (wraps && command.wrap_width >= 0 && command.char_size >= 0 && !options.text_justification &&
            !(command.flags & text_centred))
            check(r.x >= command.x && r.x - command.x <= command.wrap_width);
    }
    // The earlier text has no icons, so each visible one must come from the second command.
    for (uint32_t index : queue.visible_icons)
        check(index >= before.size() && index < queue.glyphs.size() && queue.glyph_is_icon[index]);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    auto seed = [](std::vector<uint8_t> head, const std::string& text) {
        head.insert(head.end(), text.begin(), text.end());
        return head;
    };
    using namespace std::string_literals;
    // The s suffix keeps zeros inside the text, as in the last seed, where a plain literal would
    // end at the first one. The first head means no wrapping, no end line, character size 12 and
    // icon scale 1.
    return {
        seed({0, 0, 48, 0x80, 0x80, 0x3C, 0x67, 0x20}, "plain text\nsecond line"),
        seed({7, 6, 48, 40, 0x80, 0x3C, 0x67, 0x20},
             "Colour \x02\x10\x20\x30words\x03 and \x06\x03\x05icons\x04\x01\x02\x03 wrap\x05 and justify"s),
        seed({6, 0, 48, 30, 0x21, 0x3C, 0xC6, 0xA0}, "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4\xB0\xA5\n\xB0\xA6"s),
        seed({1, 3, 4, 6, 0x11, 0x2C, 0x67, 0x20}, "a b c d e f g h i j k l"),
        seed({5, 2, 1, 10, 0x80, 0x3C, 0x67, 0x7F}, "\x06\x7F\x00\x06\xFF\x01 x \x06\x01\x00"s),
    };
}
