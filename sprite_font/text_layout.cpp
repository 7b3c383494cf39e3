/*
 * Lays out one text command in a single pass over its bytes, appending to a queue shared with
 * other commands. read() decodes the bytes; each character or icon becomes a record at the pen,
 * and moving the pen on may wrap the line, which shifts records already appended. Lines before the
 * kept window are laid out too, since they decide where later lines begin, and the visible lists
 * pick out what is drawn. Centring runs last, once the widths are known. Indices taken at the
 * start keep the pass off earlier commands' records.
 */
#include "sprite_font/text_layout.h"

#include <algorithm>
#include <limits>

#include "base/saturating_truncation.h"
#include "base/settings.h"
#include "include/icon_drawer.h"

namespace {

// Pens and record positions are worked out in 64 bits and kept within this
// bound, far outside any screen, so that no text can overflow them; records
// store them saturated to 32 bits.
constexpr int64_t pen_bound = int64_t(1) << 40;

int64_t bounded(int64_t value)
{
    return std::min(std::max(value, -pen_bound), pen_bound);
}

int32_t saturated(int64_t value)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()),
                                     std::numeric_limits<int32_t>::max()));
}

constexpr uint16_t space = 0x20;

// Serves a single run(): the pen, line number and end flag start from their initial values and are
// not reset.
class layout_pass {
public:
    layout_pass(const text_command& command, text_metrics& font, icon_drawer* icons,
                const text_layout_options& options, text_queue& queue)
        : command_(command), font_(font), icons_(icons), options_(options), queue_(queue),
          wraps_(command.wrap_width != text_no_wrap), font_line_height_(font.get_line_height()),
          pen_x_(command.x), pen_y_(bounded(int64_t(command.y) - int64_t(command.first_line) * command.line_height)),
          line_start_(queue.glyphs.size()), first_visible_glyph_(queue.visible_glyphs.size()),
          first_visible_icon_(queue.visible_icons.size())
    {
    }

    void run()
    {
        // This call's stacks begin past whatever an outer call holds, so a
        // call made while another one runs leaves the outer's colours alone.
        fill_base_ = queue_.fill_colours.size();
        border_base_ = queue_.border_colours.size();
        // The command's own colours form the bottom entry of each stack. Pops never remove it, so
        // append() can read back() at any time.
        queue_.fill_colours.push_back(command_.fill_colour);
        queue_.border_colours.push_back(command_.border_colour);
        read();
        queue_.fill_colours.resize(fill_base_);
        queue_.border_colours.resize(border_base_);
        if (command_.flags & text_centred)
            centre();
    }

private:
    bool kept(uint32_t line) const { return command_.first_line <= line && line < command_.end_line; }

    // Icon ids share the code field with characters, so the tests below rule icons out first: an
    // icon with id 32 is not a space.
    bool is_icon(size_t i) const { return queue_.glyph_is_icon[i] != 0; }
    bool is_space(size_t i) const { return !is_icon(i) && queue_.glyphs[i].code == space; }
    bool is_double_byte(size_t i) const
    {
        return !is_icon(i) && !options_.single_byte_char_set && queue_.glyphs[i].code > 0x80;
    }
    bool is_break_point(size_t i) const { return is_icon(i) || is_double_byte(i) || is_space(i); }

    void read()
    {
        const uint8_t* text = reinterpret_cast<const uint8_t*>(command_.text);
        const bool to_zero = command_.length == text_length_to_zero;
        // Whether count bytes from at lie within the text.
        auto within = [&](uint64_t at, uint64_t count) { return to_zero || at + count <= command_.length; };
        // 64 bits wide, so that at + count cannot wrap round for a length near the 32-bit limit.
        uint64_t at = 0;
        while (!ended_ && within(at, 1)) {
            const uint8_t byte = text[at];
            // A zero byte ends the text even when a length was given.
            if (byte == 0)
                return;
            if (byte >= 0x20) {
                uint16_t code = byte;
                if (byte > 0x80 && !options_.single_byte_char_set) {
                    // A lead byte whose second byte is missing ends the text; taking a terminating
                    // zero as its second half would carry the pass beyond the end.
                    if (!within(at + 1, 1) || (to_zero && text[at + 1] == 0))
                        return;
                    // The lead byte goes into the low half: bytes 0xB0 0xA1 give code 0xA1B0.
                    code = uint16_t(byte | text[at + 1] << 8);
                    at += 1;
                }
                at += 1;
                place_character(code);
                continue;
            }
            const bool colour_codes = (command_.flags & text_colour_codes) != 0;
            if (byte >= 0x02 && byte <= 0x05 && colour_codes) {
                std::vector<uint32_t>& stack = byte <= 0x03 ? queue_.fill_colours : queue_.border_colours;
                const size_t base = byte <= 0x03 ? fill_base_ : border_base_;
                if (byte == 0x02 || byte == 0x04) {
                    if (!within(at + 1, 3))
                        return;
                    // Red, green and blue follow the code and alpha is made opaque: 0x02 0xFF 0x80
                    // 0x00 pushes 0xFFFF8000.
                    stack.push_back(0xFF000000u | uint32_t(text[at + 1]) << 16 | uint32_t(text[at + 2]) << 8 |
                                    text[at + 3]);
                    at += 4;
                } else {
                    // A surplus pop is ignored, which leaves the command's own colour in force.
                    if (stack.size() > base + 1)
                        stack.pop_back();
                    at += 1;
                }
            } else if (byte == 0x06 && (command_.flags & text_inline_icons)) {
                if (!within(at + 1, 2))
                    return;
                const uint32_t id = uint32_t(text[at + 1]) | uint32_t(text[at + 2]) << 8;
                at += 3;
                place_icon(id);
            } else if (byte == 0x0A || (byte >= 0x02 && byte <= 0x05)) {
                // Bytes 0x02 to 0x05 arrive here when colour codes are off, and then break the
                // line as 0x0A does.
                at += 1;
                break_line();
            } else {
                // Other control bytes, such as tab and carriage return, take no room. So does 0x06
                // without the icon flag, and its two id bytes are then read as ordinary text.
                at += 1;
            }
        }
    }

    void break_line()
    {
        // Measured before the pen returns to the line's start; centre() needs the widest kept
        // line.
        if (kept(line_))
            widest_ = std::max(widest_, pen_x_ - command_.x);
        pen_x_ = command_.x;
        pen_y_ = bounded(pen_y_ + command_.line_height);
        line_ += 1;
        line_start_ = queue_.glyphs.size();
        began_by_break_ = true;
        if (line_ == command_.end_line)
            ended_ = true;
    }

    void append(uint16_t code, int64_t y, int32_t width, int32_t height, bool icon)
    {
        const uint32_t index = uint32_t(queue_.glyphs.size());
        queue_.glyphs.push_back(glyph_record{code, saturated(pen_x_), saturated(y), width, height,
                                             queue_.fill_colours.back(), queue_.border_colours.back()});
        // Must come before make_visible(), which reads this entry to choose the list.
        queue_.glyph_is_icon.push_back(icon ? 1 : 0);
        make_visible(index);
    }

    // Adds a record on a kept line to its visible list.
    void make_visible(uint32_t index)
    {
        // Spaces stay out of the visible lists but keep their records, since wrapping and
        // justifying look for them.
        if (!kept(line_))
            return;
        if (is_icon(index))
            queue_.visible_icons.push_back(index);
        else if (queue_.glyphs[index].code != space)
            queue_.visible_glyphs.push_back(index);
    }

    void place_character(uint16_t code)
    {
        // With word wrap, a space that would open a wrapped line is dropped without moving the
        // pen. After an explicit break or at the start of the text it stays, so indents survive.
        if (options_.word_wrap && code == space && !began_by_break_ && queue_.glyphs.size() == line_start_)
            return;
        append(code, pen_y_, font_.get_advance(code), font_line_height_, false);
        // The pen moves by the command's character size, not by the font's width, which is stored
        // in the record: size 16 gives steps of 16 and 8.
        const bool double_byte = code > 0x80 && !options_.single_byte_char_set;
        advance(double_byte ? command_.char_size : command_.char_size / 2);
    }

    void place_icon(uint32_t id)
    {
        if (!icons_)
            return;
        int32_t natural_width = 0, natural_height = 0;
        if (icons_->get_size(id, &natural_width, &natural_height) == 0)
            return;
        // No float lies between 2^31 - 1 and 2^31: the products saturate
        // as they would compared as floats.
        const int32_t width = saturating_truncation(command_.icon_scale * float(natural_width));
        const int32_t height = saturating_truncation(command_.icon_scale * float(natural_height));
        // Centres the icon on the text line: a height of 32 on a 16-pixel line starts 8 pixels
        // above the pen.
        append(uint16_t(id), pen_y_ - (int64_t(height) - font_line_height_) / 2, width, height, true);
        // Icons advance in half steps of the text size; a size too small for
        // a step gives the icon its own width.
        const int64_t step = command_.char_size / 2;
        int64_t width_advance = width;
        // Rounds up to whole steps: with char_size 16 the step is 8, so a width of 20 advances 24
        // and a width of 5 advances 8.
        if (step >= 1)
            width_advance = width <= step ? step : (width + step - 1) / step * step;
        advance(std::max<int64_t>(width_advance, 0));
    }

    void advance(int64_t amount)
    {
        pen_x_ = bounded(pen_x_ + amount);
        // A width equal to wrap_width still fits. One wrap may leave a tail that is still too
        // wide, hence the loop; it ends because each wrap moves line_start_ forward by at least
        // one record.
        while (wraps_ && !ended_ && queue_.glyphs.size() > line_start_ && pen_x_ - command_.x > command_.wrap_width)
            wrap();
    }

    void wrap()
    {
        const size_t count = queue_.glyphs.size();
        began_by_break_ = false;
        // b is the first record to leave the line. By default that is the newest one, which is
        // also where a word without any break point gets cut.
        size_t b = count - 1;
        if (options_.word_wrap) {
            // Looks back for the latest place to break, before or after a break point. For "ab cd"
            // this stops at c, because a space precedes it, and "cd" moves down whole.
            for (size_t k = count - 1; k > line_start_; --k)
                if (is_break_point(k) || is_break_point(k - 1)) {
                    b = k;
                    break;
                }
        }
        // A line's sole record stays where it is, however wide, or the wrapping would never get
        // ahead.
        if (b <= line_start_)
            b = line_start_ + 1;
        // Done while b still marks the line's end. Lines that end by a break or by the end of the
        // text never come here and stay unjustified.
        if (options_.text_justification)
            justify(line_start_, b);
        size_t next_start = b;
        if (options_.word_wrap)
            while (next_start < count && is_space(next_start))
                ++next_start;
        if (next_start < count) {
            // Moves the tail back to the line's start. With x 100 and steps of 8, the c of "ab cd"
            // stands at 124, so the shift is 24 and the pen goes from 140 to 116.
            const int64_t shift = int64_t(queue_.glyphs[next_start].x) - command_.x;
            for (size_t i = next_start; i < count; ++i) {
                glyph_record& record = queue_.glyphs[i];
                record.x = saturated(record.x - shift);
                record.y = saturated(int64_t(record.y) + command_.line_height);
            }
            pen_x_ = bounded(pen_x_ - shift);
        } else {
            pen_x_ = command_.x;
        }
        pen_y_ = bounded(pen_y_ + command_.line_height);
        line_ += 1;
        line_start_ = next_start;
        // The moved records were appended on a line before the window and so were not listed; they
        // are now on its first line.
        if (line_ == command_.first_line) {
            for (size_t i = next_start; i < count; ++i)
                make_visible(uint32_t(i));
        } else if (line_ == command_.end_line) {
            // The moved records were the last ones made visible; entries of
            // earlier commands lie below this command's start and stay.
            unlist(queue_.visible_glyphs, first_visible_glyph_, next_start);
            unlist(queue_.visible_icons, first_visible_icon_, next_start);
            ended_ = true;
        }
    }

    static void unlist(std::vector<uint32_t>& list, size_t keep, size_t from_record)
    {
        // Indices in a list rise, so the moved records can be taken off its end.
        while (list.size() > keep && list.back() >= from_record)
            list.pop_back();
    }

    // Spreads the line's slack over its gaps: after a space, and on both
    // sides of icons and double-byte characters. Records [from, end).
    void justify(size_t from, size_t end)
    {
        // Spaces at either end of the line are left out, so the slack goes between the outermost
        // visible records.
        size_t first = from, last = end;
        while (first < end && is_space(first))
            ++first;
        while (last > first && is_space(last - 1))
            --last;
        if (first >= end || last - 1 <= first)
            return;
        last -= 1;
        // Counts the gaps between record j - 1 and record j, from 0 to 2: none between two
        // single-byte letters, two between a space and a double-byte character.
        auto gaps_at = [&](size_t j) {
            int64_t gaps = 0;
            if (is_space(j - 1) && !is_icon(j))
                gaps += 1;
            if (is_icon(j - 1) || is_icon(j) || is_double_byte(j - 1) || is_double_byte(j))
                gaps += 1;
            return gaps;
        };
        int64_t gaps = 0;
        for (size_t j = first + 1; j <= last; ++j)
            gaps += gaps_at(j);
        if (gaps == 0)
            return;
        const glyph_record& end_record = queue_.glyphs[last];
        // Measured to the last record's right edge by its font width, not to the pen.
        const int64_t slack =
            int64_t(command_.wrap_width) - (int64_t(end_record.x) + end_record.width - command_.x);
        // The remainder is spread one pixel at a time: slack 10 over 4 gaps gives base 2,
        // remainder 2 and period 2, so the gaps take 3, 2, 3 and 2. A negative slack skips this,
        // and each gap takes the quotient.
        const int64_t base = slack / gaps, remainder = slack % gaps;
        const int64_t period = remainder > 0 ? gaps / remainder : 0;
        // Runs on along the line, since each record moves by the sum of the gaps before it; the
        // first record stays put.
        int64_t total = 0, gap = 0;
        for (size_t j = first + 1; j <= last; ++j) {
            for (int64_t n = gaps_at(j); n > 0; --n, ++gap)
                total += remainder > 0 && gap % period == 0 && gap < period * remainder ? base + 1 : base;
            glyph_record& record = queue_.glyphs[j];
            record.x = saturated(record.x + total);
        }
    }

    // Centres on (x, y): a single line by its own width, wrapped text by the
    // wrap width, several lines without one by the widest kept line.
    void centre()
    {
        int64_t width = pen_x_ - command_.x;
        if (line_ > 0) {
            // The last line has not passed through break_line(), so its width is counted here.
            if (kept(line_))
                widest_ = std::max(widest_, width);
            width = wraps_ ? command_.wrap_width : widest_;
        }
        const int64_t shift = width / 2;
        auto move = [&](const std::vector<uint32_t>& list, size_t from) {
            // Starts at this command's first entry, because the lists may still hold those of
            // earlier commands.
            for (size_t i = from; i < list.size(); ++i) {
                glyph_record& record = queue_.glyphs[list[i]];
                record.x = saturated(record.x - shift);
            }
        };
        move(queue_.visible_glyphs, first_visible_glyph_);
        move(queue_.visible_icons, first_visible_icon_);
    }

    const text_command& command_;
    text_metrics& font_;
    icon_drawer* icons_;
    const text_layout_options& options_;
    text_queue& queue_;
    const bool wraps_;
    const int32_t font_line_height_;
    int64_t pen_x_;
    int64_t pen_y_;
    // Counted from the start of the text, not from the kept window.
    uint32_t line_ = 0;
    size_t line_start_;
    const size_t first_visible_glyph_;
    const size_t first_visible_icon_;
    // Starts true so that spaces opening the text are kept.
    bool began_by_break_ = true;
    bool ended_ = false;
    int64_t widest_ = 0;
    size_t fill_base_ = 0;
    size_t border_base_ = 0;
};

}  // namespace

text_layout_options current_text_layout_options()
{
    return {settings.single_byte_char_set != 0, settings.word_wrap != 0, settings.text_justification != 0};
}

void text_queue::clear()
{
    // The colour stacks are not touched, since run() cuts them back itself.
    glyphs.clear();
    glyph_is_icon.clear();
    visible_glyphs.clear();
    visible_icons.clear();
}

void lay_out_text(const text_command& command, text_metrics& font, icon_drawer* icons,
                  const text_layout_options& options, text_queue& queue)
{
    // A window that keeps no line queues nothing; a first line past
    // 0x7FFFFFFF is a negative one widened by the caller.
    if (!command.text || command.first_line > uint32_t(std::numeric_limits<int32_t>::max()) ||
        command.first_line >= command.end_line)
        return;
    layout_pass(command, font, icons, options, queue).run();
}
