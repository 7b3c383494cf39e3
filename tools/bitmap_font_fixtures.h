// Bitmap font files made from known glyph masks: the masks coded as runs,
// glyphs placed by GBK or Big5 code, and copies of a good file broken in
// each way the format can go wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A glyph: width x height values, row by row, 0 background, 1 border,
// 2 body.
typedef std::vector<uint8_t> glyph_mask;

struct bitmap_font_fixture_glyph {
    uint32_t index = 0;
    glyph_mask mask;
};

struct bitmap_font_fixture {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t glyph_count = 0;  // entries of the offset table
    std::vector<bitmap_font_fixture_glyph> glyphs;  // indices below glyph_count, each once
    // Runs go on across row ends (as the files do) unless this is false,
    // when every row ends with a run of its own.
    bool runs_cross_rows = true;
};

// Runs for a mask: one per stretch of equal value, at most 31 pixels.
// Border runs take the kinds 1 to 6 in turn, so that every border kind
// appears.
std::vector<uint8_t> encode_glyph_runs(const glyph_mask& mask, uint16_t width, uint16_t height,
                                       bool runs_cross_rows);

// The whole file. The data area starts with one unused byte (offset 0
// means "no glyph"), then the glyphs' runs in the order given.
std::vector<uint8_t> build_bitmap_font_file(const bitmap_font_fixture& font);

// A mask drawn from its position and a seed: stretches of all three values,
// some longer than a run or a row.
glyph_mask patterned_glyph_mask(uint16_t width, uint16_t height, uint32_t seed);

// Code tables, counted out from the trail-byte ranges rather than computed:
// GBK leads 0x81-0xFE with trails 0x40-0x7E and 0x80-0xFE (190 a lead),
// Big5 leads 0x81-0xFE with trails 0x40-0x7E and 0xA1-0xFE (157 a lead).
// A code holds the lead in its low byte and the trail in its high byte.
constexpr uint16_t double_byte_code(uint8_t lead, uint8_t trail)
{
    return static_cast<uint16_t>(lead | trail << 8);
}
struct coded_glyph {
    uint16_t code;
    uint32_t index;
};
std::vector<coded_glyph> gbk_code_table();
std::vector<coded_glyph> big5_code_table();
// Where single bytes 0x00-0x80 sit: GBK in row 0xA3 (trail byte + 0x20,
// + 0x21 from 0x5F on, stepping over 0x7F), Big5 under lead 0x81 (trail
// byte + 0x80). Single bytes whose place is no table code are left out.
std::vector<coded_glyph> gbk_single_byte_table();
std::vector<coded_glyph> big5_single_byte_table();

// A font of the given size with a patterned glyph for each code, placed at
// the index the table gives it; glyph_count just covers the largest.
bitmap_font_fixture coded_bitmap_font(uint16_t width, uint16_t height, const std::vector<coded_glyph>& codes);

// Copies of a good file that must be refused, each named by what is wrong.
struct bitmap_font_variant {
    std::string name;
    std::vector<uint8_t> file;
};
// One byte more and one less, each magic byte wrong, N = 0xFFFFFFFF with D
// chosen so that the length matches in 32 bits, N + 2^30 (4 N wraps to the
// same length), D = 0xFFFFFFFF, W or H 0, W or H 0xFFFF.
std::vector<bitmap_font_variant> refused_bitmap_font_variants(const std::vector<uint8_t>& good);

// Overwrites offset table entry `index` of a file.
void set_glyph_offset(std::vector<uint8_t>& file, uint32_t index, uint32_t offset);
