/*
 * Feeds literal text to the ini parser and to the number and string converters, and checks what
 * comes out. Lookups go through a parsed document, while the converters take plain text and write
 * to an output the caller owns. The outputs are filled with marker values first, so a write that
 * should not happen shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/engine/ini_document.h"

namespace {

// The text may be a temporary that is gone once this returns, so the document must hold its own
// copies of names and values.
ini_document parsed(const std::string& text)
{
    ini_document document;
    document.parse(text.data(), text.size());
    return document;
}

TEST(ini_document, lookup_rules)
{
    // Starts with a UTF-8 byte order mark, mixes CRLF with LF and ends without a line break.
    const ini_document document = parsed(
        "\xEF\xBB\xBF; comment\r\n"
        "orphan=1\n"
        "[Client]\n"
        "  use_stateblock = 1  \r\n"
        "# another comment\n"
        "Antialias=4\n"
        "name=\"quoted value\"\n"
        "empty=\n"
        "use_stateblock=2\n"
        "no equals sign\n"
        "[ Other ]\n"
        "key=other\n"
        "[client]\n"
        "late=yes\n"
        "[broken\n"
        "lost=1");
    struct lookup_case {
        const char* section;
        const char* key;
        const char* want;  // null: missing
    };
    const lookup_case cases[] = {
        {"Client", "use_stateblock", "1"},   // first occurrence wins, spaces trimmed
        {"CLIENT", "antialias", "4"},        // case-insensitive names
        {"Client", "name", "quoted value"},  // quotes removed
        {"Client", "empty", ""},
        {"Client", "late", "yes"},           // repeated section adds to the first
        {"Other", "key", "other"},
        {"Client", "orphan", nullptr},       // keys before any section are dropped
        {"Client", "lost", nullptr},
        {"broken", "lost", nullptr},
        {"Missing", "key", nullptr},
        {"Client", "no equals sign", nullptr},
    };
    for (const lookup_case& c : cases) {
        const std::string* value = document.find(c.section, c.key);
        if (!c.want) {
            EXPECT_EQ(value, nullptr) << c.section << "/" << c.key;
        } else {
            // Stops the test here on null, as the next line dereferences the pointer. An empty
            // value is still found: it gives an empty string, not null.
            ASSERT_NE(value, nullptr) << c.section << "/" << c.key;
            EXPECT_EQ(*value, c.want) << c.section << "/" << c.key;
        }
    }
}

TEST(ini_document, integers)
{
    struct int_case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Reading stops at the first character that is no digit, so 12abc gives 12, but text without
    // digits fails. Values out of range stop at the int32 limits instead of wrapping, even past 64
    // bits.
    const int_case cases[] = {
        {"0", true, 0},          {"42", true, 42},
        {"-7", true, -7},        {"+9", true, 9},
        {"0x1F", true, 31},      {"12abc", true, 12},
        {" 5", true, 5},         {"abc", false, 0},
        {"", false, 0},          {"-", false, 0},
        {"99999999999", true, INT32_MAX}, {"-99999999999", true, INT32_MIN},
        {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX},
        {"99999999999999999999999", true, INT32_MAX},
    };
    for (const int_case& c : cases) {
        // A failed parse must leave this marker in place.
        int32_t value = 12345;
        EXPECT_EQ(parse_ini_int(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(ini_document, floats)
{
    float value = 0.0f;
    ASSERT_TRUE(parse_ini_float("1.5", &value));
    EXPECT_FLOAT_EQ(value, 1.5f);
    // The exponent counts and the trailing x does not: -0.25e1 is -2.5.
    ASSERT_TRUE(parse_ini_float(" -0.25e1x", &value));
    EXPECT_FLOAT_EQ(value, -2.5f);
    ASSERT_TRUE(parse_ini_float("+3", &value));
    EXPECT_FLOAT_EQ(value, 3.0f);
    value = 9.0f;
    EXPECT_FALSE(parse_ini_float("x1", &value));
    EXPECT_FALSE(parse_ini_float("", &value));
    EXPECT_FLOAT_EQ(value, 9.0f);
}

TEST(ini_document, strings_are_cut_and_terminated_within_the_buffer)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    // Size 5 leaves room for four characters and the NUL at index 4. The result counts the
    // characters without the NUL.
    EXPECT_EQ(copy_ini_string("abcdefghij", buffer, 5), 4u);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], '#') << "nothing written past the buffer";
    EXPECT_EQ(copy_ini_string("xyz", buffer, sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(copy_ini_string(nullptr, buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
    // With size 0 there is no room even for the NUL, so the marker stays; with size 1 only the NUL
    // is written.
    buffer[0] = '#';
    EXPECT_EQ(copy_ini_string("xyz", buffer, 0), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(copy_ini_string("xyz", buffer, 1), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
