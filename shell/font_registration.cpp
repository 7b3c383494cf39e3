/*
 * Sorts a font's registration name into one of three kinds by its first character: '#' refers to
 * another size, '@' describes a system font, and anything else is a font file. A null name or an
 * unusable '@' name returns the default-constructed result.
 */
#include "shell/font_registration.h"

#include <cstdio>
#include <cstring>

#include "sprite_font/font.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// As atoi reads: blanks, a sign, digits; 0 without digits. Saturates rather
// than overflowing.
int32_t decimal_after(const char* text)
{
    while (is_blank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap lies above INT32_MAX, so the clamps below still saturate, and it keeps the next
        // multiplication by ten within 64 bits.
        if (value > int64_t(1) << 32)
            value = int64_t(1) << 32;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

}  // namespace

font_registration parse_font_registration(const char* name, int32_t charset, int32_t size)
{
    font_registration out;
    if (!name)
        return out;
    if (name[0] == '#') {
        const int32_t n = decimal_after(name + 1);
        // A size cannot be an alias of itself: "#16" at size 16 falls through and is taken as a
        // font file of that name.
        if (n != size) {
            out.kind = font_registration_kind::alias;
            out.alias_of = n;
            return out;
        }
    } else if (name[0] == '@') {
        // Up to and with the second comma, then the charset; a name without
        // two commas, or one that would not fit, names no system font.
        const char* face = name + 1;
        const char* first = std::strchr(face, ',');
        const char* second = first ? std::strchr(first + 1, ',') : nullptr;
        if (!second)
            return out;
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(charset));
        const size_t kept = size_t(second + 1 - face);
        // "@Face,700,x" with charset 134 keeps "Face,700," and becomes "Face,700,134": 9 + 3
        // characters, plus 1 for the terminator, are held against the capacity.
        if (kept + std::strlen(digits) + 1 > system_font_name_capacity)
            return out;
        out.kind = font_registration_kind::system_font;
        out.media_name.assign(face, kept);
        out.media_name += digits;
        out.font_kind = font_kind_system;
        return out;
    }
    out.kind = font_registration_kind::font_file;
    out.media_name = name;
    out.font_kind = charset == 3 ? font_kind_file_big5 : font_kind_file_gbk;
    return out;
}
