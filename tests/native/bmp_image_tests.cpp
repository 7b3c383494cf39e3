/*
 * Checks the bytes build_bmp_image puts into an ID3DXBuffer: a 54-byte header, then 24-bit rows,
 * bottom row first, each padded to a multiple of four bytes. The source pixels take four bytes and
 * are numbered by position, so a swapped channel, a flipped row or a copied row tail gives a wrong
 * value. build() calls the function, copies the result into a vector and releases the buffer,
 * which leaves the byte checks plain vectors to read. The refusal test calls the function directly
 * because it has to watch the out pointer itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3dx_buffer.h"
#include "shell/bmp_image.h"

namespace {

// Little-endian, at any alignment; at + 3 must lie inside the vector. The top byte is widened to
// unsigned first, because 0x80 or more shifted by 24 as a signed int would reach the sign bit.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Top-down B, G, R, X pixels with `pitch` bytes per row; pixel (x, y) has
// B = x, G = y, R = x + y, and the row's unused tail and X are 0xEE so that
// copying them shows.
std::vector<uint8_t> numbered_pixels(int width, int height, int pitch)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    return pixels;
}

// Gives an empty vector when the image is refused, which the size assertions of the callers then
// report. The final Release must return 0: the caller is handed exactly one reference.
std::vector<uint8_t> build(const std::vector<uint8_t>& pixels, int32_t pitch, int32_t width, int32_t height)
{
    ID3DXBuffer* buffer = nullptr;
    if (!build_bmp_image(&buffer, pixels.data(), pitch, width, height))
        return {};
    const auto* data = static_cast<const uint8_t*>(buffer->GetBufferPointer());
    // The copy has to come before the release, since the memory goes with the last reference.
    std::vector<uint8_t> bytes(data, data + buffer->GetBufferSize());
    EXPECT_EQ(buffer->Release(), 0u);
    return bytes;
}

TEST(bmp_image, the_headers_of_a_two_by_two_image)
{
    const std::vector<uint8_t> bytes = build(numbered_pixels(2, 2, 8), 8, 2, 2);
    // Fields are little-endian, so 0x40, 0x0B is 0x0B40 = 11 x 256 + 64.
    const uint8_t expected[54] = {
        'B', 'M', 70, 0, 0, 0,  // file size: 54 + 8 x 2
        0, 0, 0, 0,             // reserved
        54, 0, 0, 0,            // pixel data offset
        40, 0, 0, 0,            // info header size
        2, 0, 0, 0,             // width
        2, 0, 0, 0,             // height, positive: bottom-up
        1, 0,                   // planes
        24, 0,                  // bits per pixel
        0, 0, 0, 0,             // uncompressed
        0, 0, 0, 0,             // image size
        0x40, 0x0B, 0, 0,       // 2880 pixels per metre across
        0x40, 0x0B, 0, 0,       // and down
        0, 0, 0, 0,             // colours used
        0, 0, 0, 0,             // important colours
    };
    // Asserted first so that the comparison cannot read past a short or empty result.
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
}

TEST(bmp_image, rows_are_bottom_up_bgr_and_padded_with_zeros)
{
    struct size_case {
        int32_t width;
        int32_t height;
        int32_t pitch;
        // Bytes per file row: width x 3 rounded up to a multiple of 4, so 33 pixels take 99 bytes
        // and a stride of 100.
        uint32_t stride;
    };
    const size_case cases[] = {
        {2, 2, 8, 8},       // 6 bytes, 2 of padding
        {33, 3, 160, 100},  // 99 bytes, 1 of padding, pitch wider than the row
        {4, 5, 16, 12},     // no padding
        {1, 1, 4, 4},
        {3, 7, 20, 12},     // 9 bytes, 3 of padding
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
        const std::vector<uint8_t> pixels = numbered_pixels(c.width, c.height, c.pitch);
        const std::vector<uint8_t> bytes = build(pixels, c.pitch, c.width, c.height);
        ASSERT_EQ(bytes.size(), 54u + c.stride * c.height);
        EXPECT_EQ(u32_at(bytes, 2), bytes.size());
        for (int32_t row = 0; row < c.height; ++row) {
            const int32_t y = c.height - 1 - row;  // file row `row` holds source row y
            const uint8_t* line = &bytes[54 + static_cast<size_t>(row) * c.stride];
            for (int32_t x = 0; x < c.width; ++x) {
                ASSERT_EQ(line[3 * x], static_cast<uint8_t>(x)) << "blue of " << x << "," << y;
                ASSERT_EQ(line[3 * x + 1], static_cast<uint8_t>(y)) << "green of " << x << "," << y;
                ASSERT_EQ(line[3 * x + 2], static_cast<uint8_t>(x + y)) << "red of " << x << "," << y;
            }
            // Starts at the first byte past the pixels: width 3 checks bytes 9 to 11, width 4
            // checks none.
            for (uint32_t pad = static_cast<uint32_t>(c.width) * 3; pad < c.stride; ++pad)
                ASSERT_EQ(line[pad], 0) << "padding of file row " << row;
        }
    }
}

TEST(bmp_image, a_display_sized_image_has_the_size_of_its_rows)
{
    const std::vector<uint8_t> pixels(1024 * 4 * 768, 0x80);
    const std::vector<uint8_t> bytes = build(pixels, 1024 * 4, 1024, 768);
    // A row of 1024 x 3 = 3072 bytes needs no padding, and 3072 x 768 + 54 = 2359350.
    ASSERT_EQ(bytes.size(), 2359350u);
    EXPECT_EQ(u32_at(bytes, 2), 2359350u);
    EXPECT_EQ(u32_at(bytes, 18), 1024u);
    EXPECT_EQ(u32_at(bytes, 22), 768u);
}

TEST(bmp_image, refuses_what_it_cannot_write)
{
    struct bad_case {
        const char* what;
        int32_t width;
        int32_t height;
    };
    // The size field has 32 bits. 65536 x 3 x 32768 is 6442450944, and a single row of INT32_MAX
    // pixels needs 6442450941 bytes, so neither fits.
    const bad_case cases[] = {
        {"zero width", 0, 4},
        {"zero height", 4, 0},
        {"negative width", -2, 4},
        {"negative height", 4, -2},
        {"rows past 4 GiB in total", 65536, 32768},
        {"largest sizes", INT32_MAX, INT32_MAX},
        {"one huge row", INT32_MAX, 1},
    };
    // Four rows of 16 bytes, far less than the large cases claim, so they have to be refused
    // before the pixels are read.
    const std::vector<uint8_t> pixels(64, 0);
    for (const bad_case& c : cases) {
        // The pointer holds its own address, a non-null value that is only compared, so writing
        // either null or a new buffer would show.
        ID3DXBuffer* buffer = reinterpret_cast<ID3DXBuffer*>(&buffer);
        ID3DXBuffer* const untouched = buffer;
        EXPECT_FALSE(build_bmp_image(&buffer, pixels.data(), 16, c.width, c.height)) << c.what;
        EXPECT_EQ(buffer, untouched) << c.what;
    }
    ID3DXBuffer* buffer = nullptr;
    EXPECT_FALSE(build_bmp_image(&buffer, nullptr, 16, 2, 2)) << "no pixels";
    EXPECT_FALSE(build_bmp_image(nullptr, pixels.data(), 16, 2, 2)) << "no out";
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace
