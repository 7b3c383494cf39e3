// A font and an icon drawer for layout tests: fixed rectangle widths per kind
// of character, icons of listed sizes, and a record of the icons asked for.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "include/icon_drawer.h"
#include "sprite_font/text_layout.h"

class fake_text_font : public text_metrics {
public:
    int32_t line_height = 13;
    int32_t single_width = 7;   // a cell wider than the pen's half step
    int32_t double_width = 13;

    int32_t get_line_height() override { return line_height; }
    int32_t get_advance(uint16_t code) override { return code > 0x80 ? double_width : single_width; }
};

class fake_icon_drawer : public icon_drawer {
public:
    std::map<uint32_t, std::pair<int32_t, int32_t>> sizes;
    std::vector<uint32_t> asked;

    int32_t get_size(uint32_t icon_id, int32_t* width, int32_t* height) override
    {
        asked.push_back(icon_id);
        const auto found = sizes.find(icon_id);
        if (found == sizes.end() || *width != 0 || *height != 0)
            return 0;
        *width = found->second.first;
        *height = found->second.second;
        return 1;
    }
    void draw(uint32_t, int32_t, int32_t, uint32_t, int32_t) override {}
};
