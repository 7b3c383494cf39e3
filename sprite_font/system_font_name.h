// The name a system font is requested by: its face, GDI height and
// character set separated by commas ("SimSun,16,134").
#pragma once

#include <cstdint>
#include <string>

struct system_font_name {
    std::string face;
    int32_t height = 0;
    int32_t charset = 0;
};

// The face is the text before the first comma, the height the number
// between the first two commas, the charset the number after the second,
// each number read as atoi reads it (leading blanks, a sign, digits; 0 for
// none) but held at the 32-bit limits. A name with fewer than two commas
// gives an empty face, height 0 and charset 0. Nothing is cut: a face too
// long for GDI is refused when the font loads.
system_font_name parse_system_font_name(const char* name);
