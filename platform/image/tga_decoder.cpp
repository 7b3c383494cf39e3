// Truevision TGA: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// images, uncompressed or run-length encoded. TGA has no magic, so the probe
// accepts only a header whose every field is one this reader handles and
// whose data could fit in the file.
#include <algorithm>

#include "platform/image/byte_reader.h"
#include "platform/image/image_codecs.h"

namespace {

constexpr size_t header_size = 18;

// The values equal the low three bits of the header's image type; adding 8 marks the run-length
// encoded variant.
enum tga_kind { mapped = 1, true_colour = 2, grey = 3 };

// Filled by parse_header and meaningful only when that returns true, as a rejected header may
// leave it half written. map_at and data_at are byte offsets from the start of the file.
struct tga_header {
    tga_kind kind = mapped;
    bool rle = false;
    uint32_t map_first = 0;
    uint32_t map_length = 0;
    uint32_t map_bits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixel_bits = 0;
    uint32_t alpha_bits = 0;
    bool right_to_left = false;
    bool top_to_bottom = false;
    size_t map_at = 0;
    size_t data_at = 0;
};

uint32_t bytes_of(uint32_t bits)
{
    // Rounds up, so 15-bit pixels take two bytes like 16-bit ones.
    return (bits + 7) / 8;
}

// Alpha bits a pixel (or map entry) of this depth may declare.
bool alpha_bits_fit(uint32_t bits, uint32_t alpha_bits)
{
    if (alpha_bits == 0)
        return true;
    // Depths of 15 and 24 bits therefore may declare no alpha at all.
    return (bits == 32 && alpha_bits == 8) || (bits == 16 && alpha_bits == 1);
}

// Reads the fields in file order and stops at the first one that doesn't fit. On success the
// colour map lies wholly inside the file, so tga_read can index it without further checks.
bool parse_header(const uint8_t* data, size_t size, tga_header* h)
{
    if (size < header_size)
        return false;
    byte_reader r(data, size);
    const uint32_t id_length = r.u8();
    const uint32_t map_type = r.u8();
    const uint32_t image_type = r.u8();
    h->map_first = r.u16();
    h->map_length = r.u16();
    h->map_bits = r.u8();
    r.skip(4);  // origin
    h->width = r.u16();
    h->height = r.u16();
    h->pixel_bits = r.u8();
    const uint32_t descriptor = r.u8();

    const uint32_t base = image_type & 7;
    // Any bit besides the low three and the 8 makes the two sides differ: 9 passes as base 1 with
    // run lengths, 17 fails.
    if ((image_type & ~8u) != base || base < 1 || base > 3)
        return false;
    h->kind = static_cast<tga_kind>(base);
    h->rle = (image_type & 8) != 0;
    // A mapped image needs a map. The other kinds may carry one too; it is checked and stepped
    // over, but its colours aren't used.
    if (map_type > 1 || (h->kind == mapped && map_type != 1))
        return false;
    if (map_type == 1) {
        if (h->map_length == 0 || (h->map_bits != 15 && h->map_bits != 16 && h->map_bits != 24 && h->map_bits != 32))
            return false;
    } else if (h->map_first != 0 || h->map_length != 0) {
        return false;
    }
    switch (h->kind) {
    case mapped:
    case grey:
        // Indices are thus single bytes and can't run past the 256-entry palette.
        if (h->pixel_bits != 8)
            return false;
        break;
    case true_colour:
        if (h->pixel_bits != 15 && h->pixel_bits != 16 && h->pixel_bits != 24 && h->pixel_bits != 32)
            return false;
        break;
    }
    if ((descriptor & 0xC0) != 0)  // interleaved rows: never written in practice
        return false;
    // The low four bits count alpha bits; the two flags above them give the direction of pixels in
    // a row and of rows in the image.
    h->alpha_bits = descriptor & 15;
    h->right_to_left = (descriptor & 0x10) != 0;
    h->top_to_bottom = (descriptor & 0x20) != 0;
    // In a mapped image the pixels are indices, so alpha can only be in the map's entries.
    const uint32_t alpha_holder = h->kind == mapped ? h->map_bits : h->pixel_bits;
    if (h->kind == grey ? h->alpha_bits != 0 : !alpha_bits_fit(alpha_holder, h->alpha_bits))
        return false;
    if (!image_size_allowed(h->width, h->height))
        return false;

    h->map_at = header_size + id_length;
    const uint64_t map_bytes = map_type ? uint64_t(h->map_length) * bytes_of(h->map_bits) : 0;
    // Has to come before the final subtraction, which is unsigned and would wrap if data_at lay
    // past the end.
    if (h->map_at + map_bytes > size)
        return false;
    h->data_at = static_cast<size_t>(h->map_at + map_bytes);
    const uint64_t pixels = uint64_t(h->width) * h->height;
    const uint64_t pixel_bytes = bytes_of(h->pixel_bits);
    // A run-length packet holds at most 128 pixels.
    const uint64_t least = h->rle ? (pixels + 127) / 128 * (1 + pixel_bytes) : pixels * pixel_bytes;
    return least <= size - h->data_at;
}

// Names the format the file stores, not that of the decoded pixels. A map with alpha is reported
// as A8R8G8B8, since its colours carry alpha.
D3DFORMAT header_format(const tga_header& h)
{
    switch (h.kind) {
    case mapped:
        return h.alpha_bits ? D3DFMT_A8R8G8B8 : D3DFMT_P8;
    case grey:
        return D3DFMT_L8;
    case true_colour:
        break;
    }
    switch (h.pixel_bits) {
    case 15:
        return D3DFMT_X1R5G5B5;
    case 16:
        return h.alpha_bits ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    case 24:
        return D3DFMT_R8G8B8;
    default:
        return h.alpha_bits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
}

// Serves both map entries and direct pixels. Without declared alpha the result is opaque, whatever
// the spare bit or byte holds.
uint32_t colour_of(const uint8_t* p, uint32_t bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16: {
        // From the top: one alpha bit, then five bits each of red, green and blue. 0xFC00 is full
        // red with the alpha bit set.
        const uint32_t v = load_u16le(p);
        return argb(alpha ? ((v & 0x8000) ? 0xFF : 0) : 0xFF, scale_to_8((v >> 10) & 31, 31),
                    scale_to_8((v >> 5) & 31, 31), scale_to_8(v & 31, 31));
    }
    case 24:
        return argb(0xFF, p[2], p[1], p[0]);
    default:
        return argb(alpha ? p[3] : 0xFF, p[2], p[1], p[0]);
    }
}

// Turns the stored bytes of one pixel into a colour. It only refers to the header and palette, so
// both must outlive it.
struct pixel_source {
    const tga_header& h;
    const uint32_t* palette;
    uint32_t operator()(const uint8_t* p) const
    {
        switch (h.kind) {
        case mapped:
            return palette[p[0]];
        case grey:
            return argb(0xFF, p[0], p[0], p[0]);
        default:
            return colour_of(p, h.pixel_bits, h.alpha_bits != 0);
        }
    }
};

// Expects out->pixels to have room for width * height already. Pixels land in file order; orient
// puts them in place later.
bool decode_pixels(const uint8_t* data, size_t size, const tga_header& h, const uint32_t* palette,
                   decoded_image* out)
{
    const pixel_source source{h, palette};
    const size_t count = size_t(h.width) * h.height;
    const uint32_t pixel_bytes = bytes_of(h.pixel_bits);
    uint32_t* dst = out->pixels.data();
    byte_reader r(data, size, h.data_at);
    if (!h.rle) {
        const uint8_t* src = r.take(uint64_t(count) * pixel_bytes);
        if (!src)
            return false;
        for (size_t i = 0; i < count; ++i, src += pixel_bytes)
            dst[i] = source(src);
        return true;
    }
    // Packets may run on from one row into the next, never past the image.
    size_t i = 0;
    while (i < count) {
        const uint32_t packet = r.u8();
        // The low seven bits hold the length minus one, so a run is 1 to 128 pixels: 0x85 repeats
        // one stored pixel six times, 0x05 is followed by six separate ones.
        const size_t run = (packet & 127) + 1;
        // count - i can't wrap, as the loop condition keeps i below count. A run too long for the
        // image fails the decode instead of being cut short.
        if (r.failed() || run > count - i)
            return false;
        if (packet & 128) {
            const uint8_t* src = r.take(pixel_bytes);
            if (!src)
                return false;
            // The stored pixel is converted once and the result repeated.
            std::fill_n(dst + i, run, source(src));
        } else {
            const uint8_t* src = r.take(uint64_t(run) * pixel_bytes);
            if (!src)
                return false;
            for (size_t k = 0; k < run; ++k, src += pixel_bytes)
                dst[i + k] = source(src);
        }
        i += run;
    }
    return true;
}

void orient(const tga_header& h, decoded_image* out)
{
    uint32_t* pixels = out->pixels.data();
    const size_t width = h.width;
    // Rows are stored bottom first unless the flag is set. Swapping inwards from both ends needs
    // no second buffer, and with an odd height the middle row stays put.
    if (!h.top_to_bottom)
        for (size_t top = 0, bottom = h.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels + top * width, pixels + (top + 1) * width, pixels + bottom * width);
    if (h.right_to_left)
        for (size_t y = 0; y < h.height; ++y)
            std::reverse(pixels + y * width, pixels + (y + 1) * width);
}

}  // namespace

bool tga_probe(const uint8_t* data, size_t size)
{
    // A truncated or damaged pixel stream can still pass, since only the header and the size bound
    // are examined.
    tga_header h;
    return parse_header(data, size, &h);
}

bool tga_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    tga_header h;
    if (!parse_header(data, size, &h))
        return false;
    *info = texture_info(h.width, h.height, header_format(h), D3DXIFF_TGA);
    // With no out the caller wants just the description. info is already set by then, and stays
    // set if decoding fails further on.
    if (!out)
        return true;
    uint32_t palette[256];
    // Indices the map doesn't define come out opaque black instead of reading uninitialised
    // memory.
    std::fill_n(palette, 256, 0xFF000000u);
    if (h.kind == mapped) {
        // Pixel values are map indices counted from the map's first entry.
        const uint32_t entry_bytes = bytes_of(h.map_bits);
        // Entry k goes to index map_first + k, and entries beyond 255 are dropped because no 8-bit
        // pixel can name them: map_first 250 with 10 entries fills 250 to 255.
        for (uint32_t k = 0; k < h.map_length && h.map_first + k < 256; ++k)
            palette[h.map_first + k] = colour_of(data + h.map_at + size_t(k) * entry_bytes, h.map_bits, h.alpha_bits != 0);
    }
    if (!allocate_pixels(out, h.width, h.height))
        return false;
    if (!decode_pixels(data, size, h, palette, out))
        return false;
    // Must wait for the complete image, because run-length packets may cross from one stored row
    // into the next.
    orient(h, out);
    return true;
}
