// Sprite frames: the run decoder against hand-made run streams and against
// the generator's frames, the record head, the placement matrix and the
// fitted texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sprite_font/sprite.h"
#include "sprite_font/sprite_file.h"
#include "sprite_font/sprite_frame_layout.h"
#include "sprite_font/sprite_frame_record.h"
#include "tools/sprite_fixtures.h"

namespace {

typedef std::vector<uint8_t> bytes;

// Fills destinations before decoding, so that a byte the decoder skipped or should not have
// touched can be told from a written 0.
constexpr uint8_t poison = 0xCD;

// Palette entry i is (i, 2i, 3i) in red, green, blue, except entry 9, the
// colour whose 16-bit form is 0x0135.
std::vector<uint8_t> test_palette(bool bits32)
{
    uint8_t rgb[3 * 256];
    // The casts wrap at 256: entry 200 has a green of 400 - 256 = 144. colour32 masks its channels
    // to match.
    for (uint32_t i = 0; i < 256; ++i)
        rgb[3 * i] = uint8_t(i), rgb[3 * i + 1] = uint8_t(2 * i), rgb[3 * i + 2] = uint8_t(3 * i);
    // Bytes 27 to 29 are entry 9. The top four bits of 0x12, 0x34 and 0x56 make 0x135 in the
    // 16-bit palette.
    rgb[27] = 0x12, rgb[28] = 0x34, rgb[29] = 0x56;
    std::vector<uint8_t> out(sprite_palette_bytes(bits32));
    convert_sprite_palette(rgb, bits32, out.data());
    return out;
}

// The 32-bit pixel expected for a test_palette entry, worked out without the converter. It repeats
// that palette's rule and its exception for entry 9, so the two must change together. Index 1 with
// alpha 0xFF gives 0xFF010203.
uint32_t colour32(uint32_t index, uint32_t alpha)
{
    if (index == 9)
        return alpha << 24 | 0x123456;
    return alpha << 24 | (index & 0xFF) << 16 | (2 * index & 0xFF) << 8 | (3 * index & 0xFF);
}

// Decodes into a destination whose rows are 3 pixels wider than the frame
// and full of poison, and checks that the padding kept it.
std::vector<uint32_t> decode(const bytes& runs, uint32_t width, uint32_t height, bool bits32)
{
    const uint32_t bytes_per_pixel = sprite_pixel_bytes(bits32);
    const size_t pitch = size_t(width + 3) * bytes_per_pixel;
    std::vector<uint8_t> destination(pitch * height, poison);
    const std::vector<uint8_t> palette = test_palette(bits32);
    // An exact-size copy, so that a decoder reading past the stream leaves the allocation; several
    // cases end in the middle of a run.
    const bytes exact(runs);
    decode_sprite_runs(exact.empty() ? nullptr : exact.data(), exact.size(), width, height, palette.data(), bits32,
                       destination.data(), pitch);
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Starts at 0 because a 16-bit pixel fills just the two low bytes, and the expected
            // values have the upper half clear.
            uint32_t value = 0;
            std::memcpy(&value, &destination[y * pitch + x * bytes_per_pixel], bytes_per_pixel);
            pixels.push_back(value);
        }
        // Starts at the first byte after the row's last pixel. A decoder that took the pitch for
        // the row's width would write here.
        for (size_t i = size_t(width) * bytes_per_pixel; i < pitch; ++i)
            EXPECT_EQ(destination[y * pitch + i], poison) << "padding of row " << y << " written";
    }
    return pixels;
}

TEST(sprite_runs, run_streams)
{
    struct run_case {
        const char* what;
        uint32_t width, height;
        bool bits32;
        bytes runs;
        std::vector<uint32_t> expected;
    };
    // Palette entries 1 to 4 at full alpha. A bare 0 in the expected lists is a transparent pixel.
    const uint32_t a = colour32(1, 0xFF), b = colour32(2, 0xFF), c = colour32(3, 0xFF), d = colour32(4, 0xFF);
    // A run is a count, an alpha and, unless the alpha is 0, one palette index a pixel. In the
    // first case 5, 0xFF, 1, 2, 3, 4, 1 fills the first row and two pixels of the second, then 1,
    // 0 gives the last pixel without an index. In the 16-bit cases the alpha keeps its top four
    // bits, so 0x7F gives 7. An alpha of 0x0F becomes 0 in the pixel, yet its run still carries an
    // index and keeps the colour, because transparency is decided on the full byte.
    const run_case cases[] = {
        {"a run goes on into the next row", 3, 2, true, {5, 0xFF, 1, 2, 3, 4, 1, 1, 0}, {a, b, c, d, a, 0}},
        {"transparent runs are 0 and carry no indices", 4, 1, true, {2, 0, 2, 0xFF, 3, 4}, {0, 0, c, d}},
        {"count 0 runs, transparent or not, give nothing and take two bytes",
         2, 1, true, {0, 0, 0, 0x80, 2, 0xFF, 1, 2}, {a, b}},
        {"pixels past the frame are dropped and later runs ignored",
         2, 2, true, {3, 0xFF, 1, 2, 3, 3, 0xFF, 4, 4, 4, 9, 0xFF, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {a, b, c, d}},
        {"a stream cut inside a run's indices gives what it holds, the rest 0",
         3, 2, true, {5, 0xFF, 1, 2}, {a, b, 0, 0, 0, 0}},
        {"a stream cut inside a run head", 3, 1, true, {1, 0xFF, 4, 1}, {d, 0, 0}},
        {"no runs at all", 2, 2, true, {}, {0, 0, 0, 0}},
        {"alpha rides in the top byte", 2, 1, true, {1, 0x7F, 9, 1, 0x01, 9},
         {0x7F123456u, 0x01123456u}},
        {"16-bit: 0x0135 with alpha 0x7F gives 0x7135", 3, 1, false, {1, 0x7F, 9, 1, 0xFF, 9, 1, 0x0F, 9},
         {0x7135, 0xF135, 0x0135}},
        {"16-bit rows wrap and cut too", 2, 2, false, {3, 0xF0, 9, 9, 9, 2, 0x80}, {0xF135, 0xF135, 0xF135, 0}},
    };
    // Pixels that the runs do not reach are expected as 0 and not as poison, so the decoder has to
    // clear them itself.
    for (const run_case& t : cases)
        EXPECT_EQ(decode(t.runs, t.width, t.height, t.bits32), t.expected) << t.what;
}

TEST(sprite_runs, a_frame_of_no_area_writes_nothing)
{
    uint8_t destination[8];
    std::memset(destination, poison, sizeof(destination));
    const std::vector<uint8_t> palette = test_palette(true);
    const uint8_t runs[] = {2, 0xFF, 1, 2};
    // One call has no width and one no height. Both get a valid stream with pixels to give, so the
    // poison stays only if the frame's size is what stops the writing.
    decode_sprite_runs(runs, sizeof(runs), 0, 2, palette.data(), true, destination, 8);
    decode_sprite_runs(runs, sizeof(runs), 2, 0, palette.data(), true, destination, 8);
    for (uint8_t byte : destination)
        EXPECT_EQ(byte, poison);
}

TEST(sprite_runs, generated_frames_decode_to_their_pixels_in_both_depths)
{
    const sprite_fixture sprite = sample_sprite_fixture();
    for (bool bits32 : {true, false}) {
        std::vector<uint8_t> palette(sprite_palette_bytes(bits32));
        // Uses the fixture's own palette, converted to the depth under test, since the expected
        // pixels are made from that palette too.
        convert_sprite_palette(sprite.palette.data(), bits32, palette.data());
        for (size_t k = 0; k < sprite.frames.size(); ++k) {
            const sprite_fixture_frame& frame = sprite.frames[k];
            const bytes runs = encode_sprite_runs(frame);
            const uint32_t bytes_per_pixel = sprite_pixel_bytes(bits32);
            // Five spare pixels a row make the pitch differ from the row's length, so a decoder
            // that ignores the pitch puts its second row in the wrong place.
            const size_t pitch = (size_t(frame.width) + 5) * bytes_per_pixel;
            std::vector<uint8_t> destination(pitch * frame.height, poison);
            decode_sprite_runs(runs.data(), runs.size(), frame.width, frame.height, palette.data(), bits32,
                               destination.data(), pitch);
            const std::vector<uint32_t> expected = expected_sprite_pixels(sprite, k, bits32);
            for (uint32_t y = 0; y < frame.height; ++y)
                for (uint32_t x = 0; x < frame.width; ++x) {
                    uint32_t value = 0;
                    std::memcpy(&value, &destination[y * pitch + x * bytes_per_pixel], bytes_per_pixel);
                    // The expected pixels are packed without padding, hence the different index
                    // from the destination's. ASSERT ends the test at the first wrong pixel, so a
                    // broken frame does not report thousands of them.
                    ASSERT_EQ(value, expected[size_t(y) * frame.width + x])
                        << (bits32 ? "32" : "16") << "-bit frame " << k << " at " << x << ", " << y;
                }
        }
    }
}

TEST(sprite_frame, placement_rows_weight_the_canvas_corners)
{
    const int32_t canvas[2] = {64, 32};
    const int32_t size[2] = {32, 16};
    const int32_t offset[2] = {16, 8};
    float placement[16];
    // Starts as true so that the call has to write false itself.
    bool full = true;
    sprite_frame_placement(size, offset, canvas, placement, &full);
    EXPECT_FALSE(full);
    // A row holds one frame corner's weights on the canvas's corners, in the same order as the
    // rows. For a corner at (u, v) they are (1-u)(1-v), u(1-v), uv and (1-u)v. The top-left lies
    // at 16/64 and 8/32, so its weights are 0.75 * 0.75 = 0.5625, 0.1875, 0.0625 and 0.1875.
    const float expected[16] = {0.5625f, 0.1875f, 0.0625f, 0.1875f,   // top-left (0.25, 0.25)
                                0.1875f, 0.5625f, 0.1875f, 0.0625f,   // top-right (0.75, 0.25)
                                0.0625f, 0.1875f, 0.5625f, 0.1875f,   // bottom-right (0.75, 0.75)
                                0.1875f, 0.0625f, 0.1875f, 0.5625f};  // bottom-left (0.25, 0.75)
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(placement[i], expected[i]) << "element " << i;

    const int32_t whole[2] = {64, 32};
    sprite_frame_placement(whole, zero_int_pair, canvas, placement, &full);
    EXPECT_TRUE(full);
    // Compared byte for byte and not within a tolerance: a frame that covers the canvas must give
    // the exact identity matrix.
    EXPECT_EQ(std::memcmp(placement, identity_matrix, sizeof(placement)), 0);

    const int32_t moved[2] = {1, 0};
    sprite_frame_placement(whole, moved, canvas, placement, &full);
    EXPECT_FALSE(full) << "the canvas's size one pixel along is not the canvas";
    EXPECT_FLOAT_EQ(placement[0], 63.0f / 64.0f);
    EXPECT_FLOAT_EQ(placement[1], 1.0f / 64.0f);
    // The right edge is at u = 65/64, so the weight on the top-right corner is above 1 and the one
    // on the top-left is -1/64. The position is extrapolated and not clamped to the canvas.
    EXPECT_FLOAT_EQ(placement[4 + 1], 65.0f / 64.0f) << "the frame's right edge lies past the canvas's";
}

TEST(sprite_frame, record_head_offsets_are_signed_and_sizes_unsigned)
{
    // Width and height first, then the two offsets, as little-endian 16-bit values. The same bytes
    // FF FF that give a size of 65535 would be -1 in an offset; FC FF gives -4 and 00 80 gives
    // -32768.
    const uint8_t record[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0x00, 0x80};
    const int32_t canvas[2] = {64, 32};
    sprite_frame_geometry geometry;
    ASSERT_TRUE(read_sprite_frame_record(record, sizeof(record), canvas, &geometry));
    EXPECT_EQ(geometry.size[0], 65535);
    EXPECT_EQ(geometry.size[1], 65535);
    EXPECT_EQ(geometry.offset[0], -4);
    EXPECT_EQ(geometry.offset[1], -32768);
    // The head is 8 bytes, so 7 is the longest length that has to be refused.
    EXPECT_FALSE(read_sprite_frame_record(record, 7, canvas, &geometry));
}

// Summary of an adapter with a given texture size rule and the same limit for width and height.
// The other fields are zero.
caps_summary adapter(uint32_t rule, uint32_t max_side)
{
    caps_summary caps = {};
    caps.texture_size_rule = rule;
    caps.max_texture_width = caps.max_texture_height = max_side;
    return caps;
}

// A record head with both offsets 0, followed by run_bytes zero bytes. The layout tests look at
// sizes, so the runs need no real content.
bytes record_of(uint16_t width, uint16_t height, size_t run_bytes = 0)
{
    bytes record = {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0, 0, 0, 0};
    record.resize(record.size() + run_bytes, 0);
    return record;
}

TEST(sprite_frame, layout_checks)
{
    const int32_t canvas[2] = {100, 60};
    struct layout_case {
        const char* what;
        bytes record;
        uint32_t expected_size;
        caps_summary caps;
        sprite_frame_check expected;
    };
    const caps_summary any = adapter(texture_size_any, 16384);
    // An expected size of 0 switches the size comparison off; otherwise the match must be exact,
    // and 8 + 6 = 14 passes where 15 does not. 65535 x 65535 at four bytes a pixel is 17179344900
    // bytes, which does not fit 32 bits, so it must be refused even where both sides are within
    // the adapter's limit. 256 is already a power of two, so the last case fails on the limit and
    // not on padding.
    const layout_case cases[] = {
        {"a record shorter than its head", bytes(7, 0), 0, any, sprite_frame_check::short_record},
        {"a record of its expected size", record_of(4, 4, 6), 14, any, sprite_frame_check::accepted},
        {"a record a byte off its expected size", record_of(4, 4, 6), 15, any, sprite_frame_check::wrong_size},
        {"with no expected size any length from 8", record_of(4, 4, 1000), 0, any, sprite_frame_check::accepted},
        {"65535 x 65535 on an adapter of 16384", record_of(65535, 65535), 0, any, sprite_frame_check::too_large},
        {"65535 x 1 on an adapter of 16384", record_of(65535, 1), 0, any, sprite_frame_check::too_large},
        {"65535 x 65535 where the adapter would take it: 16 GiB of pixels", record_of(65535, 65535), 0,
         adapter(texture_size_any, 65535), sprite_frame_check::too_large},
        {"256 x 256 on a power-of-two adapter of 128", record_of(256, 256), 0, adapter(texture_size_pow2_only, 128),
         sprite_frame_check::too_large},
    };
    for (const layout_case& c : cases) {
        sprite_frame_layout layout;
        const bytes exact(c.record);
        EXPECT_EQ(lay_out_sprite_frame(exact.data(), exact.size(), c.expected_size, canvas, c.caps, false, true,
                                       &layout),
                  c.expected)
            << c.what;
    }
    sprite_frame_layout layout;
    // A null record is reported as no_data, apart from the short_record of one that is there but
    // too short.
    EXPECT_EQ(lay_out_sprite_frame(nullptr, 0, 0, canvas, any, false, true, &layout), sprite_frame_check::no_data);
}

TEST(sprite_frame, a_power_of_two_adapter_pads_the_texture_and_the_uv_extent_says_so)
{
    const int32_t canvas[2] = {100, 60};
    const bytes record = record_of(100, 60);
    sprite_frame_layout layout;
    ASSERT_EQ(lay_out_sprite_frame(record.data(), record.size(), 0, canvas, adapter(texture_size_pow2_only, 2048),
                                   false, false, &layout),
              sprite_frame_check::accepted);
    // Each side is raised to the next power of two, 100 to 128 and 60 to 64. The extent is the
    // used part: 100/128 = 0.78125 and 60/64 = 0.9375.
    EXPECT_EQ(layout.texture_size[0], 128u);
    EXPECT_EQ(layout.texture_size[1], 64u);
    EXPECT_FLOAT_EQ(layout.uv_extent[0], 0.78125f);
    EXPECT_FLOAT_EQ(layout.uv_extent[1], 0.9375f);
    // Counts the frame's own pixels and not the padded texture's: 12000 bytes, where 128 x 64
    // would need 16384.
    EXPECT_EQ(layout.pixel_bytes, 100u * 60u * 2u);
    // The record has the canvas's size and zero offsets, and both are needed for this flag.
    EXPECT_TRUE(layout.geometry.full_canvas);

    // Conditional non-power-of-two with the setting on keeps the size.
    ASSERT_EQ(lay_out_sprite_frame(record.data(), record.size(), 0, canvas,
                                   adapter(texture_size_conditional_non_pow2, 2048), true, true, &layout),
              sprite_frame_check::accepted);
    EXPECT_EQ(layout.texture_size[0], 100u);
    EXPECT_EQ(layout.texture_size[1], 60u);
    EXPECT_FLOAT_EQ(layout.uv_extent[0], 1.0f);
    EXPECT_EQ(layout.pixel_bytes, 100u * 60u * 4u);
}

}  // namespace
