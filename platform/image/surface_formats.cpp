/*
 * Converts A8R8G8B8 pixels to the memory layout of each supported surface format and writes a
 * decoded image into a locked surface. write_image_to_surface validates its input, clips both
 * rectangles, chooses a resampling kind and hands an image_resampler to one of two writers.
 * write_pixels converts one row at a time through a function pointer picked by format;
 * write_blocks gathers up to four rows, then encodes the DXT blocks they cross. Both pull scaled
 * rows from the resampler by output row number, so no complete scaled image is built.
 */
#include "platform/image/surface_formats.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/image/dxt_block.h"
#include "platform/image/surface_dxt.h"
#include "platform/image/surface_resampling.h"

namespace {

// Nearest of the `max + 1` levels: (v * max + 127) / 255.
template <uint32_t max>
constexpr uint32_t to_bits(uint32_t v)
{
    // Adding 127 before dividing rounds to the nearest level, and 0 and 255 map exactly to 0 and
    // max. For max = 31, 128 gives 4095 / 255 = 16.
    return (v * max + 127) / 255;
}

constexpr uint32_t alpha_of(uint32_t p)
{
    return p >> 24;
}
constexpr uint32_t red_of(uint32_t p)
{
    return p >> 16 & 0xFF;
}
constexpr uint32_t green_of(uint32_t p)
{
    return p >> 8 & 0xFF;
}
constexpr uint32_t blue_of(uint32_t p)
{
    return p & 0xFF;
}

// Rec. 601 weights, rounded.
constexpr uint32_t luminance_of(uint32_t p)
{
    // The weights add up to 1000, so white stays 255 and the result fits in a byte; pure green
    // gives 150185 / 1000 = 150.
    return (299 * red_of(p) + 587 * green_of(p) + 114 * blue_of(p) + 500) / 1000;
}

constexpr uint32_t r3g3b2_of(uint32_t p)
{
    // Red takes bits 7 to 5, green 4 to 2 and blue the lowest two, so pure red becomes 0xE0.
    return to_bits<7>(red_of(p)) << 5 | to_bits<7>(green_of(p)) << 2 | to_bits<3>(blue_of(p));
}

constexpr uint32_t r5g5b5_of(uint32_t p)
{
    // Leaves bit 15 clear, for the caller to fill with alpha or the unused bit.
    return to_bits<31>(red_of(p)) << 10 | to_bits<31>(green_of(p)) << 5 | to_bits<31>(blue_of(p));
}

constexpr uint32_t r4g4b4_of(uint32_t p)
{
    return to_bits<15>(red_of(p)) << 8 | to_bits<15>(green_of(p)) << 4 | to_bits<15>(blue_of(p));
}

inline void store8(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v);
}
inline void store16(uint8_t* out, uint32_t v)
{
    // Writing byte by byte fixes the order as little-endian and puts no alignment demand on out,
    // which may be any address in a locked surface.
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}
inline void store32(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

// One converter a format: its size and how one pixel is stored. Unused bits
// (the X of X8R8G8B8 and the like) are written as ones.
struct a8r8g8b8 {
    static constexpr uint32_t bytes = 4;
    static void store(uint32_t p, uint8_t* out) { store32(out, p); }
};
struct x8r8g8b8 {
    static constexpr uint32_t bytes = 4;
    static void store(uint32_t p, uint8_t* out) { store32(out, p | 0xFF000000u); }
};
struct r8g8b8 {
    static constexpr uint32_t bytes = 3;
    static void store(uint32_t p, uint8_t* out)
    {
        // Three separate bytes, blue first, so the pixel after it starts right behind without
        // padding.
        out[0] = uint8_t(blue_of(p));
        out[1] = uint8_t(green_of(p));
        out[2] = uint8_t(red_of(p));
    }
};
struct r5g6b5 {
    static constexpr uint32_t bytes = 2;
    static void store(uint32_t p, uint8_t* out)
    {
        store16(out, to_bits<31>(red_of(p)) << 11 | to_bits<63>(green_of(p)) << 5 | to_bits<31>(blue_of(p)));
    }
};
struct x1r5g5b5 {
    static constexpr uint32_t bytes = 2;
    static void store(uint32_t p, uint8_t* out) { store16(out, 0x8000u | r5g5b5_of(p)); }
};
struct a1r5g5b5 {
    static constexpr uint32_t bytes = 2;
    // One bit of alpha: 127 becomes transparent and 128 opaque, the same threshold DXT1 encoding
    // uses.
    static void store(uint32_t p, uint8_t* out) { store16(out, (alpha_of(p) >= 128 ? 0x8000u : 0) | r5g5b5_of(p)); }
};
struct a4r4g4b4 {
    static constexpr uint32_t bytes = 2;
    static void store(uint32_t p, uint8_t* out) { store16(out, to_bits<15>(alpha_of(p)) << 12 | r4g4b4_of(p)); }
};
struct x4r4g4b4 {
    static constexpr uint32_t bytes = 2;
    static void store(uint32_t p, uint8_t* out) { store16(out, 0xF000u | r4g4b4_of(p)); }
};
struct r3g3b2 {
    static constexpr uint32_t bytes = 1;
    static void store(uint32_t p, uint8_t* out) { store8(out, r3g3b2_of(p)); }
};
struct a8r3g3b2 {
    static constexpr uint32_t bytes = 2;
    static void store(uint32_t p, uint8_t* out) { store16(out, alpha_of(p) << 8 | r3g3b2_of(p)); }
};
struct a8 {
    static constexpr uint32_t bytes = 1;
    static void store(uint32_t p, uint8_t* out) { store8(out, alpha_of(p)); }
};
struct l8 {
    static constexpr uint32_t bytes = 1;
    static void store(uint32_t p, uint8_t* out) { store8(out, luminance_of(p)); }
};
struct a8l8 {
    static constexpr uint32_t bytes = 2;
    static void store(uint32_t p, uint8_t* out) { store16(out, alpha_of(p) << 8 | luminance_of(p)); }
};
struct a2b10g10r10 {
    static constexpr uint32_t bytes = 4;
    static void store(uint32_t p, uint8_t* out)
    {
        // Red ends up in the lowest ten bits here, the reverse of a2r10g10b10. Alpha has four
        // levels: 128 gives (384 + 127) / 255 = 2.
        store32(out, to_bits<3>(alpha_of(p)) << 30 | to_bits<1023>(blue_of(p)) << 20 |
                         to_bits<1023>(green_of(p)) << 10 | to_bits<1023>(red_of(p)));
    }
};
struct a2r10g10b10 {
    static constexpr uint32_t bytes = 4;
    static void store(uint32_t p, uint8_t* out)
    {
        store32(out, to_bits<3>(alpha_of(p)) << 30 | to_bits<1023>(red_of(p)) << 20 |
                         to_bits<1023>(green_of(p)) << 10 | to_bits<1023>(blue_of(p)));
    }
};
struct a8b8g8r8 {
    static constexpr uint32_t bytes = 4;
    static void store(uint32_t p, uint8_t* out)
    {
        store32(out, alpha_of(p) << 24 | blue_of(p) << 16 | green_of(p) << 8 | red_of(p));
    }
};
struct x8b8g8r8 {
    static constexpr uint32_t bytes = 4;
    static void store(uint32_t p, uint8_t* out)
    {
        store32(out, 0xFF000000u | blue_of(p) << 16 | green_of(p) << 8 | red_of(p));
    }
};
struct a16b16g16r16 {
    static constexpr uint32_t bytes = 8;
    static void store(uint32_t p, uint8_t* out)
    {
        // Multiplying by 257 repeats the byte in both halves, so 128 becomes 0x8080 and 255
        // becomes 65535, the full range. Red comes first in memory.
        store16(out, red_of(p) * 257);
        store16(out + 2, green_of(p) * 257);
        store16(out + 4, blue_of(p) * 257);
        store16(out + 6, alpha_of(p) * 257);
    }
};

template <typename Format>
void write_row(const uint32_t* argb, uint32_t count, uint8_t* out)
{
    // The store function is fixed at compile time, so the indirect call through pixel_row_writer
    // is paid once a row, not once a pixel.
    for (uint32_t i = 0; i < count; ++i) Format::store(argb[i], out + size_t(i) * Format::bytes);
}

struct pixel_format {
    // Null exactly when bytes is 0, which is how an unsupported format is reported.
    pixel_row_writer writer;
    uint32_t bytes;
};

template <typename Format>
constexpr pixel_format entry()
{
    return {&write_row<Format>, Format::bytes};
}

pixel_format find_pixel_format(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return entry<a8r8g8b8>();
    case D3DFMT_X8R8G8B8:
        return entry<x8r8g8b8>();
    case D3DFMT_R8G8B8:
        return entry<r8g8b8>();
    case D3DFMT_R5G6B5:
        return entry<r5g6b5>();
    case D3DFMT_X1R5G5B5:
        return entry<x1r5g5b5>();
    case D3DFMT_A1R5G5B5:
        return entry<a1r5g5b5>();
    case D3DFMT_A4R4G4B4:
        return entry<a4r4g4b4>();
    case D3DFMT_X4R4G4B4:
        return entry<x4r4g4b4>();
    case D3DFMT_R3G3B2:
        return entry<r3g3b2>();
    case D3DFMT_A8R3G3B2:
        return entry<a8r3g3b2>();
    case D3DFMT_A8:
        return entry<a8>();
    case D3DFMT_L8:
        return entry<l8>();
    case D3DFMT_A8L8:
        return entry<a8l8>();
    case D3DFMT_A2B10G10R10:
        return entry<a2b10g10r10>();
    case D3DFMT_A8B8G8R8:
        return entry<a8b8g8r8>();
    case D3DFMT_X8B8G8R8:
        return entry<x8b8g8r8>();
    case D3DFMT_A2R10G10B10:
        return entry<a2r10g10b10>();
    case D3DFMT_A16B16G16R16:
        return entry<a16b16g16r16>();
    default:
        // DXT formats end up here too, as they have no size per pixel; callers have to test for
        // them separately.
        return {nullptr, 0};
    }
}

// Clips r (null: everything) to width x height; false when nothing is left.
bool clip_rect(const RECT* r, uint32_t width, uint32_t height, RECT* out)
{
    // 64-bit values hold both the signed LONG edges and the unsigned sizes, so a negative edge
    // compares correctly. {-5, 0, 10, 10} on an 8x8 area becomes {0, 0, 8, 8}.
    int64_t left = 0, top = 0, right = width, bottom = height;
    if (r) {
        left = std::max<int64_t>(r->left, 0);
        top = std::max<int64_t>(r->top, 0);
        right = std::min<int64_t>(r->right, width);
        bottom = std::min<int64_t>(r->bottom, height);
    }
    // Catches empty and inverted rectangles, ones wholly outside, and a zero width or height. On
    // false, out is not written.
    if (left >= right || top >= bottom) return false;
    *out = {LONG(left), LONG(top), LONG(right), LONG(bottom)};
    return true;
}

uint8_t* surface_row(const locked_surface& surface, uint32_t row)
{
    // A row here means a row of pixels for plain formats but a row of 4x4 blocks for DXT, because
    // pitch is the distance between block rows there.
    return static_cast<uint8_t*>(surface.bits) + ptrdiff_t(row) * surface.pitch;
}

void write_pixels(const locked_surface& surface, pixel_format format, uint32_t x, uint32_t y, uint32_t width,
                  uint32_t height, image_resampler& source)
{
    // One row of scratch, reused for each output row and allocated before anything is stored in
    // the surface.
    std::vector<uint32_t> row(width);
    for (uint32_t i = 0; i < height; ++i) {
        source.row(i, row.data());
        // x and y are surface coordinates, while the resampler counts its rows from 0 at the
        // rectangle's top.
        format.writer(row.data(), width, surface_row(surface, y + i) + size_t(x) * format.bytes);
    }
}

// Whole 4x4 blocks cover the rectangle. In a block the rectangle covers only
// partly, the other pixels keep what the block held (decoded and encoded
// again); pixels past the surface's edge, in a surface whose sides are not
// multiples of 4, repeat the edge so they cost the encoder nothing.
void write_blocks(const locked_surface& surface, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                  image_resampler& source)
{
    const D3DFORMAT format = surface.format;
    const uint32_t block_bytes = dxt_block_bytes(format);
    const bool premultiply = dxt_stores_premultiplied(format);
    const uint32_t x_end = x + width, y_end = y + height;
    // Rounded up, so a block the rectangle only touches is included: x_end = 7 gives (7 + 3) / 4 =
    // 2 columns, blocks 0 and 1.
    const uint32_t block_columns_end = uint32_t((uint64_t(x_end) + 3) / 4);
    const uint32_t block_rows_end = uint32_t((uint64_t(y_end) + 3) / 4);
    // Slot n holds the row at top + n, not the nth row fetched. With y = 2 the first pass fills
    // slots 2 and 3 only; slots outside the rectangle may hold old data and must not be read.
    std::vector<uint32_t> rows(size_t(width) * 4);
    for (uint32_t by = y / 4; by < block_rows_end; ++by) {
        const uint32_t top = by * 4;
        for (uint32_t row = std::max(y, top); row < std::min(y_end, top + 4); ++row) {
            uint32_t* out = rows.data() + size_t(row - top) * width;
            source.row(row - y, out);
            // Done after scaling, so the filter works on straight colours. Pixels kept from an
            // existing block don't pass through here, which stops them from being multiplied a
            // second time.
            if (premultiply) std::transform(out, out + width, out, premultiply_alpha);
        }
        uint8_t* block_row = surface_row(surface, by);
        for (uint32_t bx = x / 4; bx < block_columns_end; ++bx) {
            const uint32_t left = bx * 4;
            uint8_t* block = block_row + size_t(bx) * block_bytes;
            uint32_t pixels[16];
            // Wholly covered blocks are encoded without looking at what the surface held.
            if (left >= x && left + 4 <= x_end && top >= y && top + 4 <= y_end) {
                for (uint32_t py = 0; py < 4; ++py) {
                    std::copy_n(rows.data() + size_t(py) * width + (left - x), 4, pixels + py * 4);
                }
                encode_dxt_block(format, pixels, block);
                continue;
            }
            uint32_t held[16];
            // The old block is decoded at most once, and only if some pixel needs it. A block at
            // the surface's edge whose real pixels are all covered never does.
            bool decoded = false;
            for (uint32_t py = 0; py < 4; ++py) {
                // Past the edge the last real row or column is used again: in a surface 6 wide,
                // columns 6 and 7 of the second block read column 5.
                const uint32_t sy = std::min(top + py, surface.height - 1);
                for (uint32_t px = 0; px < 4; ++px) {
                    const uint32_t sx = std::min(left + px, surface.width - 1);
                    uint32_t& pixel = pixels[py * 4 + px];
                    // Tested with the clamped position, so a pixel past the edge takes the new
                    // value if the edge pixel it repeats is being written.
                    if (sx >= x && sx < x_end && sy >= y && sy < y_end) {
                        pixel = rows[size_t(sy - top) * width + (sx - x)];
                        continue;
                    }
                    if (!decoded) {
                        // Has to happen before encode_dxt_block below overwrites the same bytes.
                        decode_dxt_block(format, block, held);
                        decoded = true;
                    }
                    // The offsets stay within 0 to 3: each visited block overlaps the clipped
                    // rectangle, so clamping can't move sx before left or sy before top.
                    pixel = held[(sy - top) * 4 + (sx - left)];
                }
            }
            encode_dxt_block(format, pixels, block);
        }
    }
}

bool pitch_fits(const locked_surface& surface)
{
    uint64_t row_bytes = 0;
    if (is_dxt_format(surface.format)) {
        // Counts whole blocks: a DXT1 surface 6 wide needs 2 * 8 = 16 bytes a row.
        row_bytes = (uint64_t(surface.width) + 3) / 4 * dxt_block_bytes(surface.format);
    } else {
        row_bytes = uint64_t(surface.width) * pixel_format_bytes(surface.format);
    }
    // The sign is tested first, because a negative pitch cast to unsigned would look huge and
    // pass.
    return surface.pitch > 0 && uint64_t(surface.pitch) >= row_bytes;
}

}  // namespace

pixel_row_writer find_pixel_row_writer(D3DFORMAT format)
{
    return find_pixel_format(format).writer;
}

uint32_t pixel_format_bytes(D3DFORMAT format)
{
    return find_pixel_format(format).bytes;
}

bool is_loadable_surface_format(D3DFORMAT format)
{
    return is_dxt_format(format) || find_pixel_row_writer(format) != nullptr;
}

HRESULT write_image_to_surface(const locked_surface& surface, const RECT* dest_rect, const decoded_image& image,
                               const RECT* src_rect, DWORD filter, D3DCOLOR color_key)
{
    // The format test precedes pitch_fits, which would compute a row size of 0 for an unsupported
    // format and accept any positive pitch.
    if (!surface.bits || !is_loadable_surface_format(surface.format) || !pitch_fits(surface)) {
        return D3DERR_INVALIDCALL;
    }
    // The view built below indexes pixels by width and height, so the buffer must hold exactly
    // that many.
    if (image.pixels.size() != size_t(image.width) * image.height) return D3DERR_INVALIDCALL;
    RECT src, dest;
    // The two rectangles are clipped independently and the scale follows from what is left of
    // each, so cutting one doesn't trim the other to match.
    if (!clip_rect(src_rect, image.width, image.height, &src) ||
        !clip_rect(dest_rect, surface.width, surface.height, &dest)) {
        return D3DERR_INVALIDCALL;
    }
    // Only the low byte chooses the filter; dithering, sRGB and mirroring
    // flags are accepted and ignored.
    const uint32_t kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
    // A low byte of 0 names no filter and is rejected as well.
    if (kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;

    const uint32_t src_width = uint32_t(src.right - src.left), src_height = uint32_t(src.bottom - src.top);
    uint32_t width = uint32_t(dest.right - dest.left), height = uint32_t(dest.bottom - dest.top);
    // Stays in force for the linear, triangle and box filters, which all share one implementation.
    resample_kind resample = resample_kind::smooth;
    if (kind == D3DX_FILTER_NONE) {
        // Without scaling only the common size is written, which also meets the resampler's rule
        // that a copy may not be larger than its source. A 64x64 source and a 100x32 target write
        // 64x32; the rest of the target is left alone.
        width = std::min(width, src_width);
        height = std::min(height, src_height);
        resample = resample_kind::copy;
    } else if (kind == D3DX_FILTER_POINT) {
        resample = resample_kind::point;
    }
    try {
        // Points at the rectangle's first pixel but keeps the full image width as stride. The view
        // owns nothing, and image outlives it.
        const pixel_view view{image.pixels.data() + size_t(src.top) * image.width + size_t(src.left), image.width,
                              src_width, src_height};
        image_resampler source(view, width, height, resample, color_key);
        if (is_dxt_format(surface.format)) {
            write_blocks(surface, uint32_t(dest.left), uint32_t(dest.top), width, height, source);
        } else {
            write_pixels(surface, find_pixel_format(surface.format), uint32_t(dest.left), uint32_t(dest.top), width,
                         height, source);
        }
    } catch (const std::bad_alloc&) {
        // The resampler's tables and the writers' row buffers are allocated before the first
        // store, so running out of memory there leaves the surface unchanged.
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
