/*
 * Turns one compressed block into 16 A8R8G8B8 pixels. decode_dxt_block picks the layout by format:
 * DXT1 is a colour block alone, while the others hold 8 bytes of alpha followed by a colour block.
 * The colour step writes whole pixels and the alpha step then replaces their top byte, so that
 * order must stay.
 */
#include "platform/image/dxt_block.h"

#include "platform/image/byte_reader.h"

namespace {

uint32_t widen_565(uint32_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// (w0 x a + w1 x b + bias) / (w0 + w1) per channel: a bias of 1 over the
// thirds rounds to nearest, a bias of 0 over the halves truncates.
uint32_t blend(uint32_t a, uint32_t b, uint32_t w0, uint32_t w1, uint32_t bias)
{
    uint32_t out = 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        // With a = 10 and b = 11, weights 2 and 1 and bias 1 give 32 / 3 = 10; equal weights
        // without bias give 21 / 2 = 10.
        const uint32_t v = (((a >> shift) & 0xFF) * w0 + ((b >> shift) & 0xFF) * w1 + bias) / (w0 + w1);
        out |= v << shift;
    }
    return out;
}

void decode_colour(const uint8_t* block, bool dxt1, uint32_t pixels[16])
{
    uint32_t palette[4];
    dxt_colour_palette(load_u16le(block), load_u16le(block + 2), dxt1, palette);
    const uint32_t indices = load_u32le(block + 4);
    for (int i = 0; i < 16; ++i)
        pixels[i] = palette[(indices >> (2 * i)) & 3];
}

void decode_explicit_alpha(const uint8_t* block, uint32_t pixels[16])
{
    for (int i = 0; i < 16; ++i) {
        const uint32_t a = (block[i / 2] >> (4 * (i % 2))) & 15;
        // Multiplying by 17 repeats the four bits, so 15 becomes 255 and 8 becomes 136.
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (a * 17) << 24;
    }
}

void decode_interpolated_alpha(const uint8_t* block, uint32_t pixels[16])
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t palette[8] = {a0, a1};
    // The order of the end points selects the palette: 200, 60 gives six steps between them, the
    // first 1263 / 7 = 180; 60, 200 gives four, the first 442 / 5 = 88, plus fixed 0 and 255.
    // Equal values take the second form.
    if (a0 > a1) {
        for (uint32_t k = 1; k < 7; ++k)
            palette[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (uint32_t k = 1; k < 5; ++k)
            palette[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Three-bit indices cross byte borders (pixel 5 uses bits 15 to 17), so all 48 bits are
    // gathered first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | palette[(bits >> (3 * i)) & 7] << 24;
}

}  // namespace

void dxt_colour_palette(uint16_t c0, uint16_t c1, bool dxt1, uint32_t palette[4])
{
    const uint32_t a = widen_565(c0), b = widen_565(c1);
    palette[0] = a;
    palette[1] = b;
    if (c0 > c1 || !dxt1) {
        palette[2] = blend(a, b, 2, 1, 1);
        palette[3] = blend(a, b, 1, 2, 1);
    } else {
        palette[2] = blend(a, b, 1, 1, 0);
        palette[3] = 0;
    }
}

void decode_dxt_block(D3DFORMAT format, const uint8_t* block, uint32_t pixels[16])
{
    switch (format) {
    case D3DFMT_DXT1:
        decode_colour(block, true, pixels);
        return;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        decode_colour(block + 8, false, pixels);
        decode_explicit_alpha(block, pixels);
        return;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        decode_colour(block + 8, false, pixels);
        decode_interpolated_alpha(block, pixels);
        return;
    default:
        return;
    }
}
