#include "sprite_font/bitmap_font_file.h"

#include <cstring>

namespace {

uint16_t u16_at(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32_at(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t gbk_trails_per_lead = 190;
constexpr uint32_t big5_trails_per_lead = 157;

// The GBK rule for a double-byte code; unsigned, so trail bytes below 0x40
// wrap instead of going negative.
uint32_t gbk_pair_index(uint32_t lead, uint32_t trail)
{
    uint32_t index = (lead - 0x81u) * gbk_trails_per_lead + (trail - 0x40u);
    if (trail >= 0x80u)
        index -= 1u;
    return index;
}

// Big5 skips 0x22 values between its two trail ranges, and its test is
// "above 0x80", where GBK's is "0x80 and above".
uint32_t big5_pair_index(uint32_t lead, uint32_t trail)
{
    uint32_t index = (lead - 0x81u) * big5_trails_per_lead + (trail - 0x40u);
    if (trail > 0x80u)
        index -= 0x22u;
    return index;
}

void put_pixels(const glyph_destination& to, uint32_t x, uint32_t y, uint32_t count, uint16_t value)
{
    if (y >= to.height || x >= to.width)
        return;
    if (count > to.width - x)
        count = to.width - x;
    uint8_t* at = to.pixels + size_t(y) * to.pitch + size_t(x) * sizeof(uint16_t);
    // Byte copies: the caller's pitch need not keep u16 alignment.
    for (uint32_t i = 0; i < count; ++i, at += sizeof(uint16_t))
        std::memcpy(at, &value, sizeof(uint16_t));
}

}  // namespace

bitmap_font_check parse_bitmap_font_file(const uint8_t* data, size_t size, uint32_t max_width,
                                         uint32_t max_height, bitmap_font_layout* out)
{
    *out = bitmap_font_layout();
    if (!data)
        return bitmap_font_check::no_data;
    if (size < bitmap_font_header_size)
        return bitmap_font_check::short_header;
    if (data[0] != 'G' || data[1] != 'L' || data[2] != 'Y' || data[3] != 0)
        return bitmap_font_check::magic;
    const uint32_t data_size = u32_at(data + 4);
    const uint32_t count = u32_at(data + 8);
    const uint32_t width = u16_at(data + 12);
    const uint32_t height = u16_at(data + 14);
    // 64 bits: 4 N + D wraps in 32 and would pass a short file whose table
    // runs far past its end.
    const uint64_t expected = uint64_t(bitmap_font_header_size) + uint64_t(count) * bitmap_font_offset_size + data_size;
    if (expected != uint64_t(size))
        return bitmap_font_check::file_length;
    if (width == 0 || height == 0)
        return bitmap_font_check::empty_glyph;
    if (width > max_width || height > max_height)
        return bitmap_font_check::glyph_too_big;
    out->glyph_width = width;
    out->glyph_height = height;
    out->glyph_count = count;
    out->data_size = data_size;
    out->offsets = data + bitmap_font_header_size;
    out->data = out->offsets + size_t(count) * bitmap_font_offset_size;
    return bitmap_font_check::accepted;
}

uint32_t gbk_glyph_index(uint16_t code, bool single_byte_char_set)
{
    if (single_byte_char_set)
        return code;
    const uint32_t lead = code & 0xFFu;
    if (lead <= 0x80u) {
        // A single byte is the glyph of the full-width row 0xA3; the trail
        // is an 8-bit sum that steps over 0x7F.
        const uint32_t trail = (lead < 0x5Fu ? lead + 0x20u : lead + 0x21u) & 0xFFu;
        return gbk_pair_index(0xA3u, trail);
    }
    return gbk_pair_index(lead, uint32_t(code) >> 8);
}

uint32_t big5_glyph_index(uint16_t code)
{
    const uint32_t lead = code & 0xFFu;
    if (lead <= 0x80u)
        return big5_pair_index(0x81u, (lead + 0x80u) & 0xFFu);
    return big5_pair_index(lead, uint32_t(code) >> 8);
}

bool find_bitmap_glyph(const bitmap_font_layout& font, uint32_t index, glyph_runs* out)
{
    *out = glyph_runs();
    if (!font.offsets || index >= font.glyph_count)
        return false;
    const uint32_t offset = u32_at(font.offsets + size_t(index) * bitmap_font_offset_size);
    if (offset == 0 || offset >= font.data_size)
        return false;
    out->bytes = font.data + offset;
    out->size = font.data_size - offset;
    return true;
}

void blit_glyph_rle(uint16_t body, uint16_t border, const glyph_destination& to, uint32_t x, uint32_t y,
                    const glyph_runs& runs, uint32_t width, uint32_t height)
{
    if (!runs.bytes || !to.pixels || width == 0 || height == 0)
        return;
    // The pixel position runs on through the glyph as one stream, row after
    // row; the row count is kept apart from it (a run that passes a row's
    // end spills into the next row and that row still counts a full width)
    // and only decides when reading stops, never before the last pixel.
    const uint64_t area = uint64_t(width) * height;
    uint64_t position = 0;
    uint32_t rows_done = 0;
    uint32_t row_left = width;
    for (size_t i = 0; i < runs.size && rows_done < height; ++i) {
        const uint32_t kind = runs.bytes[i] >> 5;
        const uint32_t length = runs.bytes[i] & 31u;
        if (kind != 0) {
            const uint16_t value = kind == 7 ? body : border;
            uint64_t at = position;
            // A run that would pass the glyph's last pixel is cut there.
            const uint64_t end = position + length < area ? position + length : area;
            while (at < end) {
                const uint32_t row = uint32_t(at / width);
                const uint32_t column = uint32_t(at % width);
                const uint64_t in_row = end - at < width - column ? end - at : width - column;
                const uint64_t dx = uint64_t(x) + column, dy = uint64_t(y) + row;
                if (dx < to.width && dy < to.height)
                    put_pixels(to, uint32_t(dx), uint32_t(dy), uint32_t(in_row), value);
                at += in_row;
            }
        }
        position += length;
        if (length >= row_left) {
            ++rows_done;
            row_left = width;
        } else {
            row_left -= length;
        }
    }
}
