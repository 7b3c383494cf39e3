/*
 * Splits a font request at its first two commas and reads the two numbers by hand. A null name, or
 * one with fewer than two commas, returns the defaults before anything is assigned, so the result
 * is never half filled.
 */
#include "sprite_font/system_font_name.h"

#include <cstring>

namespace {

bool blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// atoi without its undefined overflow.
int32_t read_number(const char* from, const char* end)
{
    while (from < end && blank(*from))
        ++from;
    bool negative = false;
    if (from < end && (*from == '-' || *from == '+'))
        negative = *from++ == '-';
    int64_t value = 0;
    for (; from < end && *from >= '0' && *from <= '9'; ++from) {
        value = value * 10 + (*from - '0');
        // The limit is 2^31 and not INT32_MAX, so that "-2147483648" still comes out exactly; a
        // positive value is brought down to INT32_MAX after the sign is applied.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(value);
}

}  // namespace

system_font_name parse_system_font_name(const char* name)
{
    system_font_name out;
    if (!name)
        return out;
    const char* end = name + std::strlen(name);
    const char* first = static_cast<const char*>(std::memchr(name, ',', size_t(end - name)));
    if (!first)
        return out;
    const char* second = static_cast<const char*>(std::memchr(first + 1, ',', size_t(end - first - 1)));
    if (!second)
        return out;
    out.face.assign(name, first);
    out.height = read_number(first + 1, second);
    out.charset = read_number(second + 1, end);
    return out;
}
