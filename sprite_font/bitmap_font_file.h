// The bitmap font file: a 16-byte header ("GLY" and a zero byte, data size
// D, glyph count N, glyph width W, glyph height H), an offset table of N
// u32 entries and D bytes of run-length glyph data, nothing more. Glyphs
// are found by their GBK or Big5 character code. This half checks the
// layout, maps codes to glyphs and decodes the runs; it needs no device and
// reads nothing outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t bitmap_font_header_size = 16;
constexpr uint32_t bitmap_font_offset_size = 4;

// Pixel values a decoded glyph is made of, as the font's glyph buffer holds
// them; the glyph cache turns them into texels.
constexpr uint16_t glyph_background_value = 0;
constexpr uint16_t glyph_border_value = 1;
constexpr uint16_t glyph_body_value = 2;

// Why a bitmap font file was refused; every refusal leaves the font
// without glyphs and without an interface.
enum class bitmap_font_check {
    accepted,
    no_data,        // nothing was read
    short_header,   // fewer than 16 bytes
    magic,          // not "GLY" and a zero byte
    file_length,    // not exactly 16 + 4 N + D bytes
    empty_glyph,    // W or H is 0
    glyph_too_big,  // a cell of W x H would not fit the glyph texture
};

struct bitmap_font_layout {
    uint32_t glyph_width = 0;   // W
    uint32_t glyph_height = 0;  // H
    uint32_t glyph_count = 0;   // N
    uint32_t data_size = 0;     // D
    const uint8_t* offsets = nullptr;  // N little-endian u32, inside the bytes given
    const uint8_t* data = nullptr;     // the data area, inside the bytes given
};

// A whole file of `size` bytes. A glyph wider than max_width or higher
// than max_height (the glyph texture's size) is refused: a cell must fit
// the texture it is cached in, and the glyph buffer is sized from W x H.
bitmap_font_check parse_bitmap_font_file(const uint8_t* data, size_t size, uint32_t max_width,
                                         uint32_t max_height, bitmap_font_layout* out);

// Glyph index of a character code (lead or single byte in the low 8 bits,
// trail byte in the high 8 bits). All arithmetic is unsigned 32-bit and may
// wrap: a code that is no character of the table lands beyond the table or
// on whatever index the wrap gives, as the files were made.
uint32_t gbk_glyph_index(uint16_t code, bool single_byte_char_set);
uint32_t big5_glyph_index(uint16_t code);

// The run-length bytes of a glyph: from its offset to the end of the data
// area (a glyph has no end marker; decoding stops when its rows are done).
struct glyph_runs {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The runs of glyph `index`; false (no glyph) for an index not below N,
// an offset of 0, or an offset at or past the end of the data area.
bool find_bitmap_glyph(const bitmap_font_layout& font, uint32_t index, glyph_runs* out);

// A block of u16 pixels `width` x `height`, rows `pitch` bytes apart.
struct glyph_destination {
    uint8_t* pixels = nullptr;
    size_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Decodes one glyph of width x height pixels into `to` at (x, y): each
// byte is a run of (byte & 31) pixels of kind (byte >> 5): 0 leaves them,
// 1 to 6 writes `border`, 7 writes `body`. A row ends when its runs reach
// or pass `width`; the next row counts afresh from `width` while the
// pixels of a run that passed the end carry on at the start of the next
// row. Decoding stops after `height` rows or at the end of the runs, and
// writes nothing past the glyph's last row nor outside `to`.
void blit_glyph_rle(uint16_t body, uint16_t border, const glyph_destination& to, uint32_t x, uint32_t y,
                    const glyph_runs& runs, uint32_t width, uint32_t height);
