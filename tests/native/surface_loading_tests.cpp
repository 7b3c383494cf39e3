/*
 * Checks how decoded images are written into locked surface memory, through format conversion,
 * block compression, filters, rectangles and colour keys, and how encoded files take the same way
 * in. A typical test builds an image from literals or from a function of the position, sends it
 * through write() or load() into a test_surface filled with a marker byte, and compares what it
 * reads back. Block formats are read by read_dxt, a decoder separate from the code under test, so
 * that an encoder's mistake is not undone by a matching one. Leftover marker bytes show which
 * memory was left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3dx_image.h"
#include "platform/image/decoded_image.h"
#include "platform/image/surface_formats.h"
#include "tools/image_fixtures.h"

namespace {

constexpr uint8_t untouched = 0xCD;

// Tells the formats stored as 4 x 4 blocks, for which rows and bytes are counted in blocks and not
// in pixels.
bool is_block_format(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Surface memory filled with `untouched`, rows `padding` bytes longer than
// they need to be so that a wrong pitch shows.
struct test_surface {
    // lock.bits points into this buffer. Moving the struct keeps the pointer good because the
    // vector hands its buffer over; a copy would have a lock that still points into the original's
    // memory.
    std::vector<uint8_t> memory;
    locked_surface lock;

    test_surface(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t pixel_bytes, uint32_t padding = 3)
    {
        uint32_t row_bytes = width * pixel_bytes;
        uint32_t rows = height;
        if (is_block_format(format)) {
            // Sizes are rounded up to whole blocks, and pixel_bytes is not used. A 13 x 10 surface
            // takes 4 x 3 blocks, so a row is 32 bytes in DXT1 and 64 in the other block formats.
            row_bytes = (width + 3) / 4 * (format == D3DFMT_DXT1 ? 8 : 16);
            rows = (height + 3) / 4;
        }
        const uint32_t pitch = row_bytes + padding;
        memory.assign(size_t(pitch) * rows, untouched);
        // Has to follow the assign, which allocates the memory the lock points to.
        lock = {memory.data(), int32_t(pitch), format, width, height};
    }

    // y counts rows of memory, which for a block format are rows of blocks: read_dxt passes y / 4.
    const uint8_t* row(uint32_t y) const { return memory.data() + size_t(y) * uint32_t(lock.pitch); }

    // For surfaces of four bytes a pixel. The value is put together from single bytes, blue first
    // in memory, so it needs no alignment and does not depend on the host's byte order.
    uint32_t argb(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = row(y) + x * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

test_surface argb_surface(uint32_t width, uint32_t height)
{
    return test_surface(D3DFMT_A8R8G8B8, width, height, 4);
}

test_surface dxt_surface(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t padding = 3)
{
    // The pixel size of 0 is a filler, since the constructor replaces the row length for block
    // formats.
    return test_surface(format, width, height, 0, padding);
}

// pixels holds the rows one after another from the top and must have width * height entries;
// nothing here checks that.
decoded_image image_of(uint32_t width, uint32_t height, std::vector<uint32_t> pixels)
{
    decoded_image image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

// Every pixel (x, y) of a width x height image from f(x, y).
template <typename F>
decoded_image image_from(uint32_t width, uint32_t height, F f)
{
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) pixels.push_back(f(x, y));
    return image_of(width, height, std::move(pixels));
}

// v must not exceed 255, or it would spill into the next channel.
uint32_t grey(uint32_t v, uint32_t alpha = 0xFF)
{
    return alpha << 24 | v << 16 | v << 8 | v;
}

// Writes with the surface's own lock. A null rectangle stands for the whole image or surface, and
// a key of 0 for no colour keying.
HRESULT write(test_surface& surface, const decoded_image& image, DWORD filter, const RECT* dest = nullptr,
              const RECT* src = nullptr, D3DCOLOR key = 0)
{
    return write_image_to_surface(surface.lock, dest, image, src, filter, key);
}

// The largest difference in one channel, alpha included. 0xFF102030 against 0xFE102433 gives 4,
// from green.
int channel_difference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    }
    return worst;
}

// Multiplies the colours by alpha, where adding 127 before the division by 255 rounds to the
// nearest level. 0xA0406080 becomes 0xA0283C50: red is (64 * 160 + 127) / 255 = 40, which is 0x28.
uint32_t premultiplied(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    uint32_t out = a << 24;
    for (int shift = 0; shift < 24; shift += 8) out |= ((argb >> shift & 0xFF) * a + 127) / 255 << shift;
    return out;
}

// A DXT reader of its own, from the block layout: 5:6:5 end points, two
// interpolated colours (or, for DXT1 with c0 <= c1, their mean and
// transparent black), explicit 4-bit alpha for DXT2/3 and interpolated
// alpha for DXT4/5.
std::vector<uint32_t> read_dxt(const test_surface& surface)
{
    const locked_surface& s = surface.lock;
    const bool dxt1 = s.format == D3DFMT_DXT1;
    std::vector<uint32_t> out(size_t(s.width) * s.height);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            // Blocks are 8 bytes in DXT1 and 16 in the rest. Pixel (5, 6) lies in the second block
            // of the second block row, as texel 2 * 4 + 1 = 9. Texels of an edge block that lie
            // outside the surface are not visited.
            const uint8_t* block = surface.row(y / 4) + (x / 4) * (dxt1 ? 8 : 16);
            const int texel = int(y % 4 * 4 + x % 4);
            // In the 16-byte formats the first 8 bytes are the alpha part and the colours follow.
            const uint8_t* colour = dxt1 ? block : block + 8;
            const int c[2] = {colour[0] | colour[1] << 8, colour[2] | colour[3] << 8};
            double rgb[4][3];
            for (int e = 0; e < 2; ++e) {
                rgb[e][0] = (c[e] >> 11) * 255.0 / 31;
                rgb[e][1] = (c[e] >> 5 & 63) * 255.0 / 63;
                rgb[e][2] = (c[e] & 31) * 255.0 / 31;
            }
            // The order of the end points selects the three-colour mode in DXT1 alone. The other
            // formats have their own alpha and use four colours whichever end point is larger.
            const bool three = dxt1 && c[0] <= c[1];
            for (int k = 0; k < 3; ++k) {
                rgb[2][k] = three ? (rgb[0][k] + rgb[1][k]) / 2 : (2 * rgb[0][k] + rgb[1][k]) / 3;
                rgb[3][k] = three ? 0 : (rgb[0][k] + 2 * rgb[1][k]) / 3;
            }
            // One byte a row and two bits a texel, the leftmost texel in the lowest bits. Texel 9
            // is in colour[6], shifted by 2.
            const int index = colour[4 + texel / 4] >> (texel % 4 * 2) & 3;
            double alpha = three && index == 3 ? 0 : 255;
            if (s.format == D3DFMT_DXT2 || s.format == D3DFMT_DXT3) {
                // Two texels a byte, the low half first. Multiplying by 17 spreads 0 to 15 evenly
                // over 0 to 255.
                alpha = (block[texel / 2] >> (texel % 2 * 4) & 15) * 17;
            } else if (s.format == D3DFMT_DXT4 || s.format == D3DFMT_DXT5) {
                uint64_t bits = 0;
                // Sixteen 3-bit indices fill the six bytes after the two alpha end points. They
                // cross byte borders, so they are gathered into one integer first; texel 9 starts
                // at bit 27.
                for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
                const int a_index = int(bits >> (texel * 3) & 7);
                const double a0 = block[0], a1 = block[1];
                if (a_index < 2) {
                    alpha = a_index == 0 ? a0 : a1;
                } else if (a0 > a1) {
                    // Six steps between the end points in sevenths: index 2 is (6 * a0 + a1) / 7
                    // and index 7 is (a0 + 6 * a1) / 7.
                    alpha = ((8 - a_index) * a0 + (a_index - 1) * a1) / 7;
                } else {
                    // With a0 not above a1 there are four steps in fifths, for indices 2 to 5, and
                    // indices 6 and 7 stand for 0 and 255.
                    alpha = a_index == 6 ? 0 : a_index == 7 ? 255 : ((6 - a_index) * a0 + (a_index - 1) * a1) / 5;
                }
            }
            // Values stay in floating point up to here, so the reader rounds once and adds little
            // of its own to the tolerances of the tests.
            auto byte = [](double v) { return uint32_t(v + 0.5); };
            out[size_t(y) * s.width + x] = byte(alpha) << 24 | byte(rgb[index][0]) << 16 |
                                           byte(rgb[index][1]) << 8 | byte(rgb[index][2]);
        }
    }
    return out;
}

// ---------------------------------------------------------------- formats

struct format_case {
    D3DFORMAT format;
    uint32_t pixel_bytes;
    std::vector<uint8_t> expected;  // the four pixels, one after another
};

TEST(surface_formats, every_pixel_format_rounds_each_channel_to_nearest)
{
    // Alpha on both sides of 128 and channel values whose nearest level
    // differs from the truncated one.
    const decoded_image image = image_of(2, 2, {0x80FF4010, 0x7F0080C8, 0xFF123456, 0x00C0A0E0});
    // Multi-byte pixels are listed low byte first. In R5G6B5 the first pixel, 0x80FF4010, has red
    // 31, green 64 * 63 / 255 = 15.8 to 16 and blue 16 * 31 / 255 = 1.9 to 2, which makes 0xFA02.
    // One-bit alpha turns 0x80 into 1 and 0x7F into 0, and unused X bits are written as ones. L8
    // weights red, green and blue by 0.299, 0.587 and 0.114: 76.2 + 37.6 + 1.8 rounds to 116, or
    // 0x74. The 16-bit channels repeat the byte, 0x40 giving 0x4040.
    const format_case cases[] = {
        {D3DFMT_A8R8G8B8, 4, {0x10, 0x40, 0xFF, 0x80, 0xC8, 0x80, 0x00, 0x7F, 0x56, 0x34, 0x12, 0xFF, 0xE0, 0xA0, 0xC0, 0x00}},
        {D3DFMT_X8R8G8B8, 4, {0x10, 0x40, 0xFF, 0xFF, 0xC8, 0x80, 0x00, 0xFF, 0x56, 0x34, 0x12, 0xFF, 0xE0, 0xA0, 0xC0, 0xFF}},
        {D3DFMT_R8G8B8, 3, {0x10, 0x40, 0xFF, 0xC8, 0x80, 0x00, 0x56, 0x34, 0x12, 0xE0, 0xA0, 0xC0}},
        {D3DFMT_R5G6B5, 2, {0x02, 0xFA, 0x18, 0x04, 0xAA, 0x11, 0x1B, 0xBD}},
        {D3DFMT_X1R5G5B5, 2, {0x02, 0xFD, 0x18, 0x82, 0xCA, 0x88, 0x7B, 0xDE}},
        {D3DFMT_A1R5G5B5, 2, {0x02, 0xFD, 0x18, 0x02, 0xCA, 0x88, 0x7B, 0x5E}},
        {D3DFMT_A4R4G4B4, 2, {0x41, 0x8F, 0x8C, 0x70, 0x35, 0xF1, 0x9D, 0x0B}},
        {D3DFMT_X4R4G4B4, 2, {0x41, 0xFF, 0x8C, 0xF0, 0x35, 0xF1, 0x9D, 0xFB}},
        {D3DFMT_R3G3B2, 1, {0xE8, 0x12, 0x05, 0xB3}},
        {D3DFMT_A8R3G3B2, 2, {0xE8, 0x80, 0x12, 0x7F, 0x05, 0xFF, 0xB3, 0x00}},
        {D3DFMT_A8, 1, {0x80, 0x7F, 0xFF, 0x00}},
        {D3DFMT_L8, 1, {0x74, 0x62, 0x2E, 0xB1}},
        {D3DFMT_A8L8, 2, {0x74, 0x80, 0x62, 0x7F, 0x2E, 0xFF, 0xB1, 0x00}},
        {D3DFMT_A2B10G10R10, 4, {0xFF, 0x07, 0x04, 0x84, 0x00, 0x08, 0x28, 0x72, 0x48, 0x44, 0x93, 0xD5, 0x02, 0x0B, 0x3A, 0x38}},
        {D3DFMT_A8B8G8R8, 4, {0xFF, 0x40, 0x10, 0x80, 0x00, 0x80, 0xC8, 0x7F, 0x12, 0x34, 0x56, 0xFF, 0xC0, 0xA0, 0xE0, 0x00}},
        {D3DFMT_X8B8G8R8, 4, {0xFF, 0x40, 0x10, 0xFF, 0x00, 0x80, 0xC8, 0xFF, 0x12, 0x34, 0x56, 0xFF, 0xC0, 0xA0, 0xE0, 0xFF}},
        {D3DFMT_A2R10G10B10, 4, {0x40, 0x04, 0xF4, 0xBF, 0x22, 0x0B, 0x08, 0x40, 0x59, 0x45, 0x83, 0xC4, 0x83, 0x0B, 0x2A, 0x30}},
        {D3DFMT_A16B16G16R16, 8, {0xFF, 0xFF, 0x40, 0x40, 0x10, 0x10, 0x80, 0x80, 0x00, 0x00, 0x80, 0x80, 0xC8, 0xC8, 0x7F, 0x7F,
                                  0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF, 0xC0, 0xC0, 0xA0, 0xA0, 0xE0, 0xE0, 0x00, 0x00}},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        test_surface surface(c.format, 2, 2, c.pixel_bytes);
        ASSERT_EQ(write(surface, image, D3DX_FILTER_NONE), D3D_OK);
        const uint32_t row_bytes = 2 * c.pixel_bytes;
        // Joins the two rows without their padding, so that the result lines up with the four
        // expected pixels.
        std::vector<uint8_t> written(surface.row(0), surface.row(0) + row_bytes);
        written.insert(written.end(), surface.row(1), surface.row(1) + row_bytes);
        EXPECT_EQ(written, c.expected);
        for (uint32_t y = 0; y < 2; ++y) {
            const uint8_t* padding = surface.row(y) + row_bytes;
            // The three bytes after each row must keep the marker: a writer may not round a row up
            // to a larger unit.
            EXPECT_TRUE(std::all_of(padding, padding + 3, [](uint8_t b) { return b == untouched; }));
        }
    }
}

struct dxt_case {
    D3DFORMAT format;
    const char* image;
    decoded_image source;
    // Largest error allowed in a channel. The sharp image has just two colours, so a block loses
    // little more than the rounding of its end points; a smooth block has more colours than its
    // four levels can hold.
    int tolerance;
};

// Smooth: gentle gradients in every channel. Sharp: an edge that does not
// fall on a block boundary, between colours far apart, in alpha too.
decoded_image smooth_image(bool with_alpha)
{
    return image_from(16, 12, [with_alpha](uint32_t x, uint32_t y) {
        // The factors keep the channels within a byte. At the far corner, x = 15 and y = 11, alpha
        // is 219, red 176, green 134 and blue 70.
        const uint32_t alpha = with_alpha ? 40 + 9 * x + 4 * y : 0xFF;
        return alpha << 24 | (20 + 6 * (x + y)) << 16 | (30 + 4 * (x + y)) << 8 | (200 - 5 * (x + y));
    });
}

decoded_image sharp_image(bool with_alpha)
{
    return image_from(16, 12, [with_alpha](uint32_t x, uint32_t y) {
        // The edge moves one pixel left every two rows, from x = 7 in the first row to x = 2 in
        // the last.
        return x + y / 2 < 7 ? 0xFF2040C0u : (with_alpha ? 0x40E0C020u : 0xFFE0C020u);
    });
}

TEST(surface_dxt, blocks_decode_back_close_to_the_source)
{
    const dxt_case cases[] = {
        {D3DFMT_DXT1, "smooth", smooth_image(false), 10},
        {D3DFMT_DXT1, "sharp", sharp_image(false), 5},
        {D3DFMT_DXT2, "smooth", smooth_image(true), 10},
        {D3DFMT_DXT2, "sharp", sharp_image(true), 5},
        {D3DFMT_DXT3, "smooth", smooth_image(true), 10},
        {D3DFMT_DXT3, "sharp", sharp_image(true), 5},
        {D3DFMT_DXT4, "smooth", smooth_image(true), 10},
        {D3DFMT_DXT4, "sharp", sharp_image(true), 5},
        {D3DFMT_DXT5, "smooth", smooth_image(true), 10},
        {D3DFMT_DXT5, "sharp", sharp_image(true), 5},
    };
    for (const dxt_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.image << " image");
        test_surface surface = dxt_surface(c.format, c.source.width, c.source.height);
        ASSERT_EQ(write(surface, c.source, D3DX_FILTER_NONE), D3D_OK);
        const std::vector<uint32_t> decoded = read_dxt(surface);
        // DXT2 and DXT4 store colours already multiplied by alpha, and read_dxt returns them as
        // stored. The source is straight, so the expected value is converted here.
        const bool premultiply = c.format == D3DFMT_DXT2 || c.format == D3DFMT_DXT4;
        int worst = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const uint32_t expected = premultiply ? premultiplied(c.source.pixels[i]) : c.source.pixels[i];
            worst = std::max(worst, channel_difference(decoded[i], expected));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(surface_dxt, dxt1_makes_pixels_below_half_alpha_transparent)
{
    // Colour keying into DXT1 needs its transparent black, not opaque
    // colour: the key's pixels must come out with alpha 0.
    const uint32_t key = 0xFFFF00FF;
    // The key lies on every third diagonal. Of the rest, the three left columns have alpha 0x7F,
    // one below the limit, and the others are opaque, so both blocks mix transparent and opaque
    // texels and need the three-colour mode.
    const decoded_image image = image_from(8, 4, [key](uint32_t x, uint32_t y) {
        if ((x + y) % 3 == 0) return key;
        return x < 3 ? 0x7F102030u : 0xFF20A040u;
    });
    test_surface surface = dxt_surface(D3DFMT_DXT1, 8, 4);
    ASSERT_EQ(write(surface, image, D3DX_FILTER_NONE, nullptr, nullptr, key), D3D_OK);
    const std::vector<uint32_t> decoded = read_dxt(surface);
    for (uint32_t i = 0; i < decoded.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pixel " << i);
        const uint32_t source = image.pixels[i];
        // image still holds the key's colour, as the keying must not change the source, so the key
        // has to be tested for by itself.
        if (source == key || source >> 24 < 128) {
            // The whole pixel must be 0, its colour included, and not its alpha alone.
            EXPECT_EQ(decoded[i], 0u);
        } else {
            EXPECT_LE(channel_difference(decoded[i], source), 4);
        }
    }
}

struct partial_case {
    D3DFORMAT format;
    uint32_t before;
    uint32_t after;
};

TEST(surface_dxt, a_rectangle_off_block_boundaries_leaves_the_rest_of_its_blocks)
{
    // 13 x 10: the last block column and row lie partly outside the surface.
    const RECT rect = {3, 2, 9, 7};
    const partial_case cases[] = {
        {D3DFMT_DXT1, 0xFF406080, 0xFFF0E010},
        {D3DFMT_DXT1, 0x00000000, 0xFFF0E010},  // transparent texels stay so
        {D3DFMT_DXT2, 0xA0406080, 0x30F0E010},
        {D3DFMT_DXT3, 0xA0406080, 0x30F0E010},
        {D3DFMT_DXT4, 0xA0406080, 0x30F0E010},
        {D3DFMT_DXT5, 0xA0406080, 0x30F0E010},
    };
    for (const partial_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << std::hex << ", before " << c.before);
        test_surface surface = dxt_surface(c.format, 13, 10);
        // Fills the surface through the same writer first, so the second write meets real blocks
        // and not marker bytes.
        ASSERT_EQ(write(surface, image_from(13, 10, [&c](uint32_t, uint32_t) { return c.before; }), D3DX_FILTER_NONE),
                  D3D_OK);
        // The image has the rectangle's size, 6 x 5, so nothing is scaled or cut.
        ASSERT_EQ(write(surface, image_from(6, 5, [&c](uint32_t, uint32_t) { return c.after; }), D3DX_FILTER_NONE,
                        &rect),
                  D3D_OK);
        const bool premultiply = c.format == D3DFMT_DXT2 || c.format == D3DFMT_DXT4;
        const std::vector<uint32_t> decoded = read_dxt(surface);
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 13; ++x) {
                const bool inside = x >= 3 && x < 9 && y >= 2 && y < 7;
                const uint32_t expected = inside ? c.after : c.before;
                // In DXT2 and DXT4 the kept texels are already multiplied by alpha and must not be
                // multiplied again. With an alpha of 0xA0 a stored red of 40 would drop to 25,
                // well outside the tolerance of 8.
                EXPECT_LE(channel_difference(decoded[y * 13 + x], premultiply ? premultiplied(expected) : expected), 8)
                    << "at " << x << ", " << y;
            }
        }
    }
}

TEST(surface_dxt, surfaces_smaller_than_a_block_are_covered_by_one)
{
    // No row padding: a write past the single block would leave the buffer.
    const decoded_image image = image_of(2, 2, {grey(0), grey(0x55), grey(0xAA), grey(0xFF)});
    const D3DFORMAT formats[] = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
    for (D3DFORMAT format : formats) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        test_surface surface = dxt_surface(format, 2, 2, 0);
        ASSERT_EQ(write(surface, image, D3DX_FILTER_NONE), D3D_OK);
        const std::vector<uint32_t> decoded = read_dxt(surface);
        for (size_t i = 0; i < 4; ++i) EXPECT_LE(channel_difference(decoded[i], image.pixels[i]), 2) << i;
    }
}

// ---------------------------------------------------------------- filters

std::vector<uint32_t> surface_pixels(const test_surface& surface)
{
    // Reads four bytes a pixel, so it suits the A8R8G8B8 surfaces and not the other formats.
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < surface.lock.height; ++y)
        for (uint32_t x = 0; x < surface.lock.width; ++x) out.push_back(surface.argb(x, y));
    return out;
}

// Four copies of `untouched`; the two constants must change together.
constexpr uint32_t cd = 0xCDCDCDCD;  // a pixel nothing wrote

TEST(surface_filters, none_copies_the_overlap_and_leaves_the_rest)
{
    const decoded_image small = image_from(3, 2, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 3 + x + 1); });
    // The 4 x 4 rectangle is larger than the 3 x 2 image. Without a filter the image is not
    // stretched to fill it, and the uncovered part keeps its content.
    const RECT rect = {1, 1, 5, 5};
    test_surface surface = argb_surface(6, 6);
    ASSERT_EQ(write(surface, small, D3DX_FILTER_NONE, &rect), D3D_OK);
    const uint32_t a = 0xFF000000u;
    EXPECT_EQ(surface_pixels(surface), (std::vector<uint32_t>{
                                           cd, cd,    cd,    cd,    cd, cd,  //
                                           cd, a | 1, a | 2, a | 3, cd, cd,  //
                                           cd, a | 4, a | 5, a | 6, cd, cd,  //
                                           cd, cd,    cd,    cd,    cd, cd,  //
                                           cd, cd,    cd,    cd,    cd, cd,  //
                                           cd, cd,    cd,    cd,    cd, cd,
                                       }));

    // A larger source gives only its top-left corner.
    const decoded_image large = image_from(5, 5, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 5 + x); });
    test_surface corner = argb_surface(2, 3);
    ASSERT_EQ(write(corner, large, D3DX_FILTER_NONE), D3D_OK);
    EXPECT_EQ(surface_pixels(corner), (std::vector<uint32_t>{a | 0, a | 1, a | 5, a | 6, a | 10, a | 11}));
}

const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;

TEST(surface_filters, point_takes_the_nearest_pixel)
{
    const decoded_image board = image_of(2, 2, {black, white, white, black});
    test_surface grown = argb_surface(4, 4);
    // Output centres map back to 0.25, 0.75, 1.25 and 1.75 on the source's pixel edges, so each
    // source pixel is taken twice.
    ASSERT_EQ(write(grown, board, D3DX_FILTER_POINT), D3D_OK);
    EXPECT_EQ(surface_pixels(grown), (std::vector<uint32_t>{
                                         black, black, white, white,  //
                                         black, black, white, white,  //
                                         white, white, black, black,  //
                                         white, white, black, black,
                                     }));

    // Shrinking 6 to 2 samples the pixels under the output centres: 1 and 4.
    const decoded_image ramp = image_from(6, 1, [](uint32_t x, uint32_t) { return grey(x * 40); });
    test_surface shrunk = argb_surface(2, 1);
    ASSERT_EQ(write(shrunk, ramp, D3DX_FILTER_POINT), D3D_OK);
    EXPECT_EQ(surface_pixels(shrunk), (std::vector<uint32_t>{grey(40), grey(160)}));
}

TEST(surface_filters, linear_interpolates_between_centres_when_growing)
{
    const decoded_image board = image_of(2, 2, {black, white, white, black});
    test_surface grown = argb_surface(4, 4);
    // At 0.25 the weights are 0.75 and 0.25, and 255 * 0.25 = 63.75 gives 64. The inner pixels mix
    // both directions: white has a weight of 2 * 0.75 * 0.25 = 0.375 at (0.25, 0.25), which gives
    // 96, and 0.625 one pixel further on, which gives 159.
    ASSERT_EQ(write(grown, board, D3DX_FILTER_LINEAR), D3D_OK);
    // Output centres fall at -0.25, 0.25, 0.75 and 1.25 source pixels; the
    // outer ones clamp to the edge.
    EXPECT_EQ(surface_pixels(grown), (std::vector<uint32_t>{
                                         grey(0),   grey(64),  grey(191), grey(255),  //
                                         grey(64),  grey(96),  grey(159), grey(191),  //
                                         grey(191), grey(159), grey(96),  grey(64),   //
                                         grey(255), grey(191), grey(64),  grey(0),
                                     }));

    // One row grown to three stays the same in every row.
    const decoded_image ramp = image_of(2, 1, {grey(0), grey(255)});
    test_surface tall = argb_surface(4, 3);
    ASSERT_EQ(write(tall, ramp, D3DX_FILTER_LINEAR), D3D_OK);
    const std::vector<uint32_t> row = {grey(0), grey(64), grey(191), grey(255)};
    std::vector<uint32_t> rows = row;
    rows.insert(rows.end(), row.begin(), row.end());
    rows.insert(rows.end(), row.begin(), row.end());
    EXPECT_EQ(surface_pixels(tall), rows);
}

TEST(surface_filters, shrinking_averages_every_source_pixel)
{
    // When shrinking, these filters are held to one result, the default included. The dither, sRGB
    // and mirror flags in the last entry must be accepted and must not change it.
    const DWORD smooth_filters[] = {D3DX_FILTER_LINEAR, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX, D3DX_DEFAULT,
                                    D3DX_FILTER_LINEAR | D3DX_FILTER_DITHER | D3DX_FILTER_SRGB | D3DX_FILTER_MIRROR};
    for (DWORD filter : smooth_filters) {
        SCOPED_TRACE(testing::Message() << "filter " << std::hex << filter);
        // Halving: each output pixel is its 2x2 block's rounded mean, per
        // channel, alpha included.
        const decoded_image quad = image_of(4, 4, {
                                                      0x10000000, 0x20000001, 0x00FF0000, 0x00FF0000,  //
                                                      0x30000002, 0x41000004, 0x00FF0000, 0xFFFF0001,  //
                                                      0x01020304, 0x01020304, 0xFFFFFFFF, 0x00000000,  //
                                                      0x03040506, 0x03040505, 0x00000000, 0xFFFFFFFF,
                                                  });
        test_surface half = argb_surface(2, 2);
        // In the first block the blues 0, 1, 2 and 4 have a mean of 1.75 and give 2, and the
        // alphas sum to 0xA1 and give 0x28. In the last block 510 / 4 = 127.5 gives 0x80, so
        // halves round up.
        ASSERT_EQ(write(half, quad, filter), D3D_OK);
        EXPECT_EQ(surface_pixels(half), (std::vector<uint32_t>{0x28000002, 0x40FF0000, 0x02030405, 0x80808080}));

        // Shrinking 3 to 1 must see the outer pixels, not just the middle.
        test_surface one = argb_surface(1, 1);
        // 255 / 3 = 85. Interpolating at the output's centre would see the middle pixel alone and
        // give 0.
        ASSERT_EQ(write(one, image_of(3, 1, {grey(0), grey(0), grey(255)}), filter), D3D_OK);
        EXPECT_EQ(one.argb(0, 0), grey(85));

        // 3 to 2: each output pixel covers one and a half source pixels.
        test_surface two = argb_surface(2, 1);
        // The middle pixel is shared between the two outputs: (0 + 45) / 1.5 = 30 and (45 + 180) /
        // 1.5 = 150.
        ASSERT_EQ(write(two, image_of(3, 1, {grey(0), grey(90), grey(180)}), filter), D3D_OK);
        EXPECT_EQ(surface_pixels(two), (std::vector<uint32_t>{grey(30), grey(150)}));
    }
}

TEST(surface_filters, alpha_is_filtered_straight_and_equal_sizes_copy)
{
    // Straight alpha: the colours average as they are. Premultiplying
    // would have given pure blue.
    test_surface one = argb_surface(1, 1);
    // The alphas 0 and 255 have a mean of 127.5, rounded to 0x80, and red and blue come out the
    // same way.
    ASSERT_EQ(write(one, image_of(2, 1, {0x00FF0000, 0xFF0000FF}), D3DX_FILTER_BOX), D3D_OK);
    EXPECT_EQ(one.argb(0, 0), 0x80800080u);

    // The product wraps in 32 bits, which is well defined for unsigned values, and gives pixels
    // with unrelated channels. At equal sizes even a smoothing filter must return them bit for
    // bit.
    const decoded_image noise = image_from(5, 3, [](uint32_t x, uint32_t y) { return 0x9E3779B9u * (y * 5 + x + 1); });
    test_surface same = argb_surface(5, 3);
    ASSERT_EQ(write(same, noise, D3DX_FILTER_LINEAR), D3D_OK);
    EXPECT_EQ(surface_pixels(same), noise.pixels);
}

// ---------------------------------------------------------------- rectangles and keys

TEST(surface_rects, rectangles_are_clipped_to_the_image_and_the_surface)
{
    const decoded_image image = image_from(3, 3, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 3 + x); });
    const RECT src = {1, 1, 10, 10};
    const RECT dest = {2, -5, 10, 2};
    const DWORD filters[] = {D3DX_FILTER_NONE, D3DX_FILTER_POINT, D3DX_FILTER_LINEAR};
    for (DWORD filter : filters) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        test_surface surface = argb_surface(4, 3);
        // The scale has to come from the clipped rectangles. Unclipped they are 9 x 9 and 8 x 7,
        // and a ratio taken from those would resample pixels that should be copied. The rows cut
        // off above the surface do not move the source's start either: its first pixel lands in
        // row 0.
        ASSERT_EQ(write(surface, image, filter, &dest, &src), D3D_OK);
        // Both clip to 2 x 2: the image's pixels 4, 5, 7, 8, unscaled.
        const uint32_t a = 0xFF000000u;
        EXPECT_EQ(surface_pixels(surface), (std::vector<uint32_t>{
                                               cd, cd, a | 4, a | 5,  //
                                               cd, cd, a | 7, a | 8,  //
                                               cd, cd, cd,    cd,
                                           }));
    }
}

TEST(surface_rects, a_source_rectangle_is_scaled_to_the_destination)
{
    const decoded_image image = image_from(4, 4, [](uint32_t x, uint32_t y) { return grey(x * 20 + y * 60); });
    // Right and bottom are exclusive, so this takes columns 2 and 3 of rows 1 and 2.
    const RECT src = {2, 1, 4, 3};
    test_surface surface = argb_surface(1, 1);
    ASSERT_EQ(write(surface, image, D3DX_FILTER_BOX, nullptr, &src), D3D_OK);
    // The mean of 100, 120, 160 and 180.
    EXPECT_EQ(surface.argb(0, 0), grey(140));
}

TEST(surface_keys, pixels_equal_to_the_key_become_transparent_black_before_filtering)
{
    const uint32_t key = 0xFFFF00FF;
    // Only an exact match counts: the same colour at another alpha stays.
    const decoded_image image = image_of(4, 1, {key, 0xFF202020, 0x80FF00FF, key});
    test_surface copied = argb_surface(4, 1);
    ASSERT_EQ(write(copied, image, D3DX_FILTER_NONE, nullptr, nullptr, key), D3D_OK);
    // All 32 bits are compared with the key, so the third pixel, the key's colour at alpha 0x80,
    // is kept.
    EXPECT_EQ(surface_pixels(copied), (std::vector<uint32_t>{0, 0xFF202020, 0x80FF00FF, 0}));

    test_surface halved = argb_surface(2, 1);
    ASSERT_EQ(write(halved, image, D3DX_FILTER_LINEAR, nullptr, nullptr, key), D3D_OK);
    // Keyed pixels enter the mean as 0: with 0xFF202020 this gives alpha 0x80 and grey 0x10.
    // Filtering first would blend the key's colour in, for 0xFF901090, which no longer equals the
    // key and would leave a coloured fringe.
    EXPECT_EQ(surface_pixels(halved), (std::vector<uint32_t>{0x80101010, 0x40800080}));

    // Without a key, black pixels are kept as they are.
    test_surface plain = argb_surface(2, 1);
    // The key is 0 here, which means none. Opaque black would be lost if 0 were matched as a
    // colour without regard to alpha.
    ASSERT_EQ(write(plain, image_of(2, 1, {0, black}), D3DX_FILTER_NONE), D3D_OK);
    EXPECT_EQ(surface_pixels(plain), (std::vector<uint32_t>{0, black}));
}

struct invalid_case {
    const char* what;
    D3DFORMAT format;
    // Added to a pitch that fits the row exactly, so a negative value makes it too short.
    int32_t pitch_change;
    bool null_bits;
    // When false, a null rectangle is passed and dest is not used.
    bool has_dest;
    RECT dest;
    DWORD filter;
};

TEST(surface_rects, invalid_calls_are_refused_and_write_nothing)
{
    // Each case spoils one thing and leaves the rest valid. The first rectangle starts at x = 4,
    // the right edge of the 4-pixel surface, so nothing of it is left after clipping, and that is
    // an error and not an empty success.
    const invalid_case cases[] = {
        {"rectangle outside the surface", D3DFMT_A8R8G8B8, 0, false, true, {4, 0, 8, 2}, D3DX_FILTER_NONE},
        {"inverted rectangle", D3DFMT_A8R8G8B8, 0, false, true, {3, 0, 1, 2}, D3DX_FILTER_NONE},
        {"empty rectangle", D3DFMT_A8R8G8B8, 0, false, true, {1, 1, 1, 3}, D3DX_FILTER_NONE},
        {"palettized surface", D3DFMT_P8, 0, false, false, {}, D3DX_FILTER_NONE},
        {"unsupported format", D3DFMT_G16R16, 0, false, false, {}, D3DX_FILTER_NONE},
        {"unknown format", D3DFMT_UNKNOWN, 0, false, false, {}, D3DX_FILTER_NONE},
        {"no memory", D3DFMT_A8R8G8B8, 0, true, false, {}, D3DX_FILTER_NONE},
        {"pitch shorter than a row", D3DFMT_A8R8G8B8, -4, false, false, {}, D3DX_FILTER_NONE},
        {"block pitch shorter than a row of blocks", D3DFMT_DXT5, -4, false, false, {}, D3DX_FILTER_NONE},
        {"no filter", D3DFMT_A8R8G8B8, 0, false, false, {}, 0},
        {"unknown filter", D3DFMT_A8R8G8B8, 0, false, false, {}, 6},
    };
    const decoded_image image = image_from(4, 4, [](uint32_t, uint32_t) { return white; });
    for (const invalid_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without padding the pitch is 16 bytes, just what four A8R8G8B8 pixels or one DXT5 block
        // need, so a change of -4 falls short. For the refused formats four bytes a pixel is
        // ample, so the format is the cause and not the pitch.
        test_surface surface(c.format, 4, 4, 4, 0);
        // The changes go into a copy of the lock, while surface keeps the memory that is searched
        // for writes afterwards.
        locked_surface lock = surface.lock;
        lock.pitch += c.pitch_change;
        if (c.null_bits) lock.bits = nullptr;
        EXPECT_EQ(write_image_to_surface(lock, c.has_dest ? &c.dest : nullptr, image, nullptr, c.filter, 0),
                  D3DERR_INVALIDCALL);
        EXPECT_TRUE(std::all_of(surface.memory.begin(), surface.memory.end(), [](uint8_t b) { return b == untouched; }));
    }

    test_surface surface = argb_surface(4, 4);
    // The source rectangle misses the 4 x 4 image entirely, which is refused like a destination
    // outside the surface.
    const RECT outside = {5, 5, 9, 9};
    EXPECT_EQ(write(surface, image, D3DX_FILTER_NONE, nullptr, &outside), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------- files

HRESULT load(const locked_surface& lock, const std::vector<uint8_t>& file, DWORD filter, const RECT* dest = nullptr,
             D3DXIMAGE_INFO* info = nullptr)
{
    // Passes a whole source image and a key of 0, so the file tests vary the destination, the
    // filter and the info record.
    return load_surface_memory_from_file_in_memory(lock, nullptr, dest, file.data(), UINT(file.size()), nullptr,
                                                   filter, 0, info);
}

TEST(surface_loading, a_file_is_decoded_into_the_surface_and_described)
{
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x40D0E0F0, 0xFF010203};
    const std::vector<uint8_t> file = encode_png(pixels, 3, 2, true);
    test_surface surface = argb_surface(5, 4);
    // 3 x 2 like the image, so the pixels arrive unscaled and the border must keep the marker.
    const RECT rect = {1, 1, 4, 3};
    // Cleared first, so the values checked below must come from the call. They describe the file's
    // 3 x 2 image and not the 5 x 4 surface.
    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(load(surface.lock, file, D3DX_FILTER_NONE, &rect, &info), D3D_OK);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    const uint32_t* p = pixels.data();
    EXPECT_EQ(surface_pixels(surface), (std::vector<uint32_t>{
                                           cd, cd,   cd,   cd,   cd,  //
                                           cd, p[0], p[1], p[2], cd,  //
                                           cd, p[3], p[4], p[5], cd,  //
                                           cd, cd,   cd,   cd,   cd,
                                       }));

    // Without an info out, scaled, into another format.
    test_surface scaled(D3DFMT_A8, 6, 4, 1);
    // Both sides are doubled, so output (5, 3) takes source pixel (2, 1) with alpha 0xFF, and
    // output (3, 3) takes (1, 1) with alpha 0x40.
    ASSERT_EQ(load(scaled.lock, file, D3DX_FILTER_POINT), D3D_OK);
    EXPECT_EQ(scaled.row(0)[0], 0xFF);
    EXPECT_EQ(scaled.row(3)[5], 0xFF);
    EXPECT_EQ(scaled.row(3)[3], 0x40);
}

TEST(surface_loading, bad_arguments_and_undecodable_files_are_refused)
{
    const std::vector<uint8_t> file = encode_png({white, black, black, white}, 2, 2, false);
    // One surface serves all the refused calls, so the check at the end covers the lot. Calls that
    // are expected to fail on the surface get the valid file, and bad files get the valid surface.
    test_surface surface = argb_surface(2, 2);
    EXPECT_EQ(load_surface_memory_from_file_in_memory(surface.lock, nullptr, nullptr, nullptr, 100, nullptr,
                                                      D3DX_DEFAULT, 0, nullptr),
              D3DERR_INVALIDCALL);
    // A size of 0 with a real pointer is a bad argument, reported like a null pointer and not as
    // undecodable data.
    EXPECT_EQ(load_surface_memory_from_file_in_memory(surface.lock, nullptr, nullptr, file.data(), 0, nullptr,
                                                      D3DX_DEFAULT, 0, nullptr),
              D3DERR_INVALIDCALL);
    locked_surface no_bits = surface.lock;
    no_bits.bits = nullptr;
    EXPECT_EQ(load(no_bits, file, D3DX_DEFAULT), D3DERR_INVALIDCALL);
    locked_surface palettized = surface.lock;
    palettized.format = D3DFMT_P8;
    EXPECT_EQ(load(palettized, file, D3DX_DEFAULT), D3DERR_INVALIDCALL);

    const std::string text = "not an image at all";
    EXPECT_EQ(load(surface.lock, std::vector<uint8_t>(text.begin(), text.end()), D3DX_DEFAULT), D3DXERR_INVALIDDATA);
    // The first half of a real PNG has a good signature but lacks the rest. Decoding has to
    // succeed as a whole before the surface is written, or the upper rows would show up in the
    // marker check.
    EXPECT_EQ(load(surface.lock, std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2), D3DX_DEFAULT),
              D3DXERR_INVALIDDATA);
    EXPECT_TRUE(std::all_of(surface.memory.begin(), surface.memory.end(), [](uint8_t b) { return b == untouched; }));
}

}  // namespace
