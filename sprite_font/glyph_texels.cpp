/*
 * Turns glyph pixels into texels of a one-byte or two-byte texture format. Both write functions
 * first clip the cell's rectangle with writable_area, then write through a texel_writer, which
 * works relative to the clipped corner and does no bounds checks of its own. System glyphs arrive
 * as a bit mask and get their border computed here, while file glyphs arrive as pixels that
 * already tell body from border.
 */
#include "sprite_font/glyph_texels.h"

#include <algorithm>
#include <cstring>

#include "sprite_font/bitmap_font_file.h"

namespace {

// The part of the cell's rectangle that may be written: inside the slot and
// inside the texture. Empty (w or h 0) when nothing may be.
struct texel_area {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
};

texel_area writable_area(const glyph_texture_view& texture, const glyph_cell& cell, int32_t slot_width,
                         int32_t slot_height)
{
    texel_area out;
    // Negative positions are rejected before the casts, which would turn them into huge unsigned
    // values.
    if (cell.x < 0 || cell.y < 0 || uint32_t(cell.x) >= texture.width || uint32_t(cell.y) >= texture.height)
        return out;
    // The smallest limit wins: a cell at x 250, 20 wide in a 24-wide slot of a 256-texel texture,
    // leaves 6 columns. A zero or negative size gives an empty area.
    const int64_t w = std::min<int64_t>({cell.width, slot_width, int64_t(texture.width) - cell.x});
    const int64_t h = std::min<int64_t>({cell.height, slot_height, int64_t(texture.height) - cell.y});
    if (w <= 0 || h <= 0)
        return out;
    out.x = uint32_t(cell.x);
    out.y = uint32_t(cell.y);
    out.w = uint32_t(w);
    out.h = uint32_t(h);
    return out;
}

// Holds the view by reference, so it must not outlive it. The three texel values are looked up
// once, not per texel.
class texel_writer {
public:
    texel_writer(const glyph_texture_view& texture, const texel_area& area)
        : texture_(texture), area_(area), bytes_(glyph_texel_bytes(texture.format))
    {
        for (int k = 0; k < 3; ++k)
            values_[k] = glyph_texel_value(texture.format, glyph_texel_class(k));
    }

    // (c, r) relative to the area's corner, inside it.
    void put(uint32_t c, uint32_t r, glyph_texel_class kind)
    {
        // The pitch counts bytes, so only the column is scaled by the texel size.
        uint8_t* at = texture_.bits + size_t(area_.y + r) * texture_.pitch + size_t(area_.x + c) * bytes_;
        if (bytes_ == 1) {
            *at = uint8_t(values_[int(kind)]);
        } else {
            const uint16_t value = uint16_t(values_[int(kind)]);
            std::memcpy(at, &value, sizeof value);
        }
    }

    void fill_row(uint32_t r, glyph_texel_class kind)
    {
        uint8_t* at = texture_.bits + size_t(area_.y + r) * texture_.pitch + size_t(area_.x) * bytes_;
        if (bytes_ == 1) {
            // One byte per texel here, so the width is also the byte count.
            std::memset(at, int(values_[int(kind)]), area_.w);
            return;
        }
        const uint16_t value = uint16_t(values_[int(kind)]);
        for (uint32_t c = 0; c < area_.w; ++c)
            std::memcpy(at + size_t(c) * 2, &value, sizeof value);
    }

private:
    const glyph_texture_view& texture_;
    texel_area area_;
    uint32_t bytes_;
    uint32_t values_[3];
};

}  // namespace

uint32_t glyph_texel_value(glyph_texel_format format, glyph_texel_class kind)
{
    static const uint32_t a8[3] = {0x7F, 0x00, 0xFF};
    static const uint32_t a4r4g4b4[3] = {0x7777, 0x0000, 0xFFFF};
    return (format == glyph_texel_format::a8 ? a8 : a4r4g4b4)[int(kind)];
}

uint32_t glyph_texel_bytes(glyph_texel_format format)
{
    return format == glyph_texel_format::a8 ? 1 : 2;
}

void write_system_glyph_texels(const glyph_texture_view& texture, const glyph_cell& cell, int32_t slot_width,
                               int32_t slot_height, const glyph_bit_mask& glyph)
{
    const texel_area area = writable_area(texture, cell, slot_width, slot_height);
    // Testing w is enough, because writable_area sets both sizes above zero or leaves both at 0.
    if (area.w == 0 || !texture.bits)
        return;
    texel_writer out(texture, area);
    // Clears what an earlier glyph left in this rectangle; the loops below write only around lit
    // pixels.
    for (uint32_t r = 0; r < area.h; ++r)
        out.fill_row(r, glyph_texel_class::background);
    // The border takes one texel on each side, so under 3 texels there is no room for a body and
    // the rectangle stays background.
    if (area.w < 3 || area.h < 3 || !glyph.bits)
        return;
    // Mask pixel (c, r) lands at (c + 1, r + 1) and its ring reaches c + 2. In an area 10 wide, c
    // stops at 7 and the ring at 9, the last column.
    const uint32_t columns = area.w - 2;
    const uint32_t rows = area.h - 2;
    // The ring first, then the bodies over it: a lit pixel next to another
    // stays body.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            if (glyph.lit(c, r))
                for (uint32_t dr = 0; dr < 3; ++dr)
                    for (uint32_t dc = 0; dc < 3; ++dc)
                        if (dr != 1 || dc != 1)
                            out.put(c + dc, r + dr, glyph_texel_class::border);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            if (glyph.lit(c, r))
                out.put(c + 1, r + 1, glyph_texel_class::body);
}

void write_file_glyph_texels(const glyph_texture_view& texture, const glyph_cell& cell, int32_t slot_width,
                             int32_t slot_height, const uint16_t* pixels, uint32_t glyph_width,
                             uint32_t glyph_height)
{
    const texel_area area = writable_area(texture, cell, slot_width, slot_height);
    if (area.w == 0 || !texture.bits)
        return;
    texel_writer out(texture, area);
    for (uint32_t r = 0; r < area.h; ++r)
        for (uint32_t c = 0; c < area.w; ++c) {
            // Texels beyond the glyph's own size, or all of them when pixels is null, become
            // background, so the whole clipped rectangle is rewritten.
            const uint16_t v = pixels && c < glyph_width && r < glyph_height ? pixels[size_t(r) * glyph_width + c]
                                                                            : glyph_background_value;
            // A value that is neither body nor border also counts as background.
            out.put(c, r,
                    v == glyph_body_value     ? glyph_texel_class::body
                    : v == glyph_border_value ? glyph_texel_class::border
                                              : glyph_texel_class::background);
        }
}
