// Board description files made here: the keys the module reads, each of
// which may be left out, and their values given as raw text.
#pragma once

#include <string>

struct board_fixture {
    bool board_section = true;      // [Board]
    bool file_names_section = true;  // [FileNames]
    // Raw values; an empty one leaves its key out.
    std::string size;
    std::string picture;
};

std::string board_description_text(const board_fixture& board);
