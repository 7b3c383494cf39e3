// The colours of DXT blocks, fixed by value: the DDS file decoder and the
// surface writer (which decodes a block that a write covers only in part)
// must agree with each other and with the documented rule. End points widen
// by repeating their top bits; one-third points round to nearest, the half
// point of three-colour blocks is truncated; index 3 of a three-colour block
// is transparent black.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/image/decoded_image.h"
#include "platform/image/dxt_block.h"

namespace {

// Index rows (2 bits a pixel, lowest first): each row uses all four
// indices, in a different order, so a misplaced index shows.
constexpr uint8_t index_rows[4] = {0xE4, 0x1B, 0x4E, 0xB1};

struct block_case {
    const char* what;
    D3DFORMAT format;
    uint16_t c0, c1;
    uint32_t palette[4];  // what indices 0 to 3 must decode to
};

// The 8 or 16 bytes of the block: opaque alpha first for DXT3 and DXT5.
std::vector<uint8_t> block_of(const block_case& c)
{
    std::vector<uint8_t> block;
    if (c.format == D3DFMT_DXT3)
        block.assign(8, 0xFF);
    if (c.format == D3DFMT_DXT5)
        block = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // index 0 everywhere: alpha 255
    const uint8_t colour[8] = {uint8_t(c.c0), uint8_t(c.c0 >> 8), uint8_t(c.c1), uint8_t(c.c1 >> 8),
                               index_rows[0], index_rows[1], index_rows[2], index_rows[3]};
    block.insert(block.end(), colour, colour + 8);
    return block;
}

// A 4 x 4 DDS file holding the one block.
std::vector<uint8_t> dds_of(const block_case& c)
{
    std::vector<uint8_t> file(128, 0);
    auto put = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'D', file[1] = 'D', file[2] = 'S', file[3] = ' ';
    put(4, 124);
    put(8, 0x1007);  // caps, height, width, pixel format
    put(12, 4);
    put(16, 4);
    put(76, 32);
    put(80, 0x4);  // FourCC
    put(84, uint32_t(c.format));
    put(108, 0x1000);  // a texture
    const std::vector<uint8_t> block = block_of(c);
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

std::vector<uint32_t> expected_pixels(const block_case& c)
{
    std::vector<uint32_t> pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = c.palette[(index_rows[i / 4] >> (2 * (i % 4))) & 3];
    return pixels;
}

TEST(dxt_block, the_file_decoder_and_the_surface_writer_give_each_block_its_documented_colours)
{
    // 0x18E3 is (3, 7, 3): widened 0x18, 0x1C, 0x18, where scaling by 255/31
    // gives 0x19. Green 11 of 0x0161 widens to 0x2C, not 0x2D. Red 4 of
    // 0x20E3 widens to 0x21, odd, so the half point shows truncation.
    const block_case cases[] = {
        {"four colours", D3DFMT_DXT1, 0x18E3, 0x0161, {0xFF181C18, 0xFF002C08, 0xFF102113, 0xFF08270D}},
        {"four colours, full channels", D3DFMT_DXT1, 0xF81F, 0x07E0, {0xFFFF00FF, 0xFF00FF00, 0xFFAA55AA, 0xFF55AA55}},
        {"three colours and transparency", D3DFMT_DXT1, 0x0161, 0x20E3, {0xFF002C08, 0xFF211C18, 0xFF102410, 0}},
        {"equal end points: three colours", D3DFMT_DXT1, 0x20E3, 0x20E3, {0xFF211C18, 0xFF211C18, 0xFF211C18, 0}},
        {"DXT3 colour in the three-colour order", D3DFMT_DXT3, 0x0161, 0x20E3,
         {0xFF002C08, 0xFF211C18, 0xFF0B270D, 0xFF162113}},
        {"DXT5 colour in the three-colour order", D3DFMT_DXT5, 0x0161, 0x20E3,
         {0xFF002C08, 0xFF211C18, 0xFF0B270D, 0xFF162113}},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> expected = expected_pixels(c);

        const std::vector<uint8_t> file = dds_of(c);
        decoded_image image;
        ASSERT_TRUE(decode_image(file.data(), file.size(), &image));
        ASSERT_EQ(image.width, 4u);
        ASSERT_EQ(image.height, 4u);
        EXPECT_EQ(image.pixels, expected) << "through the DDS decoder";

        const std::vector<uint8_t> block = block_of(c);
        std::vector<uint32_t> held(16, 0x12345678);
        decode_dxt_block(c.format, block.data(), held.data());
        EXPECT_EQ(held, expected) << "through the surface writer's block decoder";
    }
}

}  // namespace
