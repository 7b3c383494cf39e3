/*
 * Turns INI text into sections of key and value strings, and converts those strings on request.
 * parse() replaces the whole document, dropping lines it cannot use instead of failing; find()
 * then returns a pointer into it, good until the next parse. Numbers are parsed only when asked
 * for, by functions that leave the output untouched on failure.
 */
#include "host/engine/ini_document.h"

#include <charconv>
#include <cstring>

namespace {

bool is_space(char c)
{
    // No newline here, since parse() has already split the lines; '\r' takes care of CRLF endings.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const char* begin, const char* end)
{
    while (begin < end && is_space(*begin))
        ++begin;
    while (end > begin && is_space(end[-1]))
        --end;
    return std::string(begin, end);
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Ignores case for ASCII letters only. Both names must end together, so "key" does not match
// "keys".
bool same_name(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == '\0' || lower(a[i]) != lower(b[i]))
            return false;
    return b[i] == '\0';
}

}  // namespace

void ini_document::parse(const char* text, size_t size)
{
    sections_.clear();
    const char* p = text;
    const char* end = text + size;
    // A UTF-8 byte order mark would otherwise hide the '[' of a header on the first line.
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    section_entries* current = nullptr;
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!line_end)
            line_end = end;
        const std::string line = trimmed(p, line_end);
        p = line_end + (line_end < end ? 1 : 0);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) {
                // Entries after an unclosed header are dropped until the next good one, rather
                // than joining the section before.
                current = nullptr;
                continue;
            }
            const std::string name = trimmed(line.data() + 1, line.data() + close);
            current = nullptr;
            // A repeated section adds to the first of that name, which lets find() stop at its
            // first match.
            for (auto& section : sections_)
                if (same_name(section.name, name.c_str()))
                    current = &section;
            if (!current) {
                sections_.push_back({name, {}});
                // push_back may move the sections, so the pointer is taken afresh.
                current = &sections_.back();
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (!current || equals == std::string::npos)
            continue;
        std::string key = trimmed(line.data(), line.data() + equals);
        std::string value = trimmed(line.data() + equals + 1, line.data() + line.size());
        // Quotes go after trimming, so spaces inside them survive.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        if (key.empty())
            continue;
        // Duplicate keys are all kept; find() returns the first.
        current->entries.push_back({std::move(key), std::move(value)});
    }
}

const std::string* ini_document::find(const char* section, const char* key) const
{
    if (!section || !key)
        return nullptr;
    for (const auto& s : sections_) {
        if (!same_name(s.name, section))
            continue;
        for (const auto& e : s.entries)
            if (same_name(e.key, key))
                return &e.value;
        return nullptr;
    }
    return nullptr;
}

bool parse_ini_int(const std::string& text, int32_t* value)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && is_space(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int base = 10;
    // from_chars takes no 0x prefix itself. A bare "0x" stays decimal and gives 0.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint64_t magnitude = 0;
    const auto parsed = std::from_chars(p, end, magnitude, base);
    if (parsed.ptr == p)
        return false;
    const bool overflow = parsed.ec == std::errc::result_out_of_range;
    // Out-of-range numbers are clamped: "0xFFFFFFFF" gives 2147483647, not -1.
    if (negative)
        *value = (overflow || magnitude > 0x80000000ull) ? INT32_MIN : static_cast<int32_t>(0 - magnitude);
    else
        *value = (overflow || magnitude > 0x7FFFFFFFull) ? INT32_MAX : static_cast<int32_t>(magnitude);
    return true;
}

bool parse_ini_float(const std::string& text, float* value)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && is_space(*p))
        ++p;
    // from_chars accepts a leading minus but not a plus.
    if (p < end && *p == '+')
        ++p;
    float parsed = 0.0f;
    const auto result = std::from_chars(p, end, parsed);
    if (result.ptr == p || result.ec != std::errc())
        return false;
    *value = parsed;
    return true;
}

uint32_t copy_ini_string(const char* text, char* buffer, uint32_t buffer_size)
{
    if (!buffer || buffer_size == 0)
        return 0;
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    // Leaves room for the null: "window" in a buffer of 4 becomes "win", and 3 is returned.
    const uint32_t copied = length < buffer_size - 1 ? static_cast<uint32_t>(length) : buffer_size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return copied;
}
