// Windows bitmaps: BMP files (a 14-byte file header, then a DIB) and
// headerless DIBs. Info headers of the BITMAPCOREHEADER, BITMAPINFOHEADER,
// V2/V3 (52/56-byte), V4 and V5 sizes; 1, 4, 8, 16, 24 and 32 bits;
// BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS and BI_ALPHABITFIELDS.
#include <algorithm>

#include "platform/image/byte_reader.h"
#include "platform/image/image_codecs.h"

namespace {

constexpr size_t file_header_size = 14;
constexpr uint32_t bi_rgb = 0;
constexpr uint32_t bi_rle8 = 1;
constexpr uint32_t bi_rle4 = 2;
constexpr uint32_t bi_bitfields = 3;
constexpr uint32_t bi_alphabitfields = 6;

// Moves and an early end let run-length data pass over pixels, so it need
// not cover its image; plain runs give at most 128 pixels a byte. Past a
// floor, an image larger than this many pixels per byte of runs is refused
// rather than allocated on the header's word.
constexpr uint64_t rle_pixels_free = uint64_t(1) << 20;
constexpr uint64_t rle_pixels_per_byte = 1024;

bool known_header_size(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

struct bmp_layout {
    uint32_t width = 0;
    uint32_t height = 0;
    bool top_down = false;
    uint32_t bits = 0;
    uint32_t compression = bi_rgb;
    uint32_t masks[4] = {};  // red, green, blue, alpha; 16 and 32 bits only
    size_t palette_at = 0;
    uint32_t palette_entries = 0;
    uint32_t palette_entry_size = 4;
    size_t bits_at = 0;  // where the pixels start
    uint64_t stride = 0;
};

// Parses the info header at `at` and what follows it up to the pixels.
// bits_at is 0 for a DIB (the pixels follow the palette) or the file
// header's offset.
bool parse_layout(const uint8_t* data, size_t size, size_t at, uint32_t bits_offset, bmp_layout* layout)
{
    byte_reader r(data, size, at);
    const uint32_t header_size = r.u32();
    if (r.failed() || !known_header_size(header_size) || !r.has(header_size - 4))
        return false;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    uint32_t colours_used = 0;
    if (header_size == 12) {
        width = r.u16();
        height = r.u16();
        planes = r.u16();
        layout->bits = r.u16();
        layout->palette_entry_size = 3;
    } else {
        width = r.s32();
        height = r.s32();
        planes = r.u16();
        layout->bits = r.u16();
        layout->compression = r.u32();
        r.skip(12);  // image size, resolution
        colours_used = r.u32();
        r.skip(4);
        if (header_size >= 52) {
            layout->masks[0] = r.u32();
            layout->masks[1] = r.u32();
            layout->masks[2] = r.u32();
        }
        if (header_size >= 56)
            layout->masks[3] = r.u32();
    }
    if (r.failed() || planes != 1 || width <= 0 || height == 0)
        return false;
    layout->top_down = height < 0;
    if (height < 0)
        height = -height;
    if (!image_size_allowed(uint64_t(width), uint64_t(height)))
        return false;
    layout->width = static_cast<uint32_t>(width);
    layout->height = static_cast<uint32_t>(height);

    const uint32_t bits = layout->bits;
    switch (layout->compression) {
    case bi_rgb:
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        if (bits == 16) {
            layout->masks[0] = 0x7C00, layout->masks[1] = 0x03E0, layout->masks[2] = 0x001F;
        } else if (bits == 32) {
            layout->masks[0] = 0x00FF0000, layout->masks[1] = 0x0000FF00, layout->masks[2] = 0x000000FF;
        }
        layout->masks[3] = 0;
        break;
    case bi_rle8:
    case bi_rle4:
        // Compressed bitmaps are bottom-up only.
        if (bits != (layout->compression == bi_rle8 ? 8u : 4u) || layout->top_down)
            return false;
        break;
    case bi_bitfields:
    case bi_alphabitfields:
        if (bits != 16 && bits != 32)
            return false;
        if (header_size == 40) {
            // The masks follow a plain info header.
            const bool with_alpha = layout->compression == bi_alphabitfields;
            for (int i = 0; i < (with_alpha ? 4 : 3); ++i)
                layout->masks[i] = r.u32();
            if (r.failed())
                return false;
        }
        if (layout->compression == bi_bitfields && header_size < 56)
            layout->masks[3] = 0;
        break;
    default:
        return false;
    }
    if (bits == 16 || bits == 32) {
        pixel_masks masks;
        if ((layout->masks[0] | layout->masks[1] | layout->masks[2]) == 0 ||
            !make_pixel_masks(bits, layout->masks[0], layout->masks[1], layout->masks[2], layout->masks[3], &masks))
            return false;
    }

    // The palette: 2^bits entries unless fewer are named; wider pixels may
    // carry an optional one, which only moves the pixels of a DIB along.
    layout->palette_at = header_size == 40 ? r.position() : at + header_size;
    if (bits <= 8) {
        if (colours_used > (1u << bits))
            return false;
        layout->palette_entries = colours_used ? colours_used : (1u << bits);
    } else {
        layout->palette_entries = colours_used;
    }
    const uint64_t palette_end = layout->palette_at + uint64_t(layout->palette_entries) * layout->palette_entry_size;
    if (palette_end > size)
        return false;
    if (bits > 8)
        layout->palette_entries = 0;
    if (bits_offset == 0)
        layout->bits_at = static_cast<size_t>(palette_end);
    else if (bits_offset >= palette_end && bits_offset <= size)
        layout->bits_at = bits_offset;
    else
        return false;

    layout->stride = ((uint64_t(layout->width) * bits + 31) / 32) * 4;
    if (layout->compression == bi_rgb || layout->compression == bi_bitfields ||
        layout->compression == bi_alphabitfields) {
        if (layout->stride * layout->height > size - layout->bits_at)
            return false;
    } else {
        const uint64_t pixels = uint64_t(layout->width) * layout->height;
        if (pixels > rle_pixels_free && pixels > (size - layout->bits_at) * rle_pixels_per_byte)
            return false;
    }
    return true;
}

D3DFORMAT layout_format(const bmp_layout& layout)
{
    if (layout.bits <= 8)
        return D3DFMT_P8;
    if (layout.bits == 24)
        return D3DFMT_R8G8B8;
    return format_of_masks(layout.bits, layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]);
}

void read_palette(const uint8_t* data, const bmp_layout& layout, uint32_t palette[256])
{
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u;
    const uint8_t* p = data + layout.palette_at;
    for (uint32_t i = 0; i < layout.palette_entries && i < 256; ++i, p += layout.palette_entry_size)
        palette[i] = argb(0xFF, p[2], p[1], p[0]);
}

void decode_row(const uint8_t* src, const bmp_layout& layout, const uint32_t palette[256], const pixel_masks& masks,
                uint32_t* dst)
{
    const uint32_t width = layout.width;
    switch (layout.bits) {
    case 1:
        for (uint32_t x = 0; x < width; ++x)
            dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x)
            dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        break;
    case 8:
        for (uint32_t x = 0; x < width; ++x)
            dst[x] = palette[src[x]];
        break;
    case 24:
        for (uint32_t x = 0; x < width; ++x, src += 3)
            dst[x] = argb(0xFF, src[2], src[1], src[0]);
        break;
    default: {
        const uint32_t bytes = layout.bits / 8;
        for (uint32_t x = 0; x < width; ++x, src += bytes) {
            const uint32_t value = bytes == 2 ? load_u16le(src) : load_u32le(src);
            dst[x] = argb(channel_value(masks.alpha, value, 0xFF), channel_value(masks.red, value, 0),
                          channel_value(masks.green, value, 0), channel_value(masks.blue, value, 0));
        }
        break;
    }
    }
}

// RLE8 and RLE4: runs and literal stretches of palette indices, with
// escapes for end of line, end of bitmap and a move ahead. Pixels that are
// moved over stay opaque black. Anything reaching outside the image fails.
bool decode_rle(const uint8_t* data, size_t size, const bmp_layout& layout, const uint32_t palette[256],
                decoded_image* out)
{
    const bool four_bit = layout.compression == bi_rle4;
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    std::fill(out->pixels.begin(), out->pixels.end(), 0xFF000000u);
    byte_reader r(data, size, layout.bits_at);
    uint32_t x = 0;
    uint32_t y = 0;  // counted from the bottom row
    auto row = [&](uint32_t from_bottom) { return out->pixels.data() + size_t(height - 1 - from_bottom) * width; };
    for (;;) {
        if (!r.has(2))
            return y >= height;  // a missing end-of-bitmap after the last row is tolerated
        const uint32_t count = r.u8();
        const uint32_t value = r.u8();
        if (count > 0) {
            if (y >= height || count > width - x)
                return false;
            uint32_t* dst = row(y) + x;
            if (four_bit) {
                const uint32_t pair[2] = {palette[value >> 4], palette[value & 15]};
                for (uint32_t i = 0; i < count; ++i)
                    dst[i] = pair[i & 1];
            } else {
                for (uint32_t i = 0; i < count; ++i)
                    dst[i] = palette[value];
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            if (y >= height)
                return false;
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return true;
        case 2: {  // move right and up
            const uint32_t dx = r.u8();
            const uint32_t dy = r.u8();
            if (r.failed() || dx > width - x || dy > height - y || (dy == height - y && dx > 0))
                return false;
            x += dx;
            y += dy;
            break;
        }
        default: {  // literal indices, padded to a 16-bit boundary
            const uint32_t n = value;
            const uint32_t bytes = four_bit ? (n + 1) / 2 : n;
            const uint8_t* src = r.take(bytes + (bytes & 1));
            if (!src || y >= height || n > width - x)
                return false;
            uint32_t* dst = row(y) + x;
            for (uint32_t i = 0; i < n; ++i)
                dst[i] = palette[four_bit ? (src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15 : src[i]];
            x += n;
            break;
        }
        }
    }
}

bool read_bitmap(const uint8_t* data, size_t size, size_t at, uint32_t bits_offset, D3DXIMAGE_FILEFORMAT file_format,
                 D3DXIMAGE_INFO* info, decoded_image* out)
{
    bmp_layout layout;
    if (!parse_layout(data, size, at, bits_offset, &layout))
        return false;
    *info = texture_info(layout.width, layout.height, layout_format(layout), file_format);
    if (!out)
        return true;
    if (!allocate_pixels(out, layout.width, layout.height))
        return false;
    uint32_t palette[256];
    read_palette(data, layout, palette);
    if (layout.compression == bi_rle8 || layout.compression == bi_rle4)
        return decode_rle(data, size, layout, palette, out);

    pixel_masks masks;
    if (layout.bits == 16 || layout.bits == 32)
        make_pixel_masks(layout.bits, layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3], &masks);
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* src = data + layout.bits_at + size_t(layout.stride) * y;
        const uint32_t dst_row = layout.top_down ? y : layout.height - 1 - y;
        decode_row(src, layout, palette, masks, out->pixels.data() + size_t(dst_row) * layout.width);
    }
    return true;
}

}  // namespace

bool bmp_probe(const uint8_t* data, size_t size)
{
    return size >= file_header_size + 4 && data[0] == 'B' && data[1] == 'M' &&
           known_header_size(load_u32le(data + file_header_size));
}

bool bmp_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    if (size < file_header_size)
        return false;
    // An offset of zero is taken as "right after the palette".
    return read_bitmap(data, size, file_header_size, load_u32le(data + 10), D3DXIFF_BMP, info, out);
}

bool dib_probe(const uint8_t* data, size_t size)
{
    if (size < 4 || !known_header_size(load_u32le(data)))
        return false;
    bmp_layout layout;
    return parse_layout(data, size, 0, 0, &layout);
}

bool dib_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    return read_bitmap(data, size, 0, 0, D3DXIFF_DIB, info, out);
}
