// A bitmap font file parsed against a small glyph texture, and every glyph
// of its table decoded into a buffer of exactly the glyph's size and into
// a larger block with a guard frame that must stay untouched.
#include <cstdlib>
#include <vector>

#include "sprite_font/bitmap_font_file.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/bitmap_font_fixtures.h"

namespace {

constexpr uint32_t texture_side = 64;
// Must differ from both glyph values, or an untouched pixel could not be told from a written one.
constexpr uint16_t guard = 0xA5A5;
constexpr uint32_t margin = 3;

void decode(const bitmap_font_layout& font, const glyph_runs& runs)
{
    const uint32_t width = font.glyph_width, height = font.glyph_height;
    // Has no slack, so a write past the last pixel leaves the allocation, where an address
    // sanitizer reports it.
    std::vector<uint16_t> exact(size_t(width) * height, guard);
    glyph_destination to;
    to.pixels = reinterpret_cast<uint8_t*>(exact.data());
    to.pitch = size_t(width) * sizeof(uint16_t);
    to.width = width;
    to.height = height;
    blit_glyph_rle(glyph_body_value, glyph_border_value, to, 0, 0, runs, width, height);
    // Guard is allowed here because a glyph need not write every pixel; the transparent ones keep
    // what was there.
    for (uint16_t v : exact)
        if (v != guard && v != glyph_body_value && v != glyph_border_value)
            std::abort();

    // The same glyph inside a block with a frame of guard pixels around it:
    // it must land exactly where the exact-size decode put it.
    const uint32_t block_width = width + 2 * margin, block_height = height + 2 * margin;
    // A 7 by 5 glyph gets a block of 13 by 11. Here the pitch is wider than the glyph, so a
    // decoder that took one for the other would miss its place.
    std::vector<uint16_t> block(size_t(block_width) * block_height, guard);
    to.pixels = reinterpret_cast<uint8_t*>(block.data());
    to.pitch = size_t(block_width) * sizeof(uint16_t);
    to.width = block_width;
    to.height = block_height;
    blit_glyph_rle(glyph_body_value, glyph_border_value, to, margin, margin, runs, width, height);
    for (uint32_t y = 0; y < block_height; ++y)
        for (uint32_t x = 0; x < block_width; ++x) {
            const bool inside = x >= margin && x < margin + width && y >= margin && y < margin + height;
            // Inside the frame the margin is taken off to find the pixel in the first decode: with
            // width 7, block pixel (4, 3) is compared with exact[1]. The subtraction is only
            // reached where it cannot wrap.
            const uint16_t expected = inside ? exact[size_t(y - margin) * width + (x - margin)] : guard;
            if (block[size_t(y) * block_width + x] != expected)
                std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bitmap_font_layout font;
    if (parse_bitmap_font_file(data, size, texture_side, texture_side, &font) != bitmap_font_check::accepted)
        return 0;
    // An accepted font fits the texture, which bounds the buffers in decode. Its header, four
    // bytes per table entry and glyph data must add up to the whole input, summed in 64 bits so
    // that a huge count cannot wrap.
    if (font.glyph_width == 0 || font.glyph_height == 0 || font.glyph_width > texture_side ||
        font.glyph_height > texture_side ||
        uint64_t(bitmap_font_header_size) + uint64_t(font.glyph_count) * 4 + font.data_size != size)
        std::abort();
    for (uint32_t index = 0; index < font.glyph_count; ++index) {
        glyph_runs runs;
        // A table entry may have no glyph, which is not an error.
        if (!find_bitmap_glyph(font, index, &runs))
            continue;
        // The runs reach from the glyph's start to the end of all glyph data, not to the next
        // glyph, so the decoder itself has to stop once the glyph is full.
        if (runs.bytes < font.data || runs.bytes + runs.size != font.data + font.data_size || runs.size == 0)
            std::abort();
        decode(font, runs);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    // The zero indices are placeholders, replaced in the loop by the index each code maps to.
    std::vector<coded_glyph> gbk = {{0x41, 0}, {0x20, 0}, {double_byte_code(0x81, 0x41), 0}};
    for (coded_glyph& g : gbk)
        g.index = gbk_glyph_index(g.code, false);
    std::vector<coded_glyph> big5 = {{0x41, 0}, {double_byte_code(0x81, 0xA1), 0}, {0x00, 0}};
    for (coded_glyph& g : big5)
        g.index = big5_glyph_index(g.code);
    // Small tables keep the mutations near the glyph data.
    bitmap_font_fixture small;
    small.width = 7;
    small.height = 5;
    small.glyph_count = 4;
    // Only entries 1 and 3 of the four get a glyph, so the seed also has entries without one.
    small.glyphs.push_back({1, patterned_glyph_mask(7, 5, 4)});
    small.glyphs.push_back({3, patterned_glyph_mask(7, 5, 9)});
    // The same glyphs with only the run setting changed, so both ways of encoding rows are seeded.
    bitmap_font_fixture rows = small;
    rows.runs_cross_rows = false;
    bitmap_font_fixture wide;
    // As wide as the texture, the largest width the check above lets through.
    wide.width = 64;
    wide.height = 2;
    wide.glyph_count = 1;
    wide.glyphs.push_back({0, patterned_glyph_mask(64, 2, 1)});
    return {build_bitmap_font_file(small), build_bitmap_font_file(rows), build_bitmap_font_file(wide),
            build_bitmap_font_file(coded_bitmap_font(12, 12, big5)),
            build_bitmap_font_file(coded_bitmap_font(16, 16, gbk))};
}
