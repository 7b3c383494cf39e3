// Bitmap font files: the code-to-glyph rules against tables counted out
// from the trail-byte ranges, the run bytes one kind at a time, and the
// layout checks over generated files cut and altered in every way the
// format can go wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite_font/bitmap_font_file.h"
#include "tools/bitmap_font_fixtures.h"

namespace {

// Follows a glyph from character code to pixels: gbk_glyph_index or big5_glyph_index turns the
// code into a table index, find_bitmap_glyph turns the index into run bytes, and blit_glyph_rle
// expands those into 16-bit pixels. The first two groups of tests take the index and run steps on
// their own, and the last builds whole files, which must pass parse before its layout can be used
// for lookups. In the expected pixels 2 is body, 1 is border, 0 is a pixel decode_glyph left blank
// and 9 is one decode left untouched.
typedef std::vector<uint8_t> bytes;

constexpr uint32_t texture_side = 512;

// An empty vector may return a non-null data pointer, so null is passed explicitly to keep the
// no-data case the same everywhere. max_side limits width and height alike.
bitmap_font_check parse(const bytes& file, bitmap_font_layout* layout, uint32_t max_side = texture_side)
{
    return parse_bitmap_font_file(file.empty() ? nullptr : file.data(), file.size(), max_side, max_side, layout);
}

// A block of u16 pixels with a frame of guard pixels around the part the
// decoder may write.
struct pixel_block {
    uint32_t width, height;
    std::vector<uint16_t> pixels;
    pixel_block(uint32_t w, uint32_t h, uint16_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    // The result points into pixels and owns nothing, so the block must outlive it. The pitch is
    // in bytes: a block 8 pixels wide has a pitch of 16.
    glyph_destination destination()
    {
        glyph_destination to;
        to.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        to.pitch = size_t(width) * sizeof(uint16_t);
        to.width = width;
        to.height = height;
        return to;
    }
    uint16_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Expands bare run bytes with no font around them. The fill of 9 is neither the body nor the
// border value, so a skipped pixel can be told from a written one.
std::vector<uint16_t> decode(const bytes& runs, uint32_t width, uint32_t height)
{
    // Exactly the glyph's size: a write past it is caught by the sanitizer.
    std::vector<uint16_t> out(size_t(width) * height, 9);
    glyph_destination to;
    to.pixels = reinterpret_cast<uint8_t*>(out.data());
    to.pitch = size_t(width) * sizeof(uint16_t);
    to.width = width;
    to.height = height;
    // The copy has storage of its own for just these bytes, so reading past the last run is caught
    // in the same way as writing past the glyph.
    const bytes exact(runs);
    glyph_runs source;
    source.bytes = exact.empty() ? nullptr : exact.data();
    source.size = exact.size();
    blit_glyph_rle(glyph_body_value, glyph_border_value, to, 0, 0, source, width, height);
    return out;
}

std::vector<uint16_t> as_pixels(const glyph_mask& mask)
{
    return std::vector<uint16_t>(mask.begin(), mask.end());
}

// Starts from 0 rather than 9, because skipped pixels are 0 in a mask and the result can then be
// compared with as_pixels directly. An index with no glyph also gives all zeros, so a test that
// must tell the two apart has to call find_bitmap_glyph itself.
std::vector<uint16_t> decode_glyph(const bitmap_font_layout& font, uint32_t index)
{
    glyph_runs runs;
    std::vector<uint16_t> out(size_t(font.glyph_width) * font.glyph_height, 0);
    if (find_bitmap_glyph(font, index, &runs)) {
        glyph_destination to;
        to.pixels = reinterpret_cast<uint8_t*>(out.data());
        to.pitch = size_t(font.glyph_width) * sizeof(uint16_t);
        to.width = font.glyph_width;
        to.height = font.glyph_height;
        blit_glyph_rle(glyph_body_value, glyph_border_value, to, 0, 0, runs, font.glyph_width, font.glyph_height);
    }
    return out;
}

// ---- glyph index -------------------------------------------------------

TEST(bitmap_font_index, every_table_code_gets_its_counted_place)
{
    for (const coded_glyph& g : gbk_code_table())
        ASSERT_EQ(gbk_glyph_index(g.code, false), g.index) << std::hex << g.code;
    for (const coded_glyph& g : big5_code_table())
        ASSERT_EQ(big5_glyph_index(g.code), g.index) << std::hex << g.code;
    // Both tables have 126 lead bytes, 0x81 to 0xFE. GBK trails are 0x40 to 0x7E and 0x80 to 0xFE,
    // 63 + 127 = 190; Big5 trails are 0x40 to 0x7E and 0xA1 to 0xFE, 63 + 94 = 157.
    EXPECT_EQ(gbk_code_table().size(), 126u * 190u);
    EXPECT_EQ(big5_code_table().size(), 126u * 157u);
}

TEST(bitmap_font_index, single_bytes_take_the_place_of_their_full_width_code)
{
    const std::vector<coded_glyph> gbk = gbk_single_byte_table();
    EXPECT_EQ(gbk.size(), 0x61u);  // 0x20 to 0x80
    for (const coded_glyph& g : gbk) {
        ASSERT_EQ(gbk_glyph_index(g.code, false), g.index) << std::hex << g.code;
        // 6460 is 34 * 190, the first place of lead byte 0xA3, and the space takes it. Code 0x41
        // gives 6460 + 65 - 32 = 6493.
        ASSERT_EQ(g.index, 6460u + g.code - 32u);
    }
    const std::vector<coded_glyph> big5 = big5_single_byte_table();
    EXPECT_EQ(big5.size(), 0x5Eu);  // 0x21 to 0x7E
    for (const coded_glyph& g : big5)
        ASSERT_EQ(big5_glyph_index(g.code), g.index) << std::hex << g.code;
}

struct index_case {
    const char* what;
    uint16_t code;
    bool big5;
    // Reaches only the GBK lookup, where it makes the whole code the index. big5_glyph_index has
    // no such parameter, so a Big5 row must give the same index whether this is set or not.
    bool single_byte_char_set;
    uint32_t index;
};

TEST(bitmap_font_index, named_codes)
{
    // double_byte_code puts the lead in the low byte, so B0 A1 is 0xA1B0. Its GBK index is 47 *
    // 190 + 0x61 - 1 = 9026, the 1 being taken off for the gap at trail 0x7F. Big5 takes off 34
    // for its wider gap: A4 A1 gives 35 * 157 + 97 - 34 = 5558. The Big5 single bytes fit lead
    // 0x81 with the code plus 0x80 as trail: 0x41 becomes 0xC1 and gives 129 - 34 = 95, while 0x80
    // overflows to trail 0 and wraps to 0xFFFFFFC0.
    const index_case cases[] = {
        {"GBK A", 0x41, false, false, 6493},
        {"GBK B0 A1", double_byte_code(0xB0, 0xA1), false, false, 9026},
        {"GBK single byte ignores the high byte", 0x7741, false, false, 6493},
        {"GBK 0x80 is a single byte", 0x80, false, false, 6556},
        {"GBK 0x00 wraps to below row A3's start", 0x00, false, false, 6428},
        {"GBK 0x1F", 0x1F, false, false, 6459},
        {"GBK 0x5E / 0x5F step over trail 0x7F", 0x5E, false, false, 6522},
        {"GBK 0x5F", 0x5F, false, false, 6523},
        {"single-byte set: the whole code", 0xC1, false, true, 0xC1},
        {"single-byte set: a double-byte code too", double_byte_code(0xB0, 0xA1), false, true, 0xA1B0},
        {"single-byte set: A", 0x41, false, true, 0x41},
        {"Big5 A4 40", double_byte_code(0xA4, 0x40), true, false, 5495},
        {"Big5 A4 A1", double_byte_code(0xA4, 0xA1), true, false, 5558},
        {"Big5 A", 0x41, true, false, 95},
        {"Big5 A ignores the single-byte set", 0x41, true, true, 95},
        {"Big5 0x00", 0x00, true, false, 64},
        {"Big5 0x01", 0x01, true, false, 31},
        {"Big5 0x7F", 0x7F, true, false, 0x7F + 30},
        {"Big5 0x80 lands beyond every table", 0x80, true, false, 0xFFFFFFC0u},
        // Trail bytes no table has: the two subtraction tests differ at 0x80.
        {"GBK trail 0x7F", double_byte_code(0xB0, 0x7F), false, false, 47 * 190 + 63},
        {"GBK trail 0x80 subtracts", double_byte_code(0xB0, 0x80), false, false, 47 * 190 + 63},
        {"GBK trail 0xFF reaches the next lead", double_byte_code(0xB0, 0xFF), false, false, 48 * 190},
        {"GBK trail 0x3F wraps back into the last lead", double_byte_code(0xB0, 0x3F), false, false, 47 * 190 - 1},
        {"GBK lead 81 trail 00 wraps beyond every table", double_byte_code(0x81, 0x00), false, false, 0xFFFFFFC0u},
        {"Big5 trail 0x80 does not subtract", double_byte_code(0xA4, 0x80), true, false, 35 * 157 + 64},
        {"Big5 trail 0x81 does", double_byte_code(0xA4, 0x81), true, false, 35 * 157 + 31},
        {"Big5 trail 0x7F", double_byte_code(0xA4, 0x7F), true, false, 35 * 157 + 63},
        {"Big5 trail 0xFF", double_byte_code(0xA4, 0xFF), true, false, 35 * 157 + 157},
        {"Big5 lead 81 trail 3F wraps", double_byte_code(0x81, 0x3F), true, false, 0xFFFFFFFFu},
    };
    for (const index_case& c : cases) {
        // The arithmetic is unsigned 32-bit, so an index below zero shows up as a huge value. The
        // lookup has to reject it by comparing with the glyph count.
        const uint32_t got = c.big5 ? big5_glyph_index(c.code) : gbk_glyph_index(c.code, c.single_byte_char_set);
        EXPECT_EQ(got, c.index) << c.what;
    }
}

TEST(bitmap_font_index, codes_beyond_the_table_find_no_glyph)
{
    // A GBK font whose table covers every index a code can reach except
    // the wrapped ones: those must miss, not read far past the table.
    bitmap_font_fixture font;
    font.width = 2;
    font.height = 2;
    font.glyph_count = 126 * 190;
    font.glyphs.push_back({0, glyph_mask{2, 2, 2, 2}});
    const bytes file = build_bitmap_font_file(font);
    bitmap_font_layout layout;
    ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
    glyph_runs runs;
    // Lead 0x81 with trail 0x40 is index 0, the one glyph this font holds. The hit also fills
    // runs, which gives the misses below something to clear.
    EXPECT_TRUE(find_bitmap_glyph(layout, gbk_glyph_index(double_byte_code(0x81, 0x40), false), &runs));
    EXPECT_FALSE(find_bitmap_glyph(layout, gbk_glyph_index(double_byte_code(0x81, 0x00), false), &runs));
    EXPECT_FALSE(find_bitmap_glyph(layout, big5_glyph_index(0x80), &runs));
    // The glyph count is itself the first index out of range; the last valid one is 23939.
    EXPECT_FALSE(find_bitmap_glyph(layout, 126 * 190, &runs));
    // A miss must null the caller's runs, even when an earlier hit had filled them.
    EXPECT_EQ(runs.bytes, nullptr);
}

// ---- run bytes ---------------------------------------------------------

struct run_case {
    const char* what;
    bytes runs;
    uint32_t width, height;
    std::vector<uint16_t> pixels;  // 9 = untouched
};

// The top three bits of a run byte are its kind and the low five its length, 0 to 31. Kind 0
// skips, kind 7 writes body and kinds 1 to 6 write border, so 0xE3 is three body pixels and 0x23
// three border pixels. A length of 0 changes nothing.
TEST(bitmap_font_runs, each_kind_and_row_rule)
{
    // Runs fill the glyph as one continuous line of pixels, with the row ends playing no part. In
    // the 4 x 2 carry case the runs are skip 1, body 5 and border 4: six pixels are used up before
    // the border, so only two of its four fit in the eight.
    const run_case cases[] = {
        {"0xE3: 3 body", {0xE3, 0x01}, 4, 1, {2, 2, 2, 9}},
        {"0x23: 3 border", {0x23, 0x01}, 4, 1, {1, 1, 1, 9}},
        {"0xC3: 3 border", {0xC3, 0x01}, 4, 1, {1, 1, 1, 9}},
        {"0x03: skips 3", {0x03, 0xE1}, 4, 1, {9, 9, 9, 2}},
        {"0x00 and 0x20 change nothing", {0x00, 0x20, 0xE1, 0x00, 0x20, 0x41, 0x00, 0x02}, 4, 1, {2, 1, 9, 9}},
        {"kinds 1 to 6 all border", {0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1, 0xE1}, 7, 1, {1, 1, 1, 1, 1, 1, 2}},
        {"length 31", {0xFF, 0x21}, 32, 1, [] { std::vector<uint16_t> p(32, 2); p[31] = 1; return p; }()},
        {"runs end each row", {0xE2, 0x22, 0x02, 0xE2}, 2, 2, {2, 2, 1, 1}},
        // A run passing a row's end carries on at the start of the next.
        {"carry into the next row", {0x01, 0xE5, 0x24}, 4, 2, {9, 2, 2, 2, 2, 2, 1, 1}},
        // Carries in two rows running: the pixels follow one another
        // through the glyph whatever the row count says.
        {"carry twice", {0xE6, 0x23, 0x01, 0xE2}, 4, 3, {2, 2, 2, 2, 2, 2, 1, 1, 1, 9, 2, 2}},
        {"the last run is cut at the glyph's end", {0x03, 0xFF}, 2, 2, {9, 9, 9, 2}},
        {"a run longer than the glyph", {0xDF}, 3, 3, std::vector<uint16_t>(9, 1)},
        {"runs ending early leave the rest", {0xE1, 0x21}, 2, 2, {2, 1, 9, 9}},
        {"no runs at all", {}, 2, 1, {9, 9}},
    };
    for (const run_case& c : cases)
        EXPECT_EQ(decode(c.runs, c.width, c.height), c.pixels) << c.what;
}

TEST(bitmap_font_runs, rows_go_by_the_pitch_and_stay_inside_the_glyph)
{
    // Glyph 3 x 2 at (2, 1) of an 8 x 4 block: the carry lands at the start
    // of the glyph's next row, not past its right edge.
    pixel_block block(8, 4, 0xAAAA);
    // Four body pixels, then 31 border pixels of which only two fit. The body run is one longer
    // than the glyph's row of three and so has to carry.
    const bytes runs = {0xE4, 0x3F};
    glyph_runs source = {runs.data(), runs.size()};
    blit_glyph_rle(0xFFFF, 0x0000, block.destination(), 2, 1, source, 3, 2);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint16_t expected = 0xAAAA;
            if (y >= 1 && y < 3 && x >= 2 && x < 5) {
                // The position is counted inside the glyph, not the block. Block pixel (3, 2)
                // gives (2 - 1) * 3 + (3 - 2) = 4, the first border pixel.
                const uint32_t i = (y - 1) * 3 + (x - 2);
                expected = i < 4 ? 0xFFFF : 0x0000;
            }
            EXPECT_EQ(block.at(x, y), expected) << x << "," << y;
        }
}

TEST(bitmap_font_runs, a_glyph_reaching_past_the_destination_is_clipped)
{
    // 4 x 3 body glyph at (6, 2) of an 8 x 4 block: only 2 x 2 of it lies
    // inside; and a glyph placed wholly outside writes nothing.
    pixel_block block(8, 4, 7);
    // One run of 12 body pixels covers the whole 4 x 3 glyph. Clipped pixels must still use up run
    // length, or later rows would shift.
    const bytes runs = {0xEC};
    glyph_runs source = {runs.data(), runs.size()};
    blit_glyph_rle(2, 1, block.destination(), 6, 2, source, 4, 3);
    // Column 8 and row 4 are the first positions outside the block, so these two calls check the
    // exact edges.
    blit_glyph_rle(2, 1, block.destination(), 8, 0, source, 4, 3);
    blit_glyph_rle(2, 1, block.destination(), 0, 4, source, 4, 3);
    // Adding the glyph's size to this position in 32 bits would wrap to a small number and look as
    // if it were inside, so the bounds test must not depend on that sum.
    blit_glyph_rle(2, 1, block.destination(), 0xFFFFFFFFu, 0xFFFFFFFFu, source, 4, 3);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(block.at(x, y), x >= 6 && y >= 2 ? 2 : 7) << x << "," << y;
}

TEST(bitmap_font_runs, a_pitch_that_is_not_a_whole_number_of_pixels)
{
    // 2 x 2 glyph into rows 5 bytes apart: every pixel lands at its byte
    // address, nothing in between changes.
    bytes block(5 * 2, 0x55);
    glyph_destination to;
    to.pixels = block.data();
    // Two pixels take 4 bytes, which leaves one spare byte per row. The second row starts at odd
    // offset 5, so its pixels are not aligned for 16-bit access.
    to.pitch = 5;
    to.width = 2;
    to.height = 2;
    const bytes runs = {0xE1, 0x21, 0x21, 0xE1};
    glyph_runs source = {runs.data(), runs.size()};
    blit_glyph_rle(0x0302, 0x0504, to, 0, 0, source, 2, 2);
    // Pixels are stored low byte first, so 0x0302 appears as 02 03. The 0x55 at the end of each
    // row is the spare byte, left as it was.
    EXPECT_EQ(block, (bytes{0x02, 0x03, 0x04, 0x05, 0x55, 0x04, 0x05, 0x02, 0x03, 0x55}));
}

// ---- files -------------------------------------------------------------

TEST(bitmap_font_file, generated_fonts_decode_to_their_masks)
{
    // The indices are filled in by the loop below, which leaves gbk_glyph_index as the only source
    // of where each glyph goes in the table.
    std::vector<coded_glyph> codes = {{0x41, 0}, {double_byte_code(0xB0, 0xA1), 0}, {0x20, 0}, {0x80, 0}};
    for (coded_glyph& g : codes)
        g.index = gbk_glyph_index(g.code, false);
    struct size_case {
        uint16_t width, height;
    };
    // The sizes cover a plain square, a single column, rows longer than the 31 pixels one run can
    // hold, and a width equal to texture_side, the largest that parse accepts by default.
    for (const size_case size : {size_case{16, 16}, size_case{1, 40}, size_case{37, 3}, size_case{512, 2}})
        for (bool cross : {true, false}) {
            bitmap_font_fixture font = coded_bitmap_font(size.width, size.height, codes);
            // Both ways of writing the runs, carried over row ends or stopped at them, must decode
            // to the same masks.
            font.runs_cross_rows = cross;
            const bytes file = build_bitmap_font_file(font);
            bitmap_font_layout layout;
            ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
            EXPECT_EQ(layout.glyph_width, size.width);
            EXPECT_EQ(layout.glyph_height, size.height);
            EXPECT_EQ(layout.glyph_count, font.glyph_count);
            for (const bitmap_font_fixture_glyph& glyph : font.glyphs)
                EXPECT_EQ(decode_glyph(layout, glyph.index), as_pixels(glyph.mask))
                    << size.width << "x" << size.height << " glyph " << glyph.index;
            // Indices between the glyphs have offset 0: no glyph.
            glyph_runs runs;
            EXPECT_FALSE(find_bitmap_glyph(layout, 0, &runs));
            // The first code is 0x41 at index 6493, and none of the other codes lands on 6494, so
            // that entry is known to be empty.
            EXPECT_FALSE(find_bitmap_glyph(layout, codes[0].index + 1, &runs));
        }
}

TEST(bitmap_font_file, big5_font_by_code)
{
    std::vector<coded_glyph> codes = {{double_byte_code(0xA4, 0x40), 0}, {double_byte_code(0xA4, 0xA1), 0},
                                      {0x41, 0}, {double_byte_code(0xFE, 0xFE), 0}};
    for (coded_glyph& g : codes)
        g.index = big5_glyph_index(g.code);
    const bitmap_font_fixture font = coded_bitmap_font(12, 12, codes);
    const bytes file = build_bitmap_font_file(font);
    bitmap_font_layout layout;
    ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
    // The last code, FE FE, has index 125 * 157 + 156 = 19781, so the table needs all 19782
    // entries to hold it.
    EXPECT_EQ(layout.glyph_count, 126u * 157u);
    // Each index is worked out again from the code, so the test takes the same path as a real text
    // lookup.
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(decode_glyph(layout, big5_glyph_index(codes[i].code)), as_pixels(font.glyphs[i].mask));
}

// A small valid font for the tests that damage or alter a file. Three of the six entries are
// filled, and the glyphs are listed in the order 1, 4, 2, so a position in glyphs is not a table
// index: glyphs[0] is index 1.
bitmap_font_fixture small_font()
{
    bitmap_font_fixture font;
    font.width = 5;
    font.height = 4;
    font.glyph_count = 6;
    font.glyphs.push_back({1, patterned_glyph_mask(5, 4, 1)});
    font.glyphs.push_back({4, patterned_glyph_mask(5, 4, 2)});
    font.glyphs.push_back({2, patterned_glyph_mask(5, 4, 3)});
    return font;
}

TEST(bitmap_font_file, every_truncation_is_refused)
{
    const bytes good = build_bitmap_font_file(small_font());
    bitmap_font_layout layout;
    ASSERT_EQ(parse(good, &layout), bitmap_font_check::accepted);
    for (size_t length = 0; length < good.size(); ++length) {
        const bytes cut(good.begin(), good.begin() + length);
        const bitmap_font_check check = parse(cut, &layout);
        // The header is 16 bytes. Anything shorter cannot be read at all, while from 16 on the
        // sizes in the header can be compared with the real length and must disagree.
        const bitmap_font_check expected = length == 0   ? bitmap_font_check::no_data
                                           : length < 16 ? bitmap_font_check::short_header
                                                         : bitmap_font_check::file_length;
        EXPECT_EQ(check, expected) << length;
        // layout was filled by the accepted parse before the loop, so a null here shows that a
        // refusal clears the caller's layout rather than leaving old pointers in it.
        EXPECT_EQ(layout.offsets, nullptr);
    }
    // A null pointer counts as no data whatever size comes with it.
    EXPECT_EQ(parse_bitmap_font_file(nullptr, 100, 512, 512, &layout), bitmap_font_check::no_data);
}

TEST(bitmap_font_file, broken_headers_are_refused)
{
    const bytes good = build_bitmap_font_file(small_font());
    const std::vector<bitmap_font_variant> variants = refused_bitmap_font_variants(good);
    // Keeps the loop from passing on an empty or shortened list of variants.
    ASSERT_GE(variants.size(), 13u);
    for (const bitmap_font_variant& v : variants) {
        bitmap_font_layout layout;
        // The variant's name picks the expected result, and a name not matched below is taken to
        // be a length error. A new kind of variant with another outcome needs its own branch here.
        bitmap_font_check expected = bitmap_font_check::file_length;
        if (v.name.compare(0, 5, "magic") == 0)
            expected = bitmap_font_check::magic;
        else if (v.name == "W = 0" || v.name == "H = 0")
            expected = bitmap_font_check::empty_glyph;
        else if (v.name == "W = 0xFFFF" || v.name == "H = 0xFFFF")
            expected = bitmap_font_check::glyph_too_big;
        EXPECT_EQ(parse(v.file, &layout), expected) << v.name;
        EXPECT_EQ(layout.data, nullptr) << v.name;
    }
}

TEST(bitmap_font_file, the_glyph_must_fit_the_texture)
{
    bitmap_font_fixture font = small_font();
    // The masks are 5 x 4 and would not match the sizes tried below. The table keeps its six
    // entries, now without glyphs.
    font.glyphs.clear();
    for (uint16_t side : {uint16_t(63), uint16_t(64), uint16_t(65)}) {
        bitmap_font_layout layout;
        font.width = side;
        font.height = 1;
        // The limit is inclusive: 64 fits a texture of 64 and 65 does not. Width and height are
        // tried one at a time with the other at 1, so that neither check can hide the other.
        EXPECT_EQ(parse(build_bitmap_font_file(font), &layout, 64) == bitmap_font_check::accepted, side <= 64);
        font.width = 1;
        font.height = side;
        EXPECT_EQ(parse(build_bitmap_font_file(font), &layout, 64) == bitmap_font_check::accepted, side <= 64);
    }
    // The largest glyph the format can name, against the largest texture.
    font.width = font.height = 0xFFFF;
    bitmap_font_layout layout;
    // 0xFFFF squared is 4294836225, which still fits in 32 unsigned bits. No glyph is stored, so
    // the file stays small.
    EXPECT_EQ(parse(build_bitmap_font_file(font), &layout, 0xFFFF), bitmap_font_check::accepted);
}

TEST(bitmap_font_file, a_font_without_table_has_no_glyphs)
{
    bitmap_font_fixture font;
    font.width = font.height = 8;
    const bytes file = build_bitmap_font_file(font);
    // The 16-byte header and one data byte. That byte is present even without glyphs, because
    // offset 0 means no glyph and so no runs can start there.
    ASSERT_EQ(file.size(), 17u);
    bitmap_font_layout layout;
    ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
    glyph_runs runs;
    EXPECT_FALSE(find_bitmap_glyph(layout, 0, &runs));
    // A layout that was never parsed must answer in the same way instead of following null
    // pointers.
    EXPECT_FALSE(find_bitmap_glyph(bitmap_font_layout(), 0, &runs));
}

TEST(bitmap_font_file, offsets_at_or_past_the_data_are_no_glyph)
{
    const bytes good = build_bitmap_font_file(small_font());
    bitmap_font_layout layout;
    ASSERT_EQ(parse(good, &layout), bitmap_font_check::accepted);
    // Valid offsets run from 1 to d - 1. No run length is stored per glyph, so a found glyph's
    // size reaches to the end of the data: offset 1 gives d - 1 bytes and offset d - 1 gives one.
    const uint32_t d = layout.data_size;
    struct offset_case {
        uint32_t offset;
        bool found;
        size_t size;
    };
    for (const offset_case c : {offset_case{0, false, 0}, offset_case{d, false, 0}, offset_case{d + 1, false, 0},
                                offset_case{0xFFFFFFFFu, false, 0}, offset_case{0x80000000u, false, 0},
                                offset_case{d - 1, true, 1}, offset_case{1, true, d - 1}}) {
        bytes file = good;
        set_glyph_offset(file, 4, c.offset);
        // A bad offset does not make parse refuse the file. It is caught at lookup, so one broken
        // entry costs only its own glyph.
        ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
        glyph_runs runs;
        EXPECT_EQ(find_bitmap_glyph(layout, 4, &runs), c.found) << c.offset;
        EXPECT_EQ(runs.size, c.size) << c.offset;
        // Decoding what was found stays inside the glyph buffer.
        decode_glyph(layout, 4);
        // The other glyphs are untouched by a neighbour's bad offset.
        EXPECT_EQ(decode_glyph(layout, 1), as_pixels(small_font().glyphs[0].mask));
    }
}

TEST(bitmap_font_file, a_last_glyph_whose_runs_run_out_or_spill)
{
    // Data area: the unused first byte, glyph 0's two runs, glyph 1's one
    // run as the file's last byte.
    bitmap_font_fixture font;
    font.width = 3;
    font.height = 2;
    font.glyph_count = 2;
    bytes file = build_bitmap_font_file(font);
    const bytes runs = {0xE2, 0x21, 0xFF};
    file.insert(file.end(), runs.begin(), runs.end());
    // The data grew from 1 byte to 4, and the header must say so or parse reports a wrong file
    // length. The new size fits in one byte, so the higher bytes stay as they are.
    file[4] = uint8_t(1 + runs.size());
    // Glyph 0 starts at 0xE2, just after the unused byte, and glyph 1 at 0xFF, the last of the
    // four data bytes.
    set_glyph_offset(file, 0, 1);
    set_glyph_offset(file, 1, 3);
    bitmap_font_layout layout;
    ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
    // Glyph 0 has no end marker and reads on into glyph 1's run, whose 31
    // body pixels are cut at the glyph's end.
    EXPECT_EQ(decode_glyph(layout, 0), (std::vector<uint16_t>{2, 2, 1, 2, 2, 2}));
    // The same byte read from its own start: 31 body pixels cut to the glyph's six.
    EXPECT_EQ(decode_glyph(layout, 1), std::vector<uint16_t>(6, 2));
    // A last glyph whose runs end with the file before its rows are done.
    file.back() = 0x22;
    ASSERT_EQ(parse(file, &layout), bitmap_font_check::accepted);
    // 0x22 writes two border pixels and then the data ends. The other four keep the 0 that
    // decode_glyph started with.
    EXPECT_EQ(decode_glyph(layout, 1), (std::vector<uint16_t>{1, 1, 0, 0, 0, 0}));
}

}  // namespace
