#include "sprite_font/gdi_glyph_rasterizer.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi_seams.h"

gdi_pixel_reading system_glyph_reading = gdi_pixel_reading::bits;

namespace {

// Glyph bitmaps larger than this are refused rather than made: no font
// drawn as text comes near it.
constexpr int64_t largest_glyph_bitmap = 1024;

size_t mask_pitch(uint32_t width)
{
    return (size_t(width) + 31) / 32 * 4;
}

struct mono_bitmap_info {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

}  // namespace

bool gdi_glyph_rasterizer::create(const gdi_font_request& request)
{
    release();
    const size_t face_length = request.face ? std::strlen(request.face) : 0;
    // A longer face would name another font once cut.
    if (face_length > gdi_face_limit)
        return false;
    HDC screen = gdi.get_dc(request.window);
    dc_ = gdi.create_compatible_dc(screen);
    if (screen)
        gdi.release_dc(request.window, screen);
    if (!dc_)
        return false;
    LOGFONTA description = {};
    description.lfHeight = request.height;
    description.lfCharSet = BYTE(request.charset & 0xFF);
    if (face_length)
        std::memcpy(description.lfFaceName, request.face, face_length);
    font_ = gdi.create_font_indirect(&description);
    if (!font_) {
        release();
        return false;
    }
    original_font_ = gdi.select_object(dc_, font_);
    if (!gdi.get_text_metrics(dc_, &metrics_)) {
        release();
        return false;
    }
    // Every pixel a glyph may cover must lie in the bitmap: outside it
    // GetPixel answers CLR_INVALID, which reads as lit.
    const int64_t width =
        std::max<int64_t>(std::max<int64_t>(request.max_char_size, 1), int64_t(metrics_.tmMaxCharWidth));
    const int64_t height = std::max<int64_t>(std::max<int64_t>(request.max_char_size, 1), int64_t(metrics_.tmHeight));
    if (width > largest_glyph_bitmap || height > largest_glyph_bitmap) {
        release();
        return false;
    }
    // Compatible with the memory DC: monochrome, so glyphs are drawn
    // without grey levels.
    bitmap_ = gdi.create_compatible_bitmap(dc_, int(width), int(height));
    if (!bitmap_) {
        release();
        return false;
    }
    bitmap_width_ = uint32_t(width);
    bitmap_height_ = uint32_t(height);
    original_bitmap_ = gdi.select_object(dc_, bitmap_);
    gdi.set_bk_color(dc_, 0);
    gdi.set_text_color(dc_, 0xFFFFFF);
    if (!request.clear_background)
        gdi.set_bk_mode(dc_, OPAQUE);
    bits_.assign(mask_pitch(bitmap_width_) * bitmap_height_, 0);
    return true;
}

void gdi_glyph_rasterizer::release()
{
    if (dc_) {
        if (original_bitmap_)
            gdi.select_object(dc_, original_bitmap_);
        if (original_font_)
            gdi.select_object(dc_, original_font_);
    }
    original_bitmap_ = original_font_ = nullptr;
    if (font_) {
        gdi.delete_object(font_);
        font_ = nullptr;
    }
    if (bitmap_) {
        gdi.delete_object(bitmap_);
        bitmap_ = nullptr;
    }
    if (dc_) {
        gdi.delete_dc(dc_);
        dc_ = nullptr;
    }
    bitmap_width_ = bitmap_height_ = 0;
    std::vector<uint8_t>().swap(bits_);
}

glyph_bit_mask gdi_glyph_rasterizer::rasterize(uint16_t code, bool two_bytes, uint32_t columns, uint32_t rows,
                                               gdi_pixel_reading reading)
{
    glyph_bit_mask out;
    if (!dc_)
        return out;
    columns = std::min(columns, bitmap_width_);
    rows = std::min(rows, bitmap_height_);
    // The whole bitmap, every time: an opaque TextOutA paints only its own
    // advance, and a narrow glyph would keep the last one's pixels.
    const RECT all = {0, 0, LONG(bitmap_width_), LONG(bitmap_height_)};
    gdi.fill_rect(dc_, &all, static_cast<HBRUSH>(gdi.get_stock_object(BLACK_BRUSH)));
    const char text[2] = {char(code & 0xFF), char(code >> 8)};
    gdi.text_out(dc_, 0, 0, text, two_bytes ? 2 : 1);
    const size_t pitch = mask_pitch(bitmap_width_);
    if (reading == gdi_pixel_reading::get_pixel) {
        std::fill(bits_.begin(), bits_.end(), uint8_t(0));
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
                if (gdi.get_pixel(dc_, int(c), int(r)) != 0)
                    bits_[r * pitch + c / 8] |= uint8_t(0x80u >> (c % 8));
    } else {
        mono_bitmap_info info = {};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = LONG(bitmap_width_);
        info.header.biHeight = -LONG(bitmap_height_);  // top-down
        info.header.biPlanes = 1;
        info.header.biBitCount = 1;
        info.header.biCompression = BI_RGB;
        // GetDIBits wants the bitmap out of every DC.
        gdi.select_object(dc_, original_bitmap_);
        const int lines = gdi.get_di_bits(dc_, bitmap_, 0, bitmap_height_, bits_.data(),
                                          reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
        gdi.select_object(dc_, bitmap_);
        if (lines != int(bitmap_height_)) {
            std::fill(bits_.begin(), bits_.end(), uint8_t(0));
        } else {
            // Lit is the colour that is not black, whichever index it got.
            const RGBQUAD& zero = info.colours[0];
            if (zero.rgbRed | zero.rgbGreen | zero.rgbBlue)
                for (uint8_t& b : bits_)
                    b = uint8_t(~b);
        }
    }
    out.bits = bits_.data();
    out.pitch = pitch;
    out.width = columns;
    out.height = rows;
    return out;
}
