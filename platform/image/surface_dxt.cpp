/*
 * Encodes 4x4 pixel blocks into DXT1 to DXT5 data. encode_dxt_block picks the path: DXT1 writes
 * one 8-byte colour block, the other formats write 8 bytes of alpha followed by the same kind of
 * colour block. Colour goes through stb_dxt with alpha forced to 255, while DXT1 blocks holding a
 * pixel of alpha below 128 take a separate path that reuses stb_dxt's end points and builds its
 * own indices. Nothing here premultiplies on the encoding path, so a caller writing DXT2 or DXT4
 * runs premultiply_alpha first.
 */
#include "platform/image/surface_dxt.h"

#include <cstring>
#include <utility>

#include "platform/image/dxt_block.h"

// stb_dxt v1.11 and later build its tables statically: there is no lazy
// initialisation, so encoding from several threads at once is safe.
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_dxt.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Two refinement passes: textures are encoded once, at load time.
constexpr int encode_mode = STB_DXT_HIGHQUAL;

struct rgb {
    int r, g, b;
};

rgb channels(uint32_t argb)
{
    return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
}

uint16_t read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void write16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// stb_dxt wants R, G, B, A bytes; alpha constant, as it compares whole
// pixels to find single-colour blocks.
struct stb_block {
    alignas(4) uint8_t rgba[64];
};

stb_block opaque_rgba(const uint32_t pixels[16])
{
    stb_block out;
    for (int i = 0; i < 16; ++i) {
        out.rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
        out.rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
        out.rgba[i * 4 + 2] = uint8_t(pixels[i]);
        // Real alpha is dropped here; the DXT2 to DXT5 paths encode it separately, and DXT1 deals
        // with it before this call.
        out.rgba[i * 4 + 3] = 255;
    }
    return out;
}

void encode_colour(const uint32_t pixels[16], uint8_t* block)
{
    stb_block rgba = opaque_rgba(pixels);
    // The 0 asks for no alpha block, so exactly 8 bytes are written at block.
    stb_compress_dxt_block(block, rgba.rgba, 0, encode_mode);
}

int distance(const rgb& a, const rgb& b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    // Squared distance is enough, as the results are only compared with each other.
    return dr * dr + dg * dg + db * db;
}

// stb_dxt has no punch-through mode: take its end points for the opaque
// pixels, order them for three-colour mode and pick indices again.
void encode_dxt1_with_transparency(const uint32_t pixels[16], uint8_t* block)
{
    int first_opaque = -1;
    for (int i = 0; i < 16 && first_opaque < 0; ++i) {
        if ((pixels[i] >> 24) >= 128) first_opaque = i;
    }
    if (first_opaque < 0) {
        // With no opaque pixel both end points are 0 and every index is 3. Equal end points select
        // three-colour mode, where index 3 is transparent black.
        std::memset(block, 0, 4);
        std::memset(block + 4, 0xFF, 4);
        return;
    }
    uint32_t opaque[16];
    bool single_colour = true;
    for (int i = 0; i < 16; ++i) {
        // Transparent pixels borrow the first opaque colour, so their hidden colour can't pull the
        // end points away from the visible ones.
        opaque[i] = (pixels[i] >> 24) >= 128 ? pixels[i] : pixels[first_opaque];
        single_colour = single_colour && (opaque[i] & 0xFFFFFF) == (opaque[0] & 0xFFFFFF);
    }
    uint16_t c0 = 0, c1 = 0;
    if (single_colour) {
        // stb_dxt's end points for one colour aim at a four-colour mix.
        const uint32_t p = opaque[0];
        // Each channel is rounded to its 5 or 6 bits: red 128 gives (128 * 31 + 127) / 255 = 16.
        // Both end points are equal, which also counts as three-colour mode.
        c0 = c1 = uint16_t(((p >> 16 & 0xFF) * 31 + 127) / 255 << 11 | ((p >> 8 & 0xFF) * 63 + 127) / 255 << 5 |
                           ((p & 0xFF) * 31 + 127) / 255);
    } else {
        uint8_t four_colour[8];
        encode_colour(opaque, four_colour);
        c0 = read16(four_colour);
        c1 = read16(four_colour + 2);
    }
    // c0 <= c1 is what tells a DXT1 decoder to use three-colour mode. Swapping needs no index
    // fix-up, because the indices are chosen afterwards.
    if (c0 > c1) std::swap(c0, c1);
    // Indices are picked against the colours the block decodes to.
    uint32_t decoded[4];
    dxt_colour_palette(c0, c1, true, decoded);
    const rgb palette[3] = {channels(decoded[0]), channels(decoded[1]), channels(decoded[2])};
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if ((pixels[i] >> 24) >= 128) {
            const rgb p = channels(pixels[i]);
            index = 0;
            for (uint32_t k = 1; k < 3; ++k) {
                // The strict comparison keeps the lower index on a tie, so a block with equal end
                // points uses index 0 for its opaque pixels.
                if (distance(p, palette[k]) < distance(p, palette[index])) index = k;
            }
        }
        indices |= index << (i * 2);
    }
    write16(block, c0);
    write16(block + 2, c1);
    // Pixel 0 sits in the lowest two bits of the first index byte, pixel 15 in the highest two of
    // the last.
    for (int i = 0; i < 4; ++i) block[4 + i] = uint8_t(indices >> (i * 8));
}

void encode_explicit_alpha(const uint32_t pixels[16], uint8_t* block)
{
    for (int i = 0; i < 8; ++i) {
        // Four bits a pixel, the even pixel in the low nibble: alpha 128 becomes (128 * 15 + 127)
        // / 255 = 8.
        const uint32_t lo = ((pixels[i * 2] >> 24) * 15 + 127) / 255;
        const uint32_t hi = ((pixels[i * 2 + 1] >> 24) * 15 + 127) / 255;
        block[i] = uint8_t(lo | hi << 4);
    }
}

void encode_interpolated_alpha(const uint32_t pixels[16], uint8_t* block)
{
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = uint8_t(pixels[i] >> 24);
    stb_compress_bc4_block(block, alpha);
}

}  // namespace

bool is_dxt_format(D3DFORMAT format)
{
    return dxt_block_bytes(format) != 0;
}

uint32_t dxt_block_bytes(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

bool dxt_stores_premultiplied(D3DFORMAT format)
{
    return format == D3DFMT_DXT2 || format == D3DFMT_DXT4;
}

uint32_t premultiply_alpha(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    // Channel 200 at alpha 128 gives (25600 + 127) / 255 = 100. A result never exceeds alpha,
    // since even channel 255 yields exactly a.
    const uint32_t r = ((argb >> 16 & 0xFF) * a + 127) / 255;
    const uint32_t g = ((argb >> 8 & 0xFF) * a + 127) / 255;
    const uint32_t b = ((argb & 0xFF) * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

void encode_dxt_block(D3DFORMAT format, const uint32_t pixels[16], uint8_t* block)
{
    switch (format) {
    case D3DFMT_DXT1:
        for (int i = 0; i < 16; ++i) {
            // One pixel below the threshold is enough to move the whole block to three-colour
            // mode, which costs it one of the four colours.
            if ((pixels[i] >> 24) < 128) {
                encode_dxt1_with_transparency(pixels, block);
                return;
            }
        }
        encode_colour(pixels, block);
        return;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        encode_explicit_alpha(pixels, block);
        encode_colour(pixels, block + 8);
        return;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        encode_interpolated_alpha(pixels, block);
        encode_colour(pixels, block + 8);
        return;
    default:
        // Other formats leave block untouched, and the caller gets no error.
        return;
    }
}
