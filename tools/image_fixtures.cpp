// Every fixture is written from the documented file layout by this file's
// own small encoders (PNG and JPEG through libpng and libjpeg), from pixels
// reduced first to what the variant can hold, so the expected pixels are
// exact for the lossless forms.
#include "tools/image_fixtures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "platform/image/jpeg_library.h"

namespace {

// Pixels are A8R8G8B8 values held in one uint32_t throughout, alpha in the top byte. The shift is
// unsigned and leaves eight bits, so no mask is needed as in the other three.
uint32_t alpha_of(uint32_t p)
{
    return p >> 24;
}
uint32_t red_of(uint32_t p)
{
    return (p >> 16) & 0xFF;
}
uint32_t green_of(uint32_t p)
{
    return (p >> 8) & 0xFF;
}
uint32_t blue_of(uint32_t p)
{
    return p & 0xFF;
}
// Nothing is masked here: each argument must already be 0 to 255, or its high bits spill into the
// channel above.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
uint32_t opaque(uint32_t p)
{
    return p | 0xFF000000u;
}

// An 8-bit value held in 0..max, and what that reads back as.
uint32_t quantize(uint32_t c, uint32_t max)
{
    // Rounds to the nearest step: 200 held in 0..31 gives (6200 + 127) / 255 = 24. The ends are
    // exact, 0 giving 0 and 255 giving max.
    return (c * max + 127) / 255;
}
uint32_t expand(uint32_t q, uint32_t max)
{
    // The inverse of quantize, also rounded to nearest: 24 of 31 gives (6120 + 15) / 31 = 197, so
    // an original 200 is expected back as 197. max divides and must not be 0.
    return static_cast<uint32_t>((uint64_t(q) * 255 + max / 2) / max);
}

// The growing buffer the hand-written encoders share. The plain multi-byte calls write the low
// byte first and the "be" ones the high byte first. Bits above the written width are dropped
// without notice, since u8 keeps the low eight bits.
struct byte_writer {
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void u16be(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32be(uint32_t v)
    {
        u16be(v >> 16);
        u16be(v);
    }
    // Writes the low byte_count bytes, which may be 4 at most: a shift by 32 or more is undefined
    // for a 32-bit value.
    void le(uint32_t v, uint32_t byte_count)
    {
        for (uint32_t i = 0; i < byte_count; ++i)
            u8(v >> (8 * i));
    }
    void text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Pads the length of the whole buffer, not of the current row. Row padding therefore works
    // because the rows go into a buffer that holds nothing else and every earlier row ended on the
    // same multiple.
    void pad_to(size_t multiple)
    {
        while (bytes.size() % multiple)
            u8(0);
    }
    void u32_at(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Fills in the description of a plain two-dimensional image of depth 1 with one level.
// build_dds_masks changes those fields afterwards for mip chains, cubes and volumes. The tolerance
// stays 0 for every form but JPEG.
image_fixture make_fixture(const std::string& name, std::vector<uint8_t> bytes, uint32_t width, uint32_t height,
                           std::vector<uint32_t> pixels, D3DFORMAT format, D3DXIMAGE_FILEFORMAT file_format,
                           uint32_t tolerance = 0)
{
    image_fixture f;
    f.name = name;
    f.bytes = std::move(bytes);
    f.expected.width = width;
    f.expected.height = height;
    f.expected.pixels = std::move(pixels);
    f.expected.info = {width, height, 1, 1, format, D3DRTYPE_TEXTURE, file_format};
    f.tolerance = tolerance;
    return f;
}

// Distinct palette colours: 37, 91 and 53 are odd, so each channel alone
// tells all 256 entries apart.
uint32_t palette_colour(uint32_t i, bool with_alpha)
{
    // Sums wrap at 256: entry 0 is red 5, green 13, blue 200, while entry 7 has red 7 * 37 + 5 =
    // 264, stored as 8. Without with_alpha the entry is opaque.
    return argb(with_alpha ? (i * 67 + 20) & 0xFF : 0xFF, (i * 37 + 5) & 0xFF, (i * 91 + 13) & 0xFF,
                (i * 53 + 200) & 0xFF);
}

uint32_t scattered_index(uint32_t x, uint32_t y, uint32_t count)
{
    // Neighbours in a row differ by 7 + y before the remainder is taken, so rows are not shifted
    // copies of each other. Example: x 2, y 1 with 40 entries gives 14 + 3 + 2 = 19. count must
    // not be 0.
    return (x * 7 + y * 3 + x * y) % count;
}

// Runs on the left half, scattered values on the right: both kinds of
// run-length packet.
uint32_t run_index(uint32_t x, uint32_t y, uint32_t width, uint32_t count)
{
    // On the left x / 4 holds an index for four pixels; on the right each step adds 5. At width 23
    // the left half is columns 0 to 10, which makes runs of 4, 4 and 3.
    return x < width / 2 ? (x / 4 + y) % count : (x * 5 + y * 3) % count;
}

// The true-colour counterpart of run_index. x / 3 * 3 rounds the column down to a multiple of
// three, so columns 0, 1 and 2 all take column 0's colour, while the right half keeps the plain
// pattern.
std::vector<uint32_t> run_pixels(uint32_t width, uint32_t height)
{
    const std::vector<uint32_t> base = pattern_pixels(width, height);
    std::vector<uint32_t> pixels(base.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = x < width / 2 ? base[y * width + x / 3 * 3] : base[y * width + x];
    // The last row ends as the first row below it begins: a run across rows.
    return pixels;
}

// ---------------------------------------------------------------- BMP / DIB

struct bmp_variant {
    // The name goes into the file name, and for run-length variants it also has an effect: one
    // containing "delta" makes build_bmp write a delta escape.
    const char* name;
    uint32_t width;
    uint32_t height;
    // 12 is the core header; 40, 52, 56, 108 and 124 are the successively longer info headers.
    // build_bmp decides by this size which fields to write.
    uint32_t header_size;
    uint32_t bits;
    // The BMP compression code: 0 plain, 1 RLE8, 2 RLE4, 3 colour masks, 6 colour and alpha masks.
    uint32_t compression;
    // Red, green, blue, alpha. A zero mask means the channel is absent; the set bits of a mask
    // must be contiguous, since its maximum is found by shifting it down.
    uint32_t masks[4];
    // Palette entries written; 0 means the full 1 << bits, as in the header field itself.
    uint32_t colours_used;
    bool top_down;
    D3DFORMAT format;
};

// Places each channel under its mask after reducing it to the mask's width. Example: green 200
// under 0x07E0 has shift 5 and maximum 63, becomes 49 and is stored as 49 << 5 = 0x0620. bytes is
// 2 or 4.
void put_masked(byte_writer& w, uint32_t pixel, const uint32_t masks[4], uint32_t bytes, bool keep_alpha)
{
    uint32_t value = 0;
    const uint32_t channels[4] = {red_of(pixel), green_of(pixel), blue_of(pixel), alpha_of(pixel)};
    for (int c = 0; c < 4; ++c) {
        // Skipping a zero mask is also what lets the search below end: it looks for the lowest set
        // bit, and zero has none.
        if (!masks[c])
            continue;
        uint32_t shift = 0;
        while (!((masks[c] >> shift) & 1))
            ++shift;
        value |= quantize(channels[c], masks[c] >> shift) << shift;
    }
    // Just the top bit of a 16-bit pixel or the top byte of a 32-bit one is considered, less
    // whatever the masks cover. The 5-5-5 layout gets 0x8000 set, 5-6-5 nothing, and the 10-bit
    // masks get 0xC0000000.
    if (!keep_alpha)  // bits outside the masks must be ignored
        value |= 0xFFFFFFFFu & ~(masks[0] | masks[1] | masks[2] | masks[3]) & (bytes == 2 ? 0x8000u : 0xFF000000u);
    w.le(value, bytes);
}

// What a decoder should make of put_masked's output: the same reduction, then expansion to 8 bits.
// Green 200 under a 6-bit mask becomes 49 and comes back as 198. Without an alpha mask the pixel
// is opaque.
uint32_t read_back_masked(uint32_t pixel, const uint32_t masks[4])
{
    const uint32_t channels[4] = {red_of(pixel), green_of(pixel), blue_of(pixel), alpha_of(pixel)};
    uint32_t out[4] = {0, 0, 0, 0xFF};
    for (int c = 0; c < 4; ++c) {
        if (!masks[c])
            continue;
        uint32_t shift = 0;
        while (!((masks[c] >> shift) & 1))
            ++shift;
        const uint32_t max = masks[c] >> shift;
        out[c] = expand(quantize(channels[c], max), max);
    }
    return argb(out[3], out[0], out[1], out[2]);
}

// RLE8/RLE4 of one row of indices: runs of two or more, literal stretches
// of three or more, single pixels as runs of one.
void rle_row(byte_writer& w, const uint32_t* idx, uint32_t count, bool four_bit)
{
    // Writes the packets of one stretch of a row and no end-of-line code: rle_bits adds that,
    // because a row that ends in a delta must not have one.
    uint32_t x = 0;
    while (x < count) {
        uint32_t run = 1;
        // A run's length is one byte, so it stops at 255 and a longer one continues as a new
        // packet.
        while (x + run < count && run < 255 && idx[x + run] == idx[x])
            ++run;
        if (run >= 2) {
            w.u8(run);
            // In RLE4 the value byte holds two pixels that are used in turn, so both halves carry
            // the same index.
            w.u8(four_bit ? (idx[x] << 4) | idx[x] : idx[x]);
            x += run;
            continue;
        }
        // Collects unequal pixels and stops just before a pair of equal ones, which is left for
        // the next run. For 1 2 3 3 it stops at n = 2, and the two 3s become a run.
        uint32_t n = 1;
        while (x + n < count && n < 255 && !(x + n + 1 < count && idx[x + n] == idx[x + n + 1]))
            ++n;
        // After a zero byte the counts 0, 1 and 2 mean end of line, end of bitmap and delta, so a
        // literal stretch of one or two pixels cannot be written as such and goes out as runs of
        // one.
        if (n < 3) {
            for (uint32_t i = 0; i < n; ++i) {
                w.u8(1);
                w.u8(four_bit ? idx[x + i] << 4 : idx[x + i]);
            }
        } else {
            w.u8(0);
            w.u8(n);
            const size_t start = w.bytes.size();
            if (four_bit) {
                // Two pixels a byte, the first in the high half. An odd count leaves the last low
                // half zero, which the reader drops because n counts pixels, not bytes.
                for (uint32_t i = 0; i < n; i += 2)
                    w.u8((idx[x + i] << 4) | (i + 1 < n ? idx[x + i + 1] : 0));
            } else {
                for (uint32_t i = 0; i < n; ++i)
                    w.u8(idx[x + i]);
            }
            // Literal data must fill whole 16-bit words. Five 8-bit pixels take 5 bytes and get
            // one zero more; the count before them stays 5.
            if ((w.bytes.size() - start) & 1)
                w.u8(0);
        }
        x += n;
    }
}

// with_delta: row 1 (from the bottom) stops after three pixels and moves
// two right and one up; the pixels passed over stay opaque black.
std::vector<uint8_t> rle_bits(const std::vector<uint32_t>& idx, uint32_t width, uint32_t height, bool four_bit,
                              bool with_delta, std::vector<bool>* skipped)
{
    // Codes the rows bottom row first, as compressed BMP requires, while idx and skipped are
    // ordered from the top. With a delta the image must be at least 5 wide and 3 high, or the
    // marks for the skipped pixels fall outside it.
    byte_writer w;
    skipped->assign(size_t(width) * height, false);
    // The column where the next row's data starts: 0, except after the delta, which lands in the
    // middle of the following row.
    uint32_t start_x = 0;
    for (uint32_t from_bottom = 0; from_bottom < height; ++from_bottom) {
        const uint32_t* row = idx.data() + size_t(height - 1 - from_bottom) * width;
        if (with_delta && from_bottom == 1) {
            rle_row(w, row + start_x, 3 - start_x, four_bit);
            // The escape 0, 2 followed by the move right and up: from column 3 of row 1 to column
            // 5 of row 2.
            w.u8(0), w.u8(2), w.u8(2), w.u8(1);
            // The move leaves two stretches without data: the rest of row 1 from column 3, and
            // columns 0 to 4 of the row above it.
            for (uint32_t x = 3; x < width; ++x)
                (*skipped)[size_t(height - 1 - from_bottom) * width + x] = true;
            for (uint32_t x = 0; x < 5; ++x)
                (*skipped)[size_t(height - 2 - from_bottom) * width + x] = true;
            start_x = 5;
            // No end-of-line code here, since the delta has already changed rows and another would
            // lose a row.
            continue;
        }
        rle_row(w, row + start_x, width - start_x, four_bit);
        start_x = 0;
        w.u8(0), w.u8(0);
    }
    // End of bitmap. It follows the last row's own end-of-line code.
    w.u8(0), w.u8(1);
    return w.bytes;
}

// Makes the pixel data first, because the header states its size and the file header the offset
// behind header and palette. Expected pixels are gathered in the same pass, ordered from the top
// left. A DIB is the same without the 14-byte file header.
image_fixture build_bmp(const bmp_variant& v, bool dib)
{
    const uint32_t width = v.width;
    const uint32_t height = v.height;
    const bool rle = v.compression == 1 || v.compression == 2;
    const bool core = v.header_size == 12;
    std::vector<uint32_t> expected(size_t(width) * height);
    byte_writer bits;

    std::vector<uint32_t> palette;
    if (v.bits <= 8) {
        const uint32_t count = v.colours_used ? v.colours_used : 1u << v.bits;
        for (uint32_t i = 0; i < count; ++i)
            palette.push_back(palette_colour(i, false));
        std::vector<uint32_t> idx(expected.size());
        // Compressed variants need indices with runs in them, or no run packet longer than chance
        // would appear; plain ones use the scattered indices.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                idx[y * width + x] = rle ? run_index(x, y, width, count) : scattered_index(x, y, count);
        for (size_t i = 0; i < idx.size(); ++i)
            expected[i] = palette[idx[i]];
        if (rle) {
            std::vector<bool> skipped;
            // std::strstr gives a pointer that turns into the with_delta flag: non-null when the
            // variant's name contains "delta".
            bits.append(rle_bits(idx, width, height, v.compression == 2, std::strstr(v.name, "delta"), &skipped));
            for (size_t i = 0; i < expected.size(); ++i)
                if (skipped[i])
                    expected[i] = 0xFF000000u;
        } else {
            for (uint32_t r = 0; r < height; ++r) {
                // The file row r shows image row y. Stored from the bottom, r = 0 of a 5-row image
                // is y = 4; top-down files keep the order.
                const uint32_t y = v.top_down ? r : height - 1 - r;
                uint32_t acc = 0;
                uint32_t filled = 0;
                for (uint32_t x = 0; x < width; ++x) {
                    // Leftmost pixel in the highest bits. The depths used here, 1, 4 and 8, divide
                    // 8, so filled meets 8 exactly and no pixel is split between bytes.
                    acc = (acc << v.bits) | idx[y * width + x];
                    filled += v.bits;
                    if (filled == 8) {
                        bits.u8(acc);
                        acc = filled = 0;
                    }
                }
                // Left-aligns a partly filled last byte. Thirteen 1-bit pixels make one full byte
                // and five bits, which are shifted up by 3.
                if (filled)
                    bits.u8(acc << (8 - filled));
                // Every uncompressed row fills a multiple of 4 bytes: those two bytes are followed
                // by two zeros. The run-length forms have no such row padding.
                bits.pad_to(4);
            }
        }
    } else {
        const std::vector<uint32_t> source = pattern_pixels(width, height);
        uint32_t masks[4] = {v.masks[0], v.masks[1], v.masks[2], v.masks[3]};
        // Without compression the file carries no masks and the layout is fixed at 5-5-5 with the
        // top bit unused. The variant's own masks are empty then, so they are supplied here for
        // writing and for reading back.
        if (v.compression == 0 && v.bits == 16)
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
        // Likewise for plain 32-bit pixels. The zero alpha mask is what makes read_back_masked
        // expect them opaque.
        if (v.compression == 0 && v.bits == 32)
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
        for (size_t i = 0; i < source.size(); ++i)
            expected[i] = v.bits == 24 ? opaque(source[i]) : read_back_masked(source[i], masks);
        for (uint32_t r = 0; r < height; ++r) {
            const uint32_t y = v.top_down ? r : height - 1 - r;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = source[y * width + x];
                if (v.bits == 24) {
                    bits.u8(blue_of(p)), bits.u8(green_of(p)), bits.u8(red_of(p));
                } else if (v.compression == 0 && v.bits == 32) {
                    bits.u32(p);  // the top byte is unused: its alpha must be ignored
                } else {
                    // A variant with an alpha mask keeps its bits exact; one without gets its
                    // spare top bits set.
                    put_masked(bits, p, masks, v.bits / 8, masks[3] != 0);
                }
            }
            bits.pad_to(4);
        }
    }

    byte_writer info;
    if (core) {
        // The core header has 16-bit sizes and neither a compression field nor a palette count, so
        // the palette after it must be full, as it is with colours_used at 0.
        info.u32(12), info.u16(width), info.u16(height), info.u16(1), info.u16(v.bits);
    } else {
        info.u32(v.header_size);
        info.u32(width);
        // A negative height marks rows stored from the top: a height of 5 is written as
        // 0xFFFFFFFB.
        info.u32(v.top_down ? uint32_t(-int32_t(height)) : height);
        info.u16(1), info.u16(v.bits), info.u32(v.compression), info.u32(uint32_t(bits.bytes.size()));
        info.u32(2835), info.u32(2835), info.u32(v.colours_used), info.u32(0);
        // Each longer header continues the shorter one: 12 bytes of colour masks take 40 to 52,
        // the alpha mask makes 56, another 4 + 48 make 108 and the last 16 make 124. What is
        // written thus matches the size stated first.
        if (v.header_size >= 52)
            info.u32(v.masks[0]), info.u32(v.masks[1]), info.u32(v.masks[2]);
        if (v.header_size >= 56)
            info.u32(v.masks[3]);
        if (v.header_size >= 108) {
            info.u32(0x73524742);  // 'sRGB'
            info.zeros(48);
        }
        if (v.header_size >= 124)
            info.zeros(16);
        // The 40-byte header has no room for masks, so they follow it, three for compression 3 and
        // four for 6. Longer headers hold them inside and must not repeat them.
        if (v.header_size == 40 && (v.compression == 3 || v.compression == 6))
            for (int i = 0; i < (v.compression == 6 ? 4 : 3); ++i)
                info.u32(v.masks[i]);
    }
    // Entries are blue, green, red. A fourth, zero byte follows each one except after the core
    // header, whose entries are three bytes long.
    for (uint32_t colour : palette) {
        info.u8(blue_of(colour)), info.u8(green_of(colour)), info.u8(red_of(colour));
        if (!core)
            info.u8(0);
    }

    byte_writer file;
    if (!dib) {
        file.text("BM");
        file.u32(uint32_t(14 + info.bytes.size() + bits.bytes.size()));
        file.u32(0);
        // The offset of the pixels from the start of the file. With a 40-byte header and 256
        // entries of 4 bytes it is 14 + 40 + 1024 = 1078.
        file.u32(uint32_t(14 + info.bytes.size()));
    }
    file.append(info.bytes);
    file.append(bits.bytes);
    std::string name = std::string(dib ? "dib" : "bmp") + "_" + v.name + (dib ? ".dib" : ".bmp");
    return make_fixture(name, file.bytes, width, height, expected, v.format, dib ? D3DXIFF_DIB : D3DXIFF_BMP);
}

constexpr uint32_t no_masks[4] = {0, 0, 0, 0};

std::vector<image_fixture> bmp_fixtures()
{
    // Odd widths leave the 1-, 8-, 16- and 24-bit uncompressed rows off a 4-byte boundary, so the
    // row padding gets exercised: 7 pixels of 24 bits are 21 bytes, padded to 24.
    const bmp_variant variants[] = {
        {"1bit", 13, 5, 40, 1, 0, {}, 0, false, D3DFMT_P8},
        {"4bit", 7, 5, 40, 4, 0, {}, 0, false, D3DFMT_P8},
        {"4bit_12_colours", 7, 5, 40, 4, 0, {}, 12, false, D3DFMT_P8},
        {"8bit", 7, 5, 40, 8, 0, {}, 0, false, D3DFMT_P8},
        {"8bit_40_colours_top_down", 9, 4, 40, 8, 0, {}, 40, true, D3DFMT_P8},
        {"8bit_core_header", 7, 5, 12, 8, 0, {}, 0, false, D3DFMT_P8},
        {"24bit_core_header", 7, 5, 12, 24, 0, {}, 0, false, D3DFMT_R8G8B8},
        {"rle8", 23, 6, 40, 8, 1, {}, 0, false, D3DFMT_P8},
        {"rle8_delta", 23, 6, 40, 8, 1, {}, 20, false, D3DFMT_P8},
        {"rle4", 23, 6, 40, 4, 2, {}, 0, false, D3DFMT_P8},
        {"rle4_delta", 23, 6, 40, 4, 2, {}, 0, false, D3DFMT_P8},
        {"16bit", 7, 5, 40, 16, 0, {}, 0, false, D3DFMT_X1R5G5B5},
        {"16bit_565", 7, 5, 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 0, false, D3DFMT_R5G6B5},
        {"16bit_565_v2_header", 7, 5, 52, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 0, false, D3DFMT_R5G6B5},
        {"16bit_1555_v5", 7, 5, 124, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0, false, D3DFMT_A1R5G5B5},
        {"16bit_4444_v4", 7, 5, 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0, true, D3DFMT_A4R4G4B4},
        {"24bit", 7, 5, 40, 24, 0, {}, 0, false, D3DFMT_R8G8B8},
        {"24bit_top_down", 7, 5, 40, 24, 0, {}, 0, true, D3DFMT_R8G8B8},
        {"32bit", 7, 5, 40, 32, 0, {}, 0, false, D3DFMT_X8R8G8B8},
        {"32bit_v3_alpha", 7, 5, 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, false, D3DFMT_A8R8G8B8},
        {"32bit_v5_alpha", 7, 5, 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, true, D3DFMT_A8R8G8B8},
        {"32bit_abgr_alphabitfields", 7, 5, 40, 32, 6, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, false,
         D3DFMT_A8B8G8R8},
        {"32bit_10bit_masks", 7, 5, 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, 0, false, D3DFMT_X8R8G8B8},
    };
    std::vector<image_fixture> out;
    for (const bmp_variant& v : variants)
        out.push_back(build_bmp(v, false));
    return out;
}

std::vector<image_fixture> dib_fixtures()
{
    const bmp_variant variants[] = {
        {"8bit", 7, 5, 40, 8, 0, {}, 0, false, D3DFMT_P8},
        {"4bit_rle", 23, 6, 40, 4, 2, {}, 0, false, D3DFMT_P8},
        {"24bit_core_header", 7, 5, 12, 24, 0, {}, 0, false, D3DFMT_R8G8B8},
        {"16bit_565", 7, 5, 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 0, false, D3DFMT_R5G6B5},
        {"32bit_v5_alpha", 7, 5, 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, true, D3DFMT_A8R8G8B8},
    };
    std::vector<image_fixture> out;
    for (const bmp_variant& v : variants)
        out.push_back(build_bmp(v, true));
    return out;
}

// ---------------------------------------------------------------- TGA

struct tga_variant {
    const char* name;
    // The low three bits give the kind, 1 colour-mapped, 2 true colour, 3 grey; adding 8 makes the
    // run-length form of the same kind, so 9 is a mapped image with packets.
    uint32_t image_type;
    uint32_t pixel_bits;
    uint32_t map_bits;
    // Goes into the low bits of the descriptor byte. Nonzero also switches the expected pixels
    // from opaque to the stored alpha.
    uint32_t alpha_bits;
    uint32_t origin;  // descriptor bits 4 (right to left) and 5 (top to bottom)
    const char* id;
    D3DFORMAT format;
};

// A pixel as a TGA sample of `bits`, and what it reads back as.
void put_tga_colour(byte_writer& w, uint32_t p, uint32_t bits, bool alpha)
{
    // Both 15 and 16 bits take two bytes in 5-5-5 layout. With alpha the top bit is set from 128
    // upward.
    switch (bits) {
    case 15:
    case 16: {
        const uint32_t top = alpha ? (alpha_of(p) >= 128) : (red_of(p) & 1);  // unused bit set at random
        w.u16((top << 15) | (quantize(red_of(p), 31) << 10) | (quantize(green_of(p), 31) << 5) |
              quantize(blue_of(p), 31));
        break;
    }
    case 24:
        w.u8(blue_of(p)), w.u8(green_of(p)), w.u8(red_of(p));
        break;
    // The fourth byte carries the pixel's alpha even when the descriptor declares none;
    // tga_read_back then expects an opaque pixel, so a reader that takes the byte for alpha shows
    // up.
    default:
        w.u8(blue_of(p)), w.u8(green_of(p)), w.u8(red_of(p)), w.u8(alpha_of(p));
        break;
    }
}

uint32_t tga_read_back(uint32_t p, uint32_t bits, bool alpha)
{
    // One alpha bit reads back as 0 or 255: an alpha of 129 is expected as 255, one of 127 as 0.
    if (bits == 15 || bits == 16)
        return argb(alpha ? (alpha_of(p) >= 128 ? 0xFF : 0) : 0xFF, expand(quantize(red_of(p), 31), 31),
                    expand(quantize(green_of(p), 31), 31), expand(quantize(blue_of(p), 31), 31));
    if (bits == 24 || !alpha)
        return opaque(p);
    return p;
}

// TGA run-length packets over the whole pixel stream, rows included.
void tga_rle(byte_writer& w, const std::vector<std::vector<uint8_t>>& samples)
{
    // A sample is the byte string of one pixel, so the same code serves 1, 2, 3 and 4 bytes a
    // pixel and compares whole pixels. The samples must already be in file order.
    size_t i = 0;
    while (i < samples.size()) {
        size_t run = 1;
        while (i + run < samples.size() && run < 128 && samples[i + run] == samples[i])
            ++run;
        if (run >= 2) {
            // The top bit marks a run and the low seven hold the length less one, hence the limit
            // of 128. Five equal pixels give 0x84 and the pixel once.
            w.u8(0x80 | (run - 1));
            w.append(samples[i]);
            i += run;
            continue;
        }
        size_t n = 1;
        // Stops before the next equal pair, which goes into a run packet. Unlike BMP there are no
        // reserved counts, so a literal packet may hold a single pixel.
        while (i + n < samples.size() && n < 128 && !(i + n + 1 < samples.size() && samples[i + n] == samples[i + n + 1]))
            ++n;
        w.u8(n - 1);
        for (size_t k = 0; k < n; ++k)
            w.append(samples[i + k]);
        i += n;
    }
}

// Builds the samples in file order while writing the expected pixels in image order, then puts
// header, id, colour map and pixels together. The low bits of the image type choose what a sample
// is.
image_fixture build_tga(const tga_variant& v)
{
    const uint32_t width = 9;
    const uint32_t height = 5;
    const uint32_t base = v.image_type & 7;
    const bool rle = v.image_type & 8;
    const std::vector<uint32_t> source = rle ? run_pixels(width, height) : pattern_pixels(width, height);
    std::vector<uint32_t> expected(source.size());
    std::vector<std::vector<uint8_t>> samples(source.size());  // in file order

    // The map's first entry has number 3, so the file holds 40 entries but pixels use the numbers
    // 3 to 42. A reader that ignores the first-entry field picks colours three places off.
    const uint32_t map_first = 3;
    const uint32_t map_length = 40;
    std::vector<uint32_t> map;
    if (base == 1)
        for (uint32_t i = 0; i < map_length; ++i)
            map.push_back(palette_colour(i, true));

    for (uint32_t fy = 0; fy < height; ++fy) {
        for (uint32_t fx = 0; fx < width; ++fx) {
            // fx and fy count in file order, x and y from the top left. With origin 0x10 (bottom
            // right) the first sample in the file is x = 8, y = 4 of the 9 x 5 image.
            const uint32_t y = (v.origin & 0x20) ? fy : height - 1 - fy;
            const uint32_t x = (v.origin & 0x10) ? width - 1 - fx : fx;
            const size_t at = size_t(y) * width + x;
            byte_writer sample;
            if (base == 1) {
                const uint32_t k = rle ? run_index(x, y, width, map_length) : scattered_index(x, y, map_length);
                sample.u8(map_first + k);
                expected[at] = tga_read_back(map[k], v.map_bits, v.alpha_bits != 0);
            } else if (base == 3) {
                // A grey sample is the source's red channel, expected back in all three colours
                // with full alpha.
                sample.u8(red_of(source[at]));
                expected[at] = argb(0xFF, red_of(source[at]), red_of(source[at]), red_of(source[at]));
            } else {
                put_tga_colour(sample, source[at], v.pixel_bits, v.alpha_bits != 0);
                expected[at] = tga_read_back(source[at], v.pixel_bits, v.alpha_bits != 0);
            }
            samples[size_t(fy) * width + fx] = sample.bytes;
        }
    }

    byte_writer w;
    const std::string id = v.id;
    w.u8(uint32_t(id.size()));
    w.u8(base == 1 ? 1 : 0);
    w.u8(v.image_type);
    // First entry, number of entries, and bits per entry; all zero when there is no map.
    w.u16(base == 1 ? map_first : 0), w.u16(base == 1 ? map_length : 0), w.u8(base == 1 ? v.map_bits : 0);
    w.u16(0), w.u16(0), w.u16(width), w.u16(height);
    w.u8(v.pixel_bits);
    // Orientation and alpha count share the descriptor byte: bits 4 and 5 from origin, the low
    // four from alpha_bits.
    w.u8(v.origin | v.alpha_bits);
    w.text(id);
    for (uint32_t colour : map)
        put_tga_colour(w, colour, v.map_bits, v.alpha_bits != 0);
    // Runs are looked for in the whole sample stream, so a packet may continue from one file row
    // into the next.
    if (rle) {
        tga_rle(w, samples);
    } else {
        for (const auto& s : samples)
            w.append(s);
    }
    return make_fixture(std::string("tga_") + v.name + ".tga", w.bytes, width, height, expected, v.format,
                        D3DXIFF_TGA);
}

std::vector<image_fixture> tga_fixtures()
{
    // A mapped image is expected as P8 when its map is opaque, and as A8R8G8B8 when the map
    // carries alpha, which a P8 entry list would not show.
    const tga_variant variants[] = {
        {"mapped_15", 1, 8, 15, 0, 0, "", D3DFMT_P8},
        {"mapped_16", 1, 8, 16, 0, 0, "", D3DFMT_P8},
        {"mapped_16_alpha", 1, 8, 16, 1, 0, "", D3DFMT_A8R8G8B8},
        {"mapped_24", 1, 8, 24, 0, 0, "map", D3DFMT_P8},
        {"mapped_32_alpha", 1, 8, 32, 8, 0x20, "", D3DFMT_A8R8G8B8},
        {"15", 2, 15, 0, 0, 0, "", D3DFMT_X1R5G5B5},
        {"16", 2, 16, 0, 0, 0, "", D3DFMT_X1R5G5B5},
        {"16_alpha", 2, 16, 0, 1, 0, "", D3DFMT_A1R5G5B5},
        {"24", 2, 24, 0, 0, 0, "", D3DFMT_R8G8B8},
        {"24_with_id", 2, 24, 0, 0, 0, "an image id", D3DFMT_R8G8B8},
        {"24_top_left", 2, 24, 0, 0, 0x20, "", D3DFMT_R8G8B8},
        {"24_bottom_right", 2, 24, 0, 0, 0x10, "", D3DFMT_R8G8B8},
        {"24_top_right", 2, 24, 0, 0, 0x30, "", D3DFMT_R8G8B8},
        {"32", 2, 32, 0, 0, 0, "", D3DFMT_X8R8G8B8},
        {"32_alpha", 2, 32, 0, 8, 0, "", D3DFMT_A8R8G8B8},
        {"grey", 3, 8, 0, 0, 0, "", D3DFMT_L8},
        {"rle_mapped_24", 9, 8, 24, 0, 0, "", D3DFMT_P8},
        {"rle_mapped_32_alpha", 9, 8, 32, 8, 0x30, "", D3DFMT_A8R8G8B8},
        {"rle_16_alpha", 10, 16, 0, 1, 0, "", D3DFMT_A1R5G5B5},
        {"rle_24", 10, 24, 0, 0, 0, "", D3DFMT_R8G8B8},
        {"rle_32_alpha_top_left", 10, 32, 0, 8, 0x20, "rle", D3DFMT_A8R8G8B8},
        {"rle_32_right_to_left", 10, 32, 0, 0, 0x10, "", D3DFMT_X8R8G8B8},
        {"rle_grey", 11, 8, 0, 0, 0, "", D3DFMT_L8},
    };
    std::vector<image_fixture> out;
    for (const tga_variant& v : variants)
        out.push_back(build_tga(v));
    return out;
}

// ---------------------------------------------------------------- PPM

image_fixture build_ppm(const char* name, bool binary, uint32_t maxval, bool comments)
{
    const uint32_t width = 7;
    const uint32_t height = 5;
    const std::vector<uint32_t> source = pattern_pixels(width, height);
    std::vector<uint32_t> expected(source.size());
    byte_writer w;
    // P6 has binary samples after the header, P3 decimal text. The header itself is text in both.
    w.text(binary ? "P6" : "P3");
    w.text(comments ? "\n# a comment\n" : "\n");
    // With comments on, one stands between width and height, so a reader must skip comments inside
    // the size line and not just between lines.
    w.text(std::to_string(width) + (comments ? " \t# between the sizes\n  " : " ") + std::to_string(height) + "\n");
    w.text(comments ? "#\n" : "");
    w.text(std::to_string(maxval) + "\n");
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t channels[3] = {red_of(source[i]), green_of(source[i]), blue_of(source[i])};
        uint32_t back[3];
        for (int c = 0; c < 3; ++c) {
            // Sixteen-bit samples get low bits of their own, so their scaling shows.
            const uint32_t q = maxval == 65535 ? channels[c] * 256 + (i * 41 + c * 97) % 256 : quantize(channels[c], maxval);
            // Sixteen-bit samples are scaled by 65535, not by dropping the low byte: 200 * 256 =
            // 51200 reads back as 199, although its high byte is 200.
            back[c] = expand(q, maxval);
            // A maximum above 255 makes binary samples two bytes each, high byte first.
            if (binary && maxval > 255)
                w.u16be(q);
            else if (binary)
                w.u8(q);
            else
                w.text(std::to_string(q) + ((i * 3 + c) % 7 == 6 ? "\n" : (comments && c == 2 ? "\t " : " ")));
        }
        expected[i] = argb(0xFF, back[0], back[1], back[2]);
    }
    return make_fixture(std::string("ppm_") + name + ".ppm", w.bytes, width, height, expected, D3DFMT_R8G8B8,
                        D3DXIFF_PPM);
}

std::vector<image_fixture> ppm_fixtures()
{
    return {build_ppm("p6_255", true, 255, false),     build_ppm("p3_255", false, 255, false),
            build_ppm("p6_65535", true, 65535, false), build_ppm("p3_65535", false, 65535, false),
            build_ppm("p6_15", true, 15, true),        build_ppm("p3_7_comments", false, 7, true)};
}

// ---------------------------------------------------------------- DDS

constexpr uint32_t ddpf_alphapixels = 0x1;
constexpr uint32_t ddpf_alpha = 0x2;
constexpr uint32_t ddpf_fourcc = 0x4;
constexpr uint32_t ddpf_rgb = 0x40;
constexpr uint32_t ddpf_luminance = 0x20000;

// Describes the images that follow the header. cube and a depth above 1 exclude each other:
// build_dds_masks writes six faces for a cube and does not look at the depth for the count.
struct dds_shape {
    uint32_t mip_levels = 1;
    bool cube = false;
    uint32_t depth = 1;
};

// Returns 128 bytes: the magic and a 124-byte header, whose 32-byte pixel format begins after 44
// reserved bytes. Block-compressed formats pass a four-character code and leave bits and masks
// zero.
std::vector<uint8_t> dds_header(uint32_t width, uint32_t height, uint32_t pf_flags, uint32_t fourcc, uint32_t bits,
                                const uint32_t masks[4], const dds_shape& shape)
{
    byte_writer w;
    w.text("DDS ");
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
    // The mip count and depth fields are written in any case; these flags tell a reader that they
    // hold something.
    if (shape.mip_levels > 1)
        flags |= 0x20000;
    if (shape.depth > 1)
        flags |= 0x800000;
    w.u32(124), w.u32(flags), w.u32(height), w.u32(width);
    // Bytes in a row for plain pixels, unpadded: 7 pixels of 24 bits give 21. Compressed files get
    // 0.
    w.u32(pf_flags & ddpf_fourcc ? 0 : width * bits / 8);
    w.u32(shape.depth), w.u32(shape.mip_levels);
    w.zeros(44);
    w.u32(32), w.u32(pf_flags), w.u32(fourcc), w.u32(bits);
    for (int i = 0; i < 4; ++i)
        w.u32(masks[i]);
    // Texture, plus mipmap and complex for a mip chain, or complex alone for a cube or volume.
    w.u32(0x1000 | (shape.mip_levels > 1 ? 0x400008 : 0) | (shape.cube || shape.depth > 1 ? 0x8 : 0));
    // The cube value is the cube map bit together with all six face bits, matching the six images
    // written.
    w.u32(shape.cube ? 0xFE00 : shape.depth > 1 ? 0x200000 : 0);
    w.zeros(12);
    return w.bytes;
}

struct dds_mask_variant {
    const char* name;
    uint32_t pf_flags;
    uint32_t bits;
    uint32_t masks[4];
    D3DFORMAT format;
};

// Writes the bits under each mask whatever the flags say about them, so an undeclared alpha mask
// still gets real alpha bits. A luminance pixel is taken from red, with alpha as the one other
// channel.
void put_dds_pixel(byte_writer& w, uint32_t p, const dds_mask_variant& v)
{
    uint32_t value = 0;
    const bool luminance = v.pf_flags & ddpf_luminance;
    const uint32_t channels[4] = {red_of(p), green_of(p), blue_of(p), alpha_of(p)};
    for (int c = 0; c < 4; ++c) {
        if (!v.masks[c] || (luminance && (c == 1 || c == 2)))
            continue;
        uint32_t shift = 0;
        while (!((v.masks[c] >> shift) & 1))
            ++shift;
        value |= quantize(channels[c], v.masks[c] >> shift) << shift;
    }
    w.le(value, v.bits / 8);
}

// Applies the flags that put_dds_pixel does not. Alpha without its flag reads as 255, a colour
// without a mask as 0 (the blue of g16r16), and an alpha-only format gives black with the stored
// alpha.
uint32_t dds_read_back(uint32_t p, const dds_mask_variant& v)
{
    const bool luminance = v.pf_flags & ddpf_luminance;
    const bool alpha_only = !(v.pf_flags & (ddpf_rgb | ddpf_luminance));
    const bool alpha_valid = v.pf_flags & (ddpf_alphapixels | ddpf_alpha);
    const uint32_t channels[4] = {red_of(p), green_of(p), blue_of(p), alpha_of(p)};
    uint32_t out[4] = {0, 0, 0, 0xFF};
    for (int c = 0; c < 4; ++c) {
        if (!v.masks[c] || (c == 3 && !alpha_valid) || (alpha_only && c < 3))
            continue;
        uint32_t shift = 0;
        while (!((v.masks[c] >> shift) & 1))
            ++shift;
        const uint32_t max = v.masks[c] >> shift;
        out[c] = expand(quantize(channels[c], max), max);
    }
    // One stored value stands for all three colours.
    if (luminance)
        out[1] = out[2] = out[0];
    return argb(out[3], out[0], out[1], out[2]);
}

image_fixture build_dds_masks(const dds_mask_variant& v, uint32_t width, uint32_t height, const dds_shape& shape,
                              const std::string& name)
{
    byte_writer w;
    w.append(dds_header(width, height, v.pf_flags, 0, v.bits, v.masks, shape));
    std::vector<uint32_t> expected;
    // Six faces for a cube, otherwise one image per slice; a flat texture has depth 1 and so one
    // image.
    const uint32_t images = shape.cube ? 6 : shape.depth;
    // Every face with its mip chain, or every slice of a volume of one
    // level; only the first image is decoded. An alpha mask without the
    // alpha flag is written too: it must be ignored.
    for (uint32_t image = 0; image < images; ++image) {
        uint32_t w_level = width;
        uint32_t h_level = height;
        for (uint32_t level = 0; level < shape.mip_levels; ++level) {
            // Each level gets a fresh pattern of its own size instead of a reduced copy, so a
            // reader that picks a wrong level finds different pixels.
            std::vector<uint32_t> pixels = pattern_pixels(w_level, h_level);
            // Gives each further face or slice other colours. The first has image 0 and is
            // unchanged, and alpha is untouched since even 5 * 0x203040 = 0xA0F140 stays below the
            // alpha byte.
            for (uint32_t& p : pixels)
                p ^= image * 0x00203040u;
            for (uint32_t p : pixels)
                put_dds_pixel(w, p, v);
            if (image == 0 && level == 0)
                for (uint32_t p : pixels)
                    expected.push_back(dds_read_back(p, v));
            // Halves each side but keeps it at 1 or more: 8, 4, 2, 1 for the four-level image.
            w_level = std::max(1u, w_level / 2);
            h_level = std::max(1u, h_level / 2);
        }
    }
    image_fixture f = make_fixture(name, w.bytes, width, height, expected, v.format, D3DXIFF_DDS);
    f.expected.info.MipLevels = shape.mip_levels;
    if (shape.cube)
        f.expected.info.ResourceType = D3DRTYPE_CUBETEXTURE;
    if (shape.depth > 1) {
        f.expected.info.ResourceType = D3DRTYPE_VOLUMETEXTURE;
        f.expected.info.Depth = shape.depth;
    }
    return f;
}

// DXT blocks are made from chosen end points and indices; the expected
// colours follow the documented blend: end points widened by repeating
// their top bits, the one-third points rounded to nearest, the half point
// of three-colour blocks truncated.
uint32_t widen(uint32_t q, uint32_t bits)
{
    // For 5 bits this is q << 3 | q >> 2, for 6 bits q << 2 | q >> 4. It can differ from expand:
    // 24 of 5 bits becomes 192 | 6 = 198 here and 197 there, so the two must not be exchanged.
    return (q << (8 - bits)) | (q >> (2 * bits - 8));
}

uint32_t from_565(uint32_t c)
{
    return argb(0xFF, widen(c >> 11, 5), widen((c >> 5) & 63, 6), widen(c & 31, 5));
}

uint32_t to_565(uint32_t p)
{
    return (quantize(red_of(p), 31) << 11) | (quantize(green_of(p), 63) << 5) | quantize(blue_of(p), 31);
}

// w1 is the weight of c1. With weight 1/3, channels 198 and 99 give 132 + 33 = 165; the half point
// of 10 and 13 is 11.5 and gives 11. The result is opaque whatever alpha the end points have.
uint32_t blend(uint32_t c0, uint32_t c1, double w1)
{
    const bool half = w1 == 0.5;
    auto channel = [&](uint32_t shift) {
        const double v = ((c0 >> shift) & 0xFF) * (1 - w1) + ((c1 >> shift) & 0xFF) * w1;
        return uint32_t(half ? std::floor(v) : std::round(v)) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// The block layout, not the format name: DXT2 files are built as dxt3 and DXT4 files as dxt5,
// differing just in the code in the header. dxt1_alpha is DXT1 with its end points in three-colour
// order.
enum class dxt_kind { dxt1, dxt1_alpha, dxt3, dxt5 };

image_fixture build_dxt(const char* name, dxt_kind kind, uint32_t fourcc, uint32_t width, uint32_t height)
{
    // Blocks at the right and bottom may reach past the image, as in 10 x 6, where they cover 12 x
    // 8. The four extra columns and rows give them source pixels there; stride must be used to
    // index this array.
    const std::vector<uint32_t> source = pattern_pixels(width + 4, height + 4);
    const uint32_t stride = width + 4;
    std::vector<uint32_t> expected(size_t(width) * height);
    byte_writer w;
    w.append(dds_header(width, height, ddpf_fourcc, fourcc, 0, no_masks, dds_shape{}));
    uint32_t block_number = 0;
    for (uint32_t by = 0; by < height; by += 4) {
        for (uint32_t bx = 0; bx < width; bx += 4, ++block_number) {
            uint32_t block[16];
            // Alpha first (DXT3 and DXT5 put it before the colours).
            if (kind == dxt_kind::dxt3) {
                uint64_t bits = 0;
                for (int i = 0; i < 16; ++i) {
                    const uint32_t a = quantize(alpha_of(source[(by + i / 4) * stride + bx + i % 4]), 15);
                    bits |= uint64_t(a) << (4 * i);
                    // Four alpha bits widen to eight by repeating, which is a multiplication by
                    // 17: 12 becomes 204. block[] holds bare alpha values until the colours are
                    // merged in.
                    block[i] = a * 17;
                }
                w.le(uint32_t(bits), 4), w.le(uint32_t(bits >> 32), 4);
            } else if (kind == dxt_kind::dxt5) {
                uint32_t a0 = alpha_of(source[by * stride + bx]);
                uint32_t a1 = alpha_of(source[(by + 2) * stride + bx + 3]);
                // Equal end points could not express the order that selects the form, so the
                // second is moved by 100, wrapping at 256.
                if (a0 == a1)
                    a1 = (a0 + 100) & 0xFF;
                // Alternate blocks use the eight-value and the six-value form.
                const bool eight = block_number % 2 == 0;
                // The order selects the form: a0 above a1 means eight interpolated values,
                // otherwise six and the constants 0 and 255.
                if ((a0 > a1) != eight)
                    std::swap(a0, a1);
                double values[8] = {double(a0), double(a1)};
                // Entries 0 and 1 are the end points and the rest lie between them. With eight
                // values, 210 and 70 give (6 * 210 + 70) / 7 = 190 for entry 2. In the six-value
                // form entries 6 and 7 are replaced just below.
                for (int k = 1; k <= 6; ++k)
                    values[k + 1] = eight ? ((7 - k) * a0 + k * a1) / 7.0 : k <= 4 ? ((5 - k) * a0 + k * a1) / 5.0 : 0;
                if (!eight)
                    values[6] = 0, values[7] = 255;
                uint64_t bits = 0;
                for (int i = 0; i < 16; ++i) {
                    // 3 and 8 have no common factor, so the 16 pixels use each of the eight
                    // entries exactly twice.
                    const uint32_t index = (i * 3 + block_number) % 8;
                    bits |= uint64_t(index) << (3 * i);
                    block[i] = uint32_t(std::lround(values[index]));
                }
                w.u8(a0), w.u8(a1);
                // Sixteen 3-bit indices are 48 bits, written as 4 and 2 bytes. With the two end
                // points the alpha part is 8 bytes.
                w.le(uint32_t(bits), 4), w.le(uint32_t(bits >> 32), 2);
            }
            uint32_t c0 = to_565(source[by * stride + bx]);
            uint32_t c1 = to_565(source[(by + 3) * stride + bx + 2]);
            // Flips one bit in each channel, which is enough to make the end points differ and the
            // order below well defined.
            if (c0 == c1)
                c1 ^= 0x0841;
            // DXT1 picks three or four colours by the end points' order; the
            // colour blocks of DXT2 to DXT5 have four either way, so every
            // other one of theirs is in the "three colour" order.
            const bool three_colour = kind == dxt_kind::dxt1_alpha;
            const bool low_first = kind == dxt_kind::dxt1 ? false : three_colour || block_number % 2 == 1;
            // The swap must come before the palette and before the indices are made, since both
            // refer to the end points in their stored order.
            if ((c0 < c1) != low_first)
                std::swap(c0, c1);
            uint32_t colours[4] = {from_565(c0), from_565(c1), 0, 0};
            if (three_colour) {
                colours[2] = blend(colours[0], colours[1], 0.5);
                colours[3] = 0;  // transparent black
            } else {
                colours[2] = blend(colours[0], colours[1], 1.0 / 3);
                colours[3] = blend(colours[0], colours[1], 2.0 / 3);
            }
            uint32_t indices = 0;
            for (int i = 0; i < 16; ++i) {
                // Each row of the block uses all four colours, starting one further on than the
                // row above: 0 1 2 3, then 1 2 3 0 in the first block.
                const uint32_t index = (i * 5 + block_number + i / 4) % 4;
                indices |= index << (2 * i);
                const uint32_t colour = colours[index];
                // For DXT3 and DXT5 the alpha stored in block[i] earlier moves to the top byte
                // over the colour. DXT1 takes its alpha from the colour itself, 0 just for the
                // transparent entry.
                block[i] = kind == dxt_kind::dxt3 || kind == dxt_kind::dxt5 ? (colour & 0xFFFFFF) | (block[i] << 24)
                                                                            : colour;
            }
            w.u16(c0), w.u16(c1), w.u32(indices);
            for (int i = 0; i < 16; ++i) {
                const uint32_t x = bx + i % 4;
                const uint32_t y = by + i / 4;
                // Pixels of a block that lie outside the image are coded in the file but belong to
                // no expected pixel.
                if (x < width && y < height)
                    expected[size_t(y) * width + x] = block[i];
            }
        }
    }
    // The D3DFMT_DXT values are the four-character codes themselves, so the code in the header
    // doubles as the expected format.
    return make_fixture(name, w.bytes, width, height, expected, static_cast<D3DFORMAT>(fourcc), D3DXIFF_DDS);
}

std::vector<image_fixture> dds_fixtures()
{
    // The order matters: the mip, cube and volume files below pick entries 0, 4 and 12 by
    // position, so new variants belong at the end.
    const dds_mask_variant variants[] = {
        {"a8r8g8b8", ddpf_rgb | ddpf_alphapixels, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, D3DFMT_A8R8G8B8},
        {"x8r8g8b8", ddpf_rgb, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, D3DFMT_X8R8G8B8},
        {"a8b8g8r8", ddpf_rgb | ddpf_alphapixels, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, D3DFMT_A8B8G8R8},
        {"r8g8b8", ddpf_rgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}, D3DFMT_R8G8B8},
        {"r5g6b5", ddpf_rgb, 16, {0xF800, 0x07E0, 0x001F, 0}, D3DFMT_R5G6B5},
        {"x1r5g5b5", ddpf_rgb, 16, {0x7C00, 0x03E0, 0x001F, 0}, D3DFMT_X1R5G5B5},
        {"a1r5g5b5", ddpf_rgb | ddpf_alphapixels, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, D3DFMT_A1R5G5B5},
        {"a4r4g4b4", ddpf_rgb | ddpf_alphapixels, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, D3DFMT_A4R4G4B4},
        {"a2r10g10b10", ddpf_rgb | ddpf_alphapixels, 32, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, D3DFMT_A2R10G10B10},
        {"g16r16", ddpf_rgb, 32, {0xFFFF, 0xFFFF0000, 0, 0}, D3DFMT_G16R16},
        {"r3g3b2", ddpf_rgb, 8, {0xE0, 0x1C, 0x03, 0}, D3DFMT_R3G3B2},
        {"odd_masks_24", ddpf_rgb | ddpf_alphapixels, 24, {0x3F, 0xFC0, 0xF000, 0xFF0000}, D3DFMT_A8R8G8B8},
        {"l8", ddpf_luminance, 8, {0xFF, 0, 0, 0}, D3DFMT_L8},
        {"l16", ddpf_luminance, 16, {0xFFFF, 0, 0, 0}, D3DFMT_L16},
        {"a8l8", ddpf_luminance | ddpf_alphapixels, 16, {0xFF, 0, 0, 0xFF00}, D3DFMT_A8R8G8B8},
        {"a4l4", ddpf_luminance | ddpf_alphapixels, 8, {0x0F, 0, 0, 0xF0}, D3DFMT_A8R8G8B8},
        {"a8", ddpf_alpha, 8, {0, 0, 0, 0xFF}, D3DFMT_A8},
    };
    std::vector<image_fixture> out;
    for (const dds_mask_variant& v : variants)
        out.push_back(build_dds_masks(v, 7, 5, dds_shape{}, std::string("dds_") + v.name + ".dds"));
    out.push_back(build_dds_masks(variants[0], 8, 8, dds_shape{4, false, 1}, "dds_a8r8g8b8_mipmaps.dds"));
    out.push_back(build_dds_masks(variants[4], 4, 4, dds_shape{3, true, 1}, "dds_r5g6b5_cube.dds"));
    out.push_back(build_dds_masks(variants[12], 6, 4, dds_shape{1, false, 3}, "dds_l8_volume.dds"));
    out.push_back(build_dxt("dds_dxt1.dds", dxt_kind::dxt1, D3DFMT_DXT1, 10, 6));
    out.push_back(build_dxt("dds_dxt1_alpha.dds", dxt_kind::dxt1_alpha, D3DFMT_DXT1, 8, 8));
    out.push_back(build_dxt("dds_dxt2.dds", dxt_kind::dxt3, D3DFMT_DXT2, 8, 4));
    out.push_back(build_dxt("dds_dxt3.dds", dxt_kind::dxt3, D3DFMT_DXT3, 10, 6));
    out.push_back(build_dxt("dds_dxt4.dds", dxt_kind::dxt5, D3DFMT_DXT4, 8, 4));
    out.push_back(build_dxt("dds_dxt5.dds", dxt_kind::dxt5, D3DFMT_DXT5, 10, 6));
    return out;
}

// ---------------------------------------------------------------- PNG

struct png_sink {
    std::vector<uint8_t> bytes;
};

// libpng hands over each piece of output here; the sink comes back through the pointer given to
// png_set_write_fn.
void png_write_bytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* sink = static_cast<png_sink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + count);
}

// The sink keeps nothing back, so there is nothing to flush.
void png_flush_nothing(png_structp) {}

// An error handler must not return to libpng; this jumps back to the setjmp in write_png_rows,
// which frees the structures and reports failure.
void png_fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

struct png_image_rows {
    uint32_t width = 0;
    uint32_t height = 0;
    int colour_type = 0;
    int bit_depth = 8;
    bool interlace = false;
    std::vector<std::vector<uint8_t>> rows;  // in PNG's own sample layout
    std::vector<uint32_t> palette;           // A8R8G8B8, alpha into tRNS when any is below 255
    // For grey and RGB images without a palette. A palette image takes its transparency from the
    // alpha of its entries and this flag is not looked at.
    bool trns = false;
    uint32_t trns_value[3] = {};  // grey, or red, green, blue, at the bit depth
};

// Without C++ objects in this frame: libpng may jump out of it.
bool write_png_rows(png_image_rows& image, png_bytepp rows, png_sink* sink)
{
    // Calls must keep this order: create, set the jump target, set the output, describe the image,
    // then info, rows and end. The jump target comes before any call that could fail into
    // png_fail.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns a second time, nonzero, when png_fail jumps; cleanup for that and for a
    // missing info structure is the same.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, png_write_bytes, png_flush_nothing);
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.colour_type,
                 image.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    png_byte alphas[256];
    int alpha_count = 0;
    if (image.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i < image.palette.size(); ++i) {
            entries[i].red = static_cast<png_byte>(red_of(image.palette[i]));
            entries[i].green = static_cast<png_byte>(green_of(image.palette[i]));
            entries[i].blue = static_cast<png_byte>(blue_of(image.palette[i]));
            alphas[i] = static_cast<png_byte>(alpha_of(image.palette[i]));
            // Ends as one past the last entry that is not opaque. PNG treats entries beyond a
            // short tRNS as opaque, so the four-entry palette whose last entry is opaque writes
            // three alphas.
            if (alphas[i] != 0xFF)
                alpha_count = int(i) + 1;
        }
        png_set_PLTE(png, info, entries, int(image.palette.size()));
        if (alpha_count)
            png_set_tRNS(png, info, alphas, alpha_count, nullptr);
    } else if (image.trns) {
        png_color_16 key = {};
        // Grey and red both come from the first value; libpng uses the members that fit the colour
        // type.
        key.gray = static_cast<png_uint_16>(image.trns_value[0]);
        key.red = static_cast<png_uint_16>(image.trns_value[0]);
        key.green = static_cast<png_uint_16>(image.trns_value[1]);
        key.blue = static_cast<png_uint_16>(image.trns_value[2]);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Takes full rows for interlaced images too and makes the Adam7 passes itself.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Hands libpng pointers into image.rows, so the rows must be complete before the call. Each must
// be long enough for the width at the image's depth and colour type, which is not checked here.
// Gives an empty vector on failure.
std::vector<uint8_t> write_png(png_image_rows& image)
{
    std::vector<png_bytep> rows;
    for (auto& row : image.rows)
        rows.push_back(row.data());
    png_sink sink;
    if (!write_png_rows(image, rows.data(), &sink))
        return {};
    return sink.bytes;
}

struct png_variant {
    const char* name;
    int colour_type;
    int bit_depth;
    bool trns;
    bool interlace;
    D3DFORMAT format;
};

// Packs samples of `depth` bits into a PNG row: most significant first,
// sixteen-bit ones big-endian.
struct row_packer {
    // One packer serves one row, since every PNG row starts on a byte boundary. The depth is 1, 2,
    // 4, 8 or 16, and a sample must fit in it: put does not mask it.
    explicit row_packer(int bits) : depth(bits) {}
    int depth;
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int filled = 0;
    void put(uint32_t sample)
    {
        if (depth == 16) {
            bytes.push_back(uint8_t(sample >> 8));
            bytes.push_back(uint8_t(sample));
            return;
        }
        acc = (acc << depth) | sample;
        filled += depth;
        if (filled == 8) {
            bytes.push_back(uint8_t(acc));
            acc = 0;
            filled = 0;
        }
    }
    std::vector<uint8_t> finish()
    {
        // Left-aligns the last byte. Thirteen 1-bit samples fill one byte and leave five bits,
        // which move up by 3.
        if (filled)
            bytes.push_back(uint8_t(acc << (8 - filled)));
        return bytes;
    }
};

// Packs the rows in PNG's layout and works out the expected pixels from the very samples packed,
// so any reduction in depth is already in them. Palette images take a branch of their own; the
// rest share one loop over grey, RGB and the alpha types.
image_fixture build_png(const png_variant& v)
{
    const uint32_t width = 13;
    const uint32_t height = 11;
    std::vector<uint32_t> source = pattern_pixels(width, height);
    const uint32_t max = (1u << v.bit_depth) - 1;
    // A sample of the variant's depth from an 8-bit value; sixteen-bit ones
    // get low bits of their own so that their reduction shows.
    auto sample_of = [&](uint32_t c, size_t salt) {
        return v.bit_depth == 16 ? c * 256 + (salt * 89 + 7) % 256 : quantize(c, max);
    };
    auto back = [&](uint32_t q) { return expand(q, max); };

    png_image_rows image;
    image.width = width;
    image.height = height;
    image.colour_type = v.colour_type;
    image.bit_depth = v.bit_depth;
    image.interlace = v.interlace;
    image.trns = v.trns;
    std::vector<uint32_t> expected(source.size());

    if (v.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // Depths 1, 2 and 4 fill their palette with 2, 4 and 16 entries; depth 8 stops at 200,
        // leaving index values without an entry that the pixels never use.
        const uint32_t count = std::min(200u, 1u << v.bit_depth);
        for (uint32_t i = 0; i < count; ++i)
            image.palette.push_back(palette_colour(i, v.trns && i < count - 1));  // tRNS shorter than PLTE
        for (uint32_t y = 0; y < height; ++y) {
            row_packer packer(v.bit_depth);
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t k = scattered_index(x, y, count);
                packer.put(k);
                expected[y * width + x] = image.palette[k];
            }
            image.rows.push_back(packer.finish());
        }
        return make_fixture(std::string("png_") + v.name + ".png", write_png(image), width, height, expected,
                            v.format, D3DXIFF_PNG);
    }

    const bool colour = v.colour_type & PNG_COLOR_MASK_COLOR;
    const bool alpha = v.colour_type & PNG_COLOR_MASK_ALPHA;
    // With tRNS, some pixels take the key colour exactly.
    std::vector<uint32_t> key(3);
    // The key is the first pixel's colour at the variant's depth. For sixteen bits it includes low
    // bits, so a match needs the whole sample and not just the high byte.
    for (int c = 0; c < 3; ++c)
        key[c] = sample_of((source[0] >> (16 - 8 * c)) & 0xFF, c);
    image.trns_value[0] = key[0], image.trns_value[1] = key[1], image.trns_value[2] = key[2];
    for (uint32_t y = 0; y < height; ++y) {
        row_packer packer(v.bit_depth);
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            // 3 and 4 have no common factor, so one pixel in every four along a row gets the key.
            const bool keyed = v.trns && (x * 3 + y) % 4 == 0;
            const uint32_t channels[3] = {red_of(source[i]), green_of(source[i]), blue_of(source[i])};
            uint32_t q[3];
            for (int c = 0; c < 3; ++c)
                q[c] = keyed ? key[c] : sample_of(channels[c], i * 3 + c);
            uint32_t e[3];
            // Grey types store one sample, made from red, and repeat it in all three expected
            // channels.
            for (int c = 0; c < (colour ? 3 : 1); ++c) {
                packer.put(q[c]);
                e[c] = back(q[c]);
            }
            if (!colour)
                e[1] = e[2] = e[0];
            uint32_t a = 0xFF;
            if (alpha) {
                const uint32_t qa = sample_of(alpha_of(source[i]), i + 5);
                packer.put(qa);
                a = back(qa);
            } else if (v.trns) {
                // Compares the stored samples instead of trusting keyed: at low depths others meet
                // the key by chance. Two-bit grey has four levels, so many unkeyed pixels become
                // transparent as well.
                const bool matches = colour ? (q[0] == key[0] && q[1] == key[1] && q[2] == key[2]) : q[0] == key[0];
                a = matches ? 0 : 0xFF;
            }
            expected[i] = argb(a, e[0], e[1], e[2]);
        }
        image.rows.push_back(packer.finish());
    }
    return make_fixture(std::string("png_") + v.name + ".png", write_png(image), width, height, expected, v.format,
                        D3DXIFF_PNG);
}

std::vector<image_fixture> png_fixtures()
{
    const int grey = PNG_COLOR_TYPE_GRAY;
    const int rgb = PNG_COLOR_TYPE_RGB;
    const int palette = PNG_COLOR_TYPE_PALETTE;
    const int grey_alpha = PNG_COLOR_TYPE_GRAY_ALPHA;
    const int rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    // Sixteen-bit images are expected as A16B16G16R16 when they have alpha or a key colour;
    // without either they are expected in the 8-bit formats L8 and R8G8B8.
    const png_variant variants[] = {
        {"grey_1", grey, 1, false, false, D3DFMT_L8},
        {"grey_2", grey, 2, false, false, D3DFMT_L8},
        {"grey_4", grey, 4, false, false, D3DFMT_L8},
        {"grey_8", grey, 8, false, false, D3DFMT_L8},
        {"grey_16", grey, 16, false, false, D3DFMT_L8},
        {"grey_2_trns", grey, 2, true, false, D3DFMT_A8R8G8B8},
        {"grey_8_trns", grey, 8, true, false, D3DFMT_A8R8G8B8},
        {"grey_16_trns", grey, 16, true, false, D3DFMT_A16B16G16R16},
        {"rgb_8", rgb, 8, false, false, D3DFMT_R8G8B8},
        {"rgb_16", rgb, 16, false, false, D3DFMT_R8G8B8},
        {"rgb_8_trns", rgb, 8, true, false, D3DFMT_A8R8G8B8},
        {"rgb_16_trns", rgb, 16, true, false, D3DFMT_A16B16G16R16},
        {"palette_1", palette, 1, false, false, D3DFMT_P8},
        {"palette_2", palette, 2, false, false, D3DFMT_P8},
        {"palette_4", palette, 4, false, false, D3DFMT_P8},
        {"palette_8", palette, 8, false, false, D3DFMT_P8},
        {"palette_2_trns", palette, 2, true, false, D3DFMT_A8R8G8B8},
        {"palette_8_trns", palette, 8, true, false, D3DFMT_A8R8G8B8},
        {"grey_alpha_8", grey_alpha, 8, false, false, D3DFMT_A8R8G8B8},
        {"grey_alpha_16", grey_alpha, 16, false, false, D3DFMT_A16B16G16R16},
        {"rgba_8", rgba, 8, false, false, D3DFMT_A8R8G8B8},
        {"rgba_16", rgba, 16, false, false, D3DFMT_A16B16G16R16},
        {"grey_1_interlaced", grey, 1, false, true, D3DFMT_L8},
        {"palette_4_interlaced", palette, 4, false, true, D3DFMT_P8},
        {"rgb_16_interlaced", rgb, 16, false, true, D3DFMT_R8G8B8},
        {"rgb_8_trns_interlaced", rgb, 8, true, true, D3DFMT_A8R8G8B8},
        {"grey_alpha_16_interlaced", grey_alpha, 16, false, true, D3DFMT_A16B16G16R16},
        {"rgba_8_interlaced", rgba, 8, false, true, D3DFMT_A8R8G8B8},
    };
    std::vector<image_fixture> out;
    for (const png_variant& v : variants)
        out.push_back(build_png(v));
    return out;
}

// ---------------------------------------------------------------- JPEG

struct jpeg_sink {
    // Must stay the first member: libjpeg passes back a pointer to the manager, and the callbacks
    // cast it to the whole sink.
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* bytes;
    uint8_t buffer[4096];
};

void jpeg_sink_init(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<jpeg_sink*>(cinfo->dest);
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = sizeof(sink->buffer);
}

// Called when the buffer is full. The whole buffer has to be taken, whatever free_in_buffer says
// at that moment, and both fields reset before TRUE lets compression go on.
boolean jpeg_sink_empty(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<jpeg_sink*>(cinfo->dest);
    sink->bytes->insert(sink->bytes->end(), sink->buffer, sink->buffer + sizeof(sink->buffer));
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = sizeof(sink->buffer);
    return TRUE;
}

// Takes the part filled since the last emptying: with 4000 of 4096 bytes free, the first 96.
// Without this the end of the file would be lost.
void jpeg_sink_term(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<jpeg_sink*>(cinfo->dest);
    sink->bytes->insert(sink->bytes->end(), sink->buffer, sink->buffer + sizeof(sink->buffer) - sink->manager.free_in_buffer);
}

struct jpeg_failure {
    // First for the same reason as in jpeg_sink: jpeg_fail finds the jump buffer by casting
    // cinfo->err.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_failure*>(cinfo->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// Without C++ objects in this frame: libjpeg may jump out of it.
bool compress_jpeg(const uint8_t* samples, uint32_t width, uint32_t height, int components, const jpeg_options& o,
                   const std::vector<jpeg_scan_info>& script, std::vector<uint8_t>* bytes)
{
    jpeg_compress_struct cinfo;
    jpeg_failure failure;
    jpeg_sink sink;
    // Zeroed so that jpeg_destroy_compress finds null pointers if an error jumps back before the
    // structure has been set up.
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_fail;
    failure.manager.output_message = jpeg_quiet;
    // Has to be armed before jpeg_create_compress, which can already report an error. Bytes
    // gathered up to then stay in *bytes, so the caller must go by the return value.
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    sink.bytes = bytes;
    sink.manager.init_destination = jpeg_sink_init;
    sink.manager.empty_output_buffer = jpeg_sink_empty;
    sink.manager.term_destination = jpeg_sink_term;
    cinfo.dest = &sink.manager;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // Must be set before jpeg_set_defaults, which derives the file's colour space and components
    // from it.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    // One by one sampling for all three components. The defaults would keep colour at half the
    // resolution in each direction.
    if (o.full_chroma && components == 3)
        for (int c = 0; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    // A script replaces whatever scans are set so far, jpeg_simple_progression's included. libjpeg
    // keeps the pointer, so the script must outlive the compression.
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop ends by itself after the last row.
    // The samples are packed without row padding.
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Coefficient by coefficient, DC first (an AC scan needs it sent): a first
// scan of the highest point transform the encoder takes, then one scan per
// bit below it. Cut after count scans, which the format allows: only DC must
// have been sent at all.
std::vector<jpeg_scan_info> bit_scan_script(int count)
{
    // With count 13 the script is coefficient 0 from bit 10 down to 0, 11 scans, then coefficient
    // 1 at bits 10 and 9. All 64 coefficients make 704 scans, the most it can return. Every scan
    // names component 0 alone.
    const int highest_bit = 10;
    std::vector<jpeg_scan_info> script;
    for (int coefficient = 0; coefficient < DCTSIZE2; ++coefficient)
        for (int bit = highest_bit; bit >= 0; --bit) {
            // Tested before a scan is added, so a count of 0 gives an empty script and
            // compress_jpeg leaves the encoder's own choice in place.
            if (int(script.size()) == count)
                return script;
            jpeg_scan_info scan = {};
            scan.comps_in_scan = 1;
            scan.component_index[0] = 0;
            scan.Ss = scan.Se = coefficient;
            // Ah is the bit reached by the scan before, 0 for a first scan. Bit 10 has Ah 0 and Al
            // 10, bit 9 then Ah 10 and Al 9.
            scan.Ah = bit == highest_bit ? 0 : bit + 1;
            scan.Al = bit;
            script.push_back(scan);
        }
    return script;
}

// Smooth shading: what JPEG keeps well, so a small tolerance holds.
std::vector<uint32_t> smooth_pixels(uint32_t width, uint32_t height)
{
    // The slopes stay clear of the channel limits: red rises from 40 to below 200, green falls
    // from 200 to above 50, blue rises from 60 to below 180, so nothing wraps into a hard edge.
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = argb(0xFF, 40 + x * 160 / width, 200 - y * 150 / height, 60 + (x + y) * 120 / (width + height));
    return pixels;
}

image_fixture build_jpeg(const char* name, const jpeg_options& o, uint32_t tolerance)
{
    // Neither side is a multiple of 8, so the last blocks of rows and columns are partial.
    const uint32_t width = 21;
    const uint32_t height = 13;
    std::vector<uint32_t> pixels = smooth_pixels(width, height);
    // encode_jpeg takes the grey sample from red, so the expected pixels must be made from red as
    // well. They are the pixels before compression, which is why a tolerance is needed.
    if (o.grey)
        for (uint32_t& p : pixels)
            p = argb(0xFF, red_of(p), red_of(p), red_of(p));
    return make_fixture(std::string("jpeg_") + name + ".jpg", encode_jpeg(pixels, width, height, o), width, height,
                        pixels, o.grey ? D3DFMT_L8 : D3DFMT_R8G8B8, D3DXIFF_JPG, tolerance);
}

std::vector<image_fixture> jpeg_fixtures()
{
    jpeg_options baseline;
    baseline.quality = 100;
    baseline.full_chroma = true;
    jpeg_options progressive = baseline;
    progressive.progressive = true;
    jpeg_options grey = baseline;
    grey.grey = true;
    jpeg_options grey_progressive = progressive;
    grey_progressive.grey = true;
    jpeg_options subsampled;
    subsampled.quality = 95;
    // Reduced colour resolution loses more than rounding does, so that variant is allowed 12 where
    // the others get 4.
    return {build_jpeg("baseline", baseline, 4), build_jpeg("progressive", progressive, 4),
            build_jpeg("grey", grey, 4), build_jpeg("grey_progressive", grey_progressive, 4),
            build_jpeg("subsampled", subsampled, 12)};
}

// The reflected CRC-32 that PNG uses, bit by bit. The result is not inverted, so it can be passed
// on as crc for more data; the caller inverts it at the end.
uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

}  // namespace

std::vector<uint32_t> pattern_pixels(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = argb((x * 13 + y * 59 + 129) & 0xFF, (x * 67 + y * 23 + 11) & 0xFF,
                                                 (x * 29 + y * 101 + 77) & 0xFF, (x * 151 + y * 47 + 5) & 0xFF);
    return pixels;
}

// Shading, hard-edged patches and grain, the same on every call because the noise starts from a
// fixed value. The noise advances once a pixel in row order, so a different width gives different
// grain.
std::vector<uint32_t> photo_pixels(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    uint32_t noise = 0x2545F491u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // A xorshift step. It never reaches zero from a nonzero start, so the sequence cannot
            // get stuck.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double u = double(x) / width;
            const double v = double(y) / height;
            const double shade = 0.5 + 0.3 * std::sin(u * 9.0 + v * 4.0) * std::cos(v * 7.0 - u * 2.0);
            // Cells of 97 x 61 pixels, one in three along each row of cells, are 40 brighter,
            // which gives sharp edges off the 8-pixel grid.
            const bool edge = (x / 97 + y / 61) % 3 == 0;
            const int grain = int(noise % 17) - 8;
            // Grain of -8 to 8 and the edge can carry a channel past its range, so it is clamped
            // before argb, which does not mask.
            auto channel = [&](double base) {
                return uint32_t(std::clamp(int(base * 255.0) + grain + (edge ? 40 : 0), 0, 255));
            };
            pixels[size_t(y) * width + x] = argb(0xFF, channel(shade * (0.8 + 0.2 * u)), channel(shade * 0.9 + 0.1 * v),
                                                 channel(1.0 - shade * (0.7 + 0.3 * v)));
        }
    }
    return pixels;
}

// Eight bits a channel, not interlaced. pixels must hold width * height values; without alpha
// their top bytes are dropped. The result is empty if libpng fails.
std::vector<uint8_t> encode_png(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, bool alpha)
{
    png_image_rows image;
    image.width = width;
    image.height = height;
    image.colour_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            row.push_back(uint8_t(red_of(p)));
            row.push_back(uint8_t(green_of(p)));
            row.push_back(uint8_t(blue_of(p)));
            if (alpha)
                row.push_back(uint8_t(alpha_of(p)));
        }
        image.rows.push_back(row);
    }
    return write_png(image);
}

std::vector<uint8_t> encode_jpeg(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                 const jpeg_options& options)
{
    // grey wins over cmyk when both are set. For CMYK the red, green, blue and alpha bytes are
    // passed as the four inks as they are, with no colour conversion.
    const int components = options.grey ? 1 : options.cmyk ? 4 : 3;
    std::vector<uint8_t> samples;
    samples.reserve(pixels.size() * components);
    for (uint32_t p : pixels) {
        if (components == 1) {
            samples.push_back(uint8_t(red_of(p)));
        } else {
            samples.push_back(uint8_t(red_of(p)));
            samples.push_back(uint8_t(green_of(p)));
            samples.push_back(uint8_t(blue_of(p)));
            if (components == 4)
                samples.push_back(uint8_t(alpha_of(p)));
        }
    }
    std::vector<uint8_t> bytes;
    // A nonzero options.scans replaces the usual scans with that many single-bit ones. Whatever
    // was written before a failure is thrown away, and the result is empty.
    if (!compress_jpeg(samples.data(), width, height, components, options, bit_scan_script(options.scans), &bytes))
        return {};
    return bytes;
}

// Length, type, payload and check value, as PNG lays out a chunk. The length counts the payload
// alone, and an empty payload gives a valid 12-byte chunk.
std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& payload)
{
    byte_writer w;
    w.u32be(uint32_t(payload.size()));
    // Takes exactly four characters, so type must have at least that many.
    w.text(std::string(type, 4));
    w.append(payload);
    // The CRC covers type and payload but not the length, hence the four bytes skipped. The XOR is
    // the final inversion crc32_of leaves out.
    w.u32be(crc32_of(w.bytes.data() + 4, w.bytes.size() - 4) ^ 0xFFFFFFFFu);
    return w.bytes;
}

// Builds the fixtures anew on every call, encoding included; a format without fixtures gives an
// empty list.
std::vector<image_fixture> image_fixtures_of(D3DXIMAGE_FILEFORMAT file_format)
{
    switch (file_format) {
    case D3DXIFF_BMP: return bmp_fixtures();
    case D3DXIFF_DIB: return dib_fixtures();
    case D3DXIFF_TGA: return tga_fixtures();
    case D3DXIFF_PPM: return ppm_fixtures();
    case D3DXIFF_DDS: return dds_fixtures();
    case D3DXIFF_PNG: return png_fixtures();
    case D3DXIFF_JPG: return jpeg_fixtures();
    default: return {};
    }
}

std::vector<image_fixture> image_fixtures()
{
    std::vector<image_fixture> all;
    for (D3DXIMAGE_FILEFORMAT form : {D3DXIFF_BMP, D3DXIFF_DIB, D3DXIFF_TGA, D3DXIFF_PPM, D3DXIFF_DDS, D3DXIFF_PNG,
                                      D3DXIFF_JPG}) {
        std::vector<image_fixture> some = image_fixtures_of(form);
        for (image_fixture& f : some)
            all.push_back(std::move(f));
    }
    return all;
}

// The files alone, without the expected pixels, in the order of image_fixtures_of.
std::vector<std::vector<uint8_t>> image_fixture_bytes(D3DXIMAGE_FILEFORMAT file_format)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const image_fixture& f : image_fixtures_of(file_format))
        seeds.push_back(f.bytes);
    return seeds;
}
