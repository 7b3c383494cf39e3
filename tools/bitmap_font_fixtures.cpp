/*
 * Builds bitmap font files in memory from glyph masks and derives broken copies of a good one. A
 * glyph mask becomes run bytes in encode_glyph_runs, and build_bitmap_font_file puts those bytes
 * behind a 16-byte header and an offset table. The code tables come from counting through lead and
 * trail bytes, and the single-byte tables look their places up in them. coded_bitmap_font turns
 * such a table into a font description, ready for the builder. The refused variants patch header
 * fields by fixed offset, so they depend on the layout the builder writes.
 */
#include "tools/bitmap_font_fixtures.h"

#include <algorithm>
#include <map>

namespace {

// Stores four bytes in little-endian order over existing ones; the vector is not grown, so at + 4
// must lie within it.
void put32_at(std::vector<uint8_t>& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put16_at(std::vector<uint8_t>& b, size_t at, uint32_t value)
{
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened before its shift: as an int, 0x80 << 24 would not fit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

bool is_gbk_trail(uint32_t t)
{
    // 63 trails below 0x7F and 127 from 0x80 on give the 190 a lead.
    return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE);
}

bool is_big5_trail(uint32_t t)
{
    // 63 trails and 94 more give the 157 a lead.
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
}

template <typename is_trail>
std::vector<coded_glyph> count_out_table(is_trail trail_test)
{
    std::vector<coded_glyph> table;
    uint32_t index = 0;
    // The index grows only for valid trails, so the table has no gaps: 126 leads x 190 trails make
    // 23940 GBK entries.
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
        for (uint32_t trail = 0; trail <= 0xFF; ++trail)
            if (trail_test(trail))
                table.push_back({double_byte_code(uint8_t(lead), uint8_t(trail)), index++});
    return table;
}

// The index of a table code, looked up in the counted-out table.
std::vector<coded_glyph> single_bytes(const std::vector<coded_glyph>& table, uint8_t lead, uint32_t (*trail_of)(uint32_t))
{
    std::map<uint16_t, uint32_t> by_code;
    for (const coded_glyph& g : table)
        by_code[g.code] = g.index;
    std::vector<coded_glyph> out;
    for (uint32_t byte = 0; byte <= 0x80; ++byte) {
        // GBK byte 0x21 becomes trail 0x41, the second trail of lead 0xA3, so its index is 34 x
        // 190 + 1 = 6461.
        const auto found = by_code.find(double_byte_code(lead, uint8_t(trail_of(byte))));
        if (found != by_code.end())
            out.push_back({uint16_t(byte), found->second});
    }
    return out;
}

uint32_t gbk_single_trail(uint32_t byte)
{
    // 0x5E gives 0x7E and 0x5F gives 0x80, so 0x7F is never produced.
    return (byte < 0x5F ? byte + 0x20 : byte + 0x21) & 0xFF;
}

uint32_t big5_single_trail(uint32_t byte)
{
    // 0x21 gives 0xA1, the first trail of the upper range; 0x80 wraps to 0x00, which is no trail,
    // and drops out of the table.
    return (byte + 0x80) & 0xFF;
}

}  // namespace

std::vector<uint8_t> encode_glyph_runs(const glyph_mask& mask, uint16_t width, uint16_t height,
                                       bool runs_cross_rows)
{
    std::vector<uint8_t> runs;
    const size_t count = size_t(width) * height;
    uint32_t border_kind = 0;
    size_t at = 0;
    while (at < count) {
        const uint8_t value = mask[at];
        size_t end = at + 1;
        // Without crossing, a run stops at the end of the row holding its first pixel: at = 10,
        // width 8 gives 16.
        const size_t limit = runs_cross_rows ? count : (at / width + 1) * width;
        // The length has five bits in the run byte, hence the limit of 31; a longer stretch goes
        // on in another run.
        while (end < limit && end - at < 31 && mask[end] == value)
            ++end;
        const uint32_t length = uint32_t(end - at);
        uint32_t kind = 0;
        if (value == 2)
            kind = 7;
        else if (value == 1)
            kind = 1 + border_kind++ % 6;
        // Kind in the top three bits, length below: 31 body pixels give 7 << 5 | 31 = 0xFF.
        runs.push_back(static_cast<uint8_t>(kind << 5 | length));
        at = end;
    }
    return runs;
}

std::vector<uint8_t> build_bitmap_font_file(const bitmap_font_fixture& font)
{
    std::vector<uint8_t> data(1, 0xEE);  // offset 0 is "no glyph": never used
    std::vector<uint32_t> offsets(font.glyph_count, 0);
    for (const bitmap_font_fixture_glyph& glyph : font.glyphs) {
        // Offsets count from the start of the data area, so the first glyph gets 1. at() throws
        // for an index beyond glyph_count; entries without a glyph stay 0.
        offsets.at(glyph.index) = uint32_t(data.size());
        const std::vector<uint8_t> runs = encode_glyph_runs(glyph.mask, font.width, font.height, font.runs_cross_rows);
        data.insert(data.end(), runs.begin(), runs.end());
    }
    std::vector<uint8_t> file(16 + 4 * size_t(font.glyph_count));
    file[0] = 'G';
    file[1] = 'L';
    file[2] = 'Y';
    file[3] = 0;
    put32_at(file, 4, uint32_t(data.size()));
    put32_at(file, 8, font.glyph_count);
    put16_at(file, 12, font.width);
    put16_at(file, 14, font.height);
    for (uint32_t i = 0; i < font.glyph_count; ++i)
        put32_at(file, 16 + 4 * size_t(i), offsets[i]);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

glyph_mask patterned_glyph_mask(uint16_t width, uint16_t height, uint32_t seed)
{
    static const uint32_t lengths[] = {1, 2, 5, 31, 40, 3, 7, 13, 64};
    glyph_mask mask(size_t(width) * height);
    size_t at = 0;
    for (uint32_t stretch = seed; at < mask.size(); ++stretch) {
        const size_t length = std::min<size_t>(lengths[stretch % 9], mask.size() - at);
        // 7 leaves 1 when divided by 3, so the value moves on by one each stretch and neighbouring
        // stretches never merge.
        const uint8_t value = uint8_t((stretch * 7 + seed) % 3);
        std::fill(mask.begin() + at, mask.begin() + at + length, value);
        at += length;
    }
    return mask;
}

std::vector<coded_glyph> gbk_code_table()
{
    return count_out_table(is_gbk_trail);
}

std::vector<coded_glyph> big5_code_table()
{
    return count_out_table(is_big5_trail);
}

std::vector<coded_glyph> gbk_single_byte_table()
{
    return single_bytes(gbk_code_table(), 0xA3, gbk_single_trail);
}

std::vector<coded_glyph> big5_single_byte_table()
{
    return single_bytes(big5_code_table(), 0x81, big5_single_trail);
}

bitmap_font_fixture coded_bitmap_font(uint16_t width, uint16_t height, const std::vector<coded_glyph>& codes)
{
    bitmap_font_fixture font;
    font.width = width;
    font.height = height;
    for (const coded_glyph& g : codes) {
        font.glyph_count = std::max(font.glyph_count, g.index + 1);
        // The code seeds the pattern, so the glyph's look follows its code rather than its index.
        font.glyphs.push_back({g.index, patterned_glyph_mask(width, height, g.code)});
    }
    return font;
}

std::vector<bitmap_font_variant> refused_bitmap_font_variants(const std::vector<uint8_t>& good)
{
    std::vector<bitmap_font_variant> out;
    auto add = [&](const std::string& name, std::vector<uint8_t> file) { out.push_back({name, std::move(file)}); };
    std::vector<uint8_t> file = good;
    file.push_back(0);
    add("one byte more", file);
    add("one byte less", std::vector<uint8_t>(good.begin(), good.end() - 1));
    for (size_t i = 0; i < 4; ++i) {
        file = good;
        file[i] ^= 0x20;
        add("magic byte " + std::to_string(i), file);
    }
    const uint32_t data_size = u32_at(good, 4);
    const uint32_t count = u32_at(good, 8);
    // 16 + 4 N + D equal to the real length in 32 bits only.
    file = good;
    put32_at(file, 8, 0xFFFFFFFFu);
    // 4 x 0xFFFFFFFF is -4 in 32 bits; the added 4 N + 4 cancels that and replaces the table size
    // lost from the sum.
    put32_at(file, 4, uint32_t(data_size + 4 * count + 4));
    add("N = 0xFFFFFFFF", file);
    file = good;
    put32_at(file, 8, count + 0x40000000u);
    add("4 N wraps", file);
    file = good;
    put32_at(file, 4, 0xFFFFFFFFu);
    add("D = 0xFFFFFFFF", file);
    for (uint32_t field : {12u, 14u}) {
        const std::string name = field == 12 ? "W" : "H";
        file = good;
        put16_at(file, field, 0);
        add(name + " = 0", file);
        file = good;
        put16_at(file, field, 0xFFFF);
        add(name + " = 0xFFFF", file);
    }
    return out;
}

void set_glyph_offset(std::vector<uint8_t>& file, uint32_t index, uint32_t offset)
{
    put32_at(file, 16 + 4 * size_t(index), offset);
}
