// PNG through libpng: every colour type and bit depth, tRNS, Adam7
// interlacing, 16-bit samples scaled to 8. libpng's transforms produce the
// A8R8G8B8 words directly. The chunks are walked here first, bounded by the
// file, for the info (IHDR, tRNS before the first IDAT) and to refuse an
// image whose compressed data is too small to hold it before libpng sees it.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "platform/image/byte_reader.h"
#include "platform/image/image_codecs.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "B, G, R, A bytes are A8R8G8B8 words only on little-endian machines"
#endif

namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate expands at most 1032 to 1.
constexpr uint64_t max_inflate_ratio = 1032;

struct png_scan {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bit_depth = 0;
    uint32_t colour_type = 0;
    bool transparency = false;
    uint64_t idat_bytes = 0;
};

bool chunk_is(const uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

bool valid_depth(uint32_t colour_type, uint32_t depth)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PNG_COLOR_TYPE_PALETTE: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: return depth == 8 || depth == 16;
    default: return false;
    }
}

// Reads IHDR and walks the chunks after it: up to the first IDAT for the
// info alone, to IEND (or the end of the file) when decoding.
bool scan_chunks(const uint8_t* data, size_t size, bool whole_file, png_scan* scan)
{
    if (size < 8 + 8 + 13 + 4 || std::memcmp(data, signature, 8) != 0)
        return false;
    const uint8_t* ihdr = data + 8;
    if (load_u32be(ihdr) != 13 || !chunk_is(ihdr + 4, "IHDR"))
        return false;
    scan->width = load_u32be(ihdr + 8);
    scan->height = load_u32be(ihdr + 12);
    scan->bit_depth = ihdr[16];
    scan->colour_type = ihdr[17];
    if (!valid_depth(scan->colour_type, scan->bit_depth) || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1)
        return false;
    if (!image_size_allowed(scan->width, scan->height))
        return false;

    byte_reader r(data, size, 8 + 8 + 13 + 4);
    bool seen_idat = false;
    while (r.has(8)) {
        const uint8_t* head = r.take(8);
        const uint32_t length = load_u32be(head);
        const uint8_t* type = head + 4;
        if (length > 0x7FFFFFFFu)
            return false;
        if (chunk_is(type, "IDAT")) {
            if (!whole_file)
                return true;
            seen_idat = true;
            scan->idat_bytes += std::min<uint64_t>(length, r.remaining());  // what is there, not what is claimed
        } else if (chunk_is(type, "IEND")) {
            break;
        } else if (chunk_is(type, "tRNS") && !seen_idat) {
            scan->transparency = true;
        }
        if (!r.skip(uint64_t(length) + 4))
            return whole_file && seen_idat;  // cut short: libpng says what is missing
    }
    return seen_idat;
}

D3DFORMAT scan_format(const png_scan& scan)
{
    const bool alpha = scan.transparency || (scan.colour_type & PNG_COLOR_MASK_ALPHA);
    if (alpha)
        return scan.bit_depth == 16 ? D3DFMT_A16B16G16R16 : D3DFMT_A8R8G8B8;
    switch (scan.colour_type) {
    case PNG_COLOR_TYPE_GRAY: return D3DFMT_L8;
    case PNG_COLOR_TYPE_PALETTE: return D3DFMT_P8;
    default: return D3DFMT_R8G8B8;
    }
}

// The filtered image, one byte per row for the filter type: the least the
// compressed data must expand to.
uint64_t raw_bytes(const png_scan& scan)
{
    const uint32_t channels = scan.colour_type == PNG_COLOR_TYPE_RGB         ? 3
                              : scan.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                              : scan.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                              : 1;
    const uint64_t row = (uint64_t(scan.width) * channels * scan.bit_depth + 7) / 8;
    return (row + 1) * scan.height;
}

struct png_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void read_bytes(png_structp png, png_bytep dest, png_size_t count)
{
    png_source* source = static_cast<png_source*>(png_get_io_ptr(png));
    if (count > source->size - source->pos)
        png_error(png, "file cut short");
    std::memcpy(dest, source->data + source->pos, count);
    source->pos += count;
}

void on_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// RGB bytes at the start of a row of words become B, G, R, 0xFF words,
// from the last pixel backwards so that nothing is overwritten unread.
void widen_rgb_row(uint8_t* row, uint32_t width)
{
    for (uint32_t x = width; x-- > 0;) {
        const uint8_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
        row[4 * x] = b;
        row[4 * x + 1] = g;
        row[4 * x + 2] = r;
        row[4 * x + 3] = 0xFF;
    }
}

void swap_red_blue_row(uint8_t* row, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t r = row[4 * x];
        row[4 * x] = row[4 * x + 2];
        row[4 * x + 2] = r;
    }
}

// The libpng part; no C++ object lives in this frame, so a jump out of
// libpng skips no destructor.
bool decode_with_libpng(const uint8_t* data, size_t size, decoded_image* out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_source source{data, size, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, read_bytes);
    png_set_user_limits(png, max_image_side, max_image_side);
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bit_depth == 16)
        png_set_scale_16(png);
    if (!(colour_type & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    // Interlaced rows are revisited by every pass, so libpng itself turns
    // them into words; other rows are read as RGB(A) into the start of their
    // own row and widened in place, which is cheaper than libpng's filler.
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    if (interlaced) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_size_t channels = interlaced ? 4 : png_get_channels(png, info);
    if ((channels != 3 && channels != 4) || png_get_rowbytes(png, info) != png_size_t(width) * channels ||
        !allocate_pixels(out, width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(out->pixels.data() + size_t(y) * width), nullptr);
    png_read_end(png, nullptr);
    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = reinterpret_cast<uint8_t*>(out->pixels.data() + size_t(y) * width);
            if (channels == 3)
                widen_rgb_row(row, width);
            else
                swap_red_blue_row(row, width);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool png_probe(const uint8_t* data, size_t size)
{
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

bool png_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    png_scan scan;
    if (!scan_chunks(data, size, out != nullptr, &scan))
        return false;
    *info = texture_info(scan.width, scan.height, scan_format(scan), D3DXIFF_PNG);
    if (!out)
        return true;
    if (scan.idat_bytes * max_inflate_ratio < raw_bytes(scan))
        return false;
    if (!decode_with_libpng(data, size, out))
        return false;
    return out->width == scan.width && out->height == scan.height;
}
