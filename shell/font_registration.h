// The three forms of font name that shell_t::register_font takes: "#n" an
// alias of the font of size n (n equal to the size names a file "#n"),
// "@face,height,charset" a system font whose charset field the call's
// charset replaces, anything else a bitmap font file.
#pragma once

#include <cstdint>
#include <string>

enum class font_registration_kind { refused, alias, system_font, font_file };

struct font_registration {
    font_registration_kind kind = font_registration_kind::refused;
    int32_t alias_of = 0;    // alias: the size whose font is copied
    std::string media_name;  // system font or file: the media's name
    uint32_t font_kind = 0;  // system font or file: the media's creation argument
};

// The longest system-font name, terminating zero included, that the module
// takes: face, height and the charset digits.
constexpr size_t system_font_name_capacity = 252;

font_registration parse_font_registration(const char* name, int32_t charset, int32_t size);
