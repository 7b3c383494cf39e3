// Text layout: one pass over a text command's bytes that reads colour codes,
// line breaks and inline icons, appends a glyph record per character or icon
// to the text queue, wraps and justifies lines and keeps the records of the
// requested window of lines for drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "sprite_font/text_command.h"

class icon_drawer;

// What layout reads of a font: its line height and the rectangle width of a
// character.
class text_metrics {
public:
    virtual int32_t get_line_height() = 0;
    virtual int32_t get_advance(uint16_t code) = 0;

protected:
    ~text_metrics() = default;
};

struct text_layout_options {
    bool single_byte_char_set;
    bool word_wrap;
    bool text_justification;
};

// The options as the settings hold them now.
text_layout_options current_text_layout_options();

// The records of every command queued in one font since the last flush. The
// arrays keep their capacity when emptied, so steady text drawing does not
// allocate.
struct text_queue {
    std::vector<glyph_record> glyphs;
    std::vector<uint8_t> glyph_is_icon;    // parallel to glyphs
    std::vector<uint32_t> visible_glyphs;  // characters on kept lines, spaces excluded
    std::vector<uint32_t> visible_icons;   // icons on kept lines
    // Used during one layout call only, empty between calls.
    std::vector<uint32_t> fill_colours;
    std::vector<uint32_t> border_colours;

    void clear();
};

// Appends the command's records to the queue; records of earlier commands
// are never touched. The caller has made font the queue's font (flushing
// records of another font first). icons may be null: icons then take no
// room. An empty or inverted window, or a null text, queues nothing.
void lay_out_text(const text_command& command, text_metrics& font, icon_drawer* icons,
                  const text_layout_options& options, text_queue& queue);
