// DirectDraw surfaces: uncompressed RGB, luminance and alpha layouts given
// by bit masks (any layout of up to 32 bits), and DXT1 to DXT5. Only the
// first mip level of the first face (or slice) is decoded; the info reports
// the mip count, cube maps and volumes.
//
// DXT2 and DXT4 hold premultiplied colour. It is kept as stored: that is
// what the hardware samples from such a texture, and un-premultiplying
// would lose precision for nothing.
#include <algorithm>

#include "platform/image/byte_reader.h"
#include "platform/image/dxt_block.h"
#include "platform/image/image_codecs.h"

namespace {

// The magic and the 124-byte header; pixel data is read from offset 128 on.
constexpr size_t file_header_size = 4 + 124;

constexpr uint32_t ddsd_mipmapcount = 0x20000;
constexpr uint32_t ddsd_depth = 0x800000;
constexpr uint32_t ddpf_alphapixels = 0x1;
constexpr uint32_t ddpf_alpha = 0x2;
constexpr uint32_t ddpf_fourcc = 0x4;
constexpr uint32_t ddpf_rgb = 0x40;
constexpr uint32_t ddpf_luminance = 0x20000;
constexpr uint32_t ddscaps2_cubemap = 0x200;
constexpr uint32_t ddscaps2_volume = 0x200000;

// Selects mask or block decoding and the block size. DXT2 shares dxt3 and DXT4 shares dxt5, while
// the exact code stays in dds_header::format.
enum class dds_kind { masks, dxt1, dxt3, dxt5 };

struct dds_header {
    uint32_t width = 0;
    uint32_t height = 0;
    dds_kind kind = dds_kind::masks;
    uint32_t bits = 0;
    uint32_t masks[4] = {};  // red (or luminance), green, blue, alpha
    bool luminance = false;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint64_t level_bytes = 0;  // of the first level
};

// Halves the longer side until it reaches 1: 8 x 2 goes 8, 4, 2, 1 and gives 4 levels.
uint32_t full_mip_chain(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

// Consumes 32 bytes whatever the format turns out to be, which leaves the reader at the caps words
// that parse_header reads next.
bool parse_pixel_format(byte_reader& r, dds_header* h)
{
    r.skip(4);  // size
    const uint32_t flags = r.u32();
    const uint32_t fourcc = r.u32();
    h->bits = r.u32();
    for (uint32_t& mask : h->masks)
        mask = r.u32();
    if (r.failed())
        return false;

    // A FourCC takes precedence over the other flags, and the bit count and masks are then
    // ignored.
    if (flags & ddpf_fourcc) {
        switch (fourcc) {
        case D3DFMT_DXT1: h->kind = dds_kind::dxt1; break;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3: h->kind = dds_kind::dxt3; break;
        case D3DFMT_DXT4:
        case D3DFMT_DXT5: h->kind = dds_kind::dxt5; break;
        default: return false;
        }
        // The D3DFMT_DXT values are the FourCC codes themselves, so the cast needs no table.
        h->format = static_cast<D3DFORMAT>(fourcc);
        return true;
    }

    // Only whole bytes are accepted, because decode_masks advances by bits / 8 for each pixel.
    if (h->bits == 0 || h->bits > 32 || h->bits % 8 != 0)
        return false;
    // Without a flag declaring alpha, the mask is dropped whatever the file holds there, and the
    // pixels come out opaque.
    if (!(flags & (ddpf_alphapixels | ddpf_alpha)))
        h->masks[3] = 0;
    if (flags & ddpf_rgb) {
        if ((h->masks[0] | h->masks[1] | h->masks[2]) == 0)
            return false;
        h->format = format_of_masks(h->bits, h->masks[0], h->masks[1], h->masks[2], h->masks[3]);
    } else if (flags & ddpf_luminance) {
        h->luminance = true;
        // Luminance lives in the first mask alone; decode_masks repeats it in red, green and blue.
        h->masks[1] = h->masks[2] = 0;
        if (h->masks[0] == 0)
            return false;
        if (h->masks[3])
            h->format = D3DFMT_A8R8G8B8;  // A8L8 and A4L4 count as opaque in the module
        else if (h->bits == 8 && h->masks[0] == 0xFF)
            h->format = D3DFMT_L8;
        else if (h->bits == 16 && h->masks[0] == 0xFFFF)
            h->format = D3DFMT_L16;
        else
            h->format = D3DFMT_L8;
    } else if (flags & ddpf_alpha) {
        h->masks[0] = h->masks[1] = h->masks[2] = 0;
        if (h->masks[3] == 0)
            return false;
        h->format = h->bits == 8 && h->masks[3] == 0xFF ? D3DFMT_A8 : D3DFMT_A8R8G8B8;
    } else {
        return false;
    }
    // A trial build whose result is thrown away: masks that fail are refused here, so decode_masks
    // can build them again without checking.
    pixel_masks checked;
    return make_pixel_masks(h->bits, h->masks[0], h->masks[1], h->masks[2], h->masks[3], &checked);
}

// Works through the header in file order, then checks the first level against the file size. info
// is written only once every check has passed.
bool parse_header(const uint8_t* data, size_t size, dds_header* h, D3DXIMAGE_INFO* info)
{
    if (size < file_header_size)
        return false;
    byte_reader r(data, size, 4);
    r.skip(4);  // header size, checked by the probe
    const uint32_t flags = r.u32();
    // Height comes before width in the header.
    h->height = r.u32();
    h->width = r.u32();
    r.skip(4);  // pitch or linear size: often wrong, computed instead
    const uint32_t depth = r.u32();
    const uint32_t mip_count = r.u32();
    // Ends at offset 76, where the pixel format starts.
    r.skip(44);
    if (!parse_pixel_format(r, h))
        return false;
    r.skip(4);  // caps
    const uint32_t caps2 = r.u32();
    if (r.failed() || !image_size_allowed(h->width, h->height))
        return false;

    if (h->kind == dds_kind::masks) {
        h->level_bytes = uint64_t(h->width) * (h->bits / 8) * h->height;
    } else {
        // Partial blocks count as whole ones: a 5 x 5 DXT1 image has 2 x 2 blocks, so 32 bytes.
        const uint64_t blocks = uint64_t((h->width + 3) / 4) * ((h->height + 3) / 4);
        h->level_bytes = blocks * (h->kind == dds_kind::dxt1 ? 8 : 16);
    }
    // Both decoders read without bounds checks and depend on this test. The subtraction cannot
    // wrap, since size was checked on entry. Extra bytes are fine, as further levels or faces may
    // follow.
    if (h->level_bytes > size - file_header_size)
        return false;

    *info = texture_info(h->width, h->height, h->format, D3DXIFF_DDS);
    // The count is capped at the full chain, so an 8 x 2 image naming 50 levels reports 4.
    if ((flags & ddsd_mipmapcount) && mip_count > 1)
        info->MipLevels = std::min(mip_count, full_mip_chain(h->width, h->height));
    // The cube map flag wins when both are set; a volume also needs the depth flag and more than
    // one slice.
    if (caps2 & ddscaps2_cubemap) {
        info->ResourceType = D3DRTYPE_CUBETEXTURE;
    } else if ((caps2 & ddscaps2_volume) && (flags & ddsd_depth) && depth > 1) {
        info->ResourceType = D3DRTYPE_VOLUMETEXTURE;
        info->Depth = depth;
    }
    return true;
}

void decode_masks(const uint8_t* src, const dds_header& h, decoded_image* out)
{
    pixel_masks m;
    make_pixel_masks(h.bits, h.masks[0], h.masks[1], h.masks[2], h.masks[3], &m);
    const uint32_t bytes = h.bits / 8;
    const size_t count = size_t(h.width) * h.height;
    uint32_t* dst = out->pixels.data();
    for (size_t i = 0; i < count; ++i, src += bytes) {
        // Assembles one little-endian pixel of one to four bytes: 0x34 then 0x12 gives 0x1234.
        uint32_t value = 0;
        for (uint32_t b = 0; b < bytes; ++b)
            value |= uint32_t(src[b]) << (8 * b);
        const uint32_t a = channel_value(m.alpha, value, 0xFF);
        if (h.luminance) {
            const uint32_t l = channel_value(m.red, value, 0);
            dst[i] = argb(a, l, l, l);
        } else {
            dst[i] = argb(a, channel_value(m.red, value, 0), channel_value(m.green, value, 0),
                          channel_value(m.blue, value, 0));
        }
    }
}

// Walks the blocks in file order, left to right and top to bottom, with src moving on one block
// each time.
void decode_blocks(const uint8_t* src, const dds_header& h, decoded_image* out)
{
    const uint32_t block_bytes = h.kind == dds_kind::dxt1 ? 8 : 16;
    uint32_t colours[16];
    for (uint32_t by = 0; by < h.height; by += 4) {
        for (uint32_t bx = 0; bx < h.width; bx += 4, src += block_bytes) {
            decode_dxt_block(h.format, src, colours);
            // Each block decodes to a full 4 x 4, but only the part inside the image is copied. At
            // width 6 the second block gives 2 columns; copying 4 would spill into the next row.
            const uint32_t rows = std::min(4u, h.height - by);
            const uint32_t columns = std::min(4u, h.width - bx);
            for (uint32_t y = 0; y < rows; ++y)
                std::copy_n(colours + 4 * y, columns, out->pixels.data() + size_t(by + y) * h.width + bx);
        }
    }
}

}  // namespace

// Must accept the data before dds_read is used, because dds_read repeats the length check but not
// those of the magic and header size.
bool dds_probe(const uint8_t* data, size_t size)
{
    return size >= file_header_size && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ' &&
           load_u32le(data + 4) == 124;
}

bool dds_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    dds_header h;
    if (!parse_header(data, size, &h, info))
        return false;
    // A null out asks for the info alone. The first level must still fit in the file, as
    // parse_header has already tested that.
    if (!out)
        return true;
    // Has to come before decoding, since both decoders write straight into out->pixels by index.
    if (!allocate_pixels(out, h.width, h.height))
        return false;
    if (h.kind == dds_kind::masks)
        decode_masks(data + file_header_size, h, out);
    else
        decode_blocks(data + file_header_size, h, out);
    return true;
}
