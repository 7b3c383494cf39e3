// System-font glyphs through GDI: a memory DC with a font and a monochrome
// bitmap selected, each glyph drawn white on black with TextOutA and read
// back as a 1-bit mask.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <vector>

#include "sprite_font/glyph_texels.h"

// How the drawn glyph is read: a GetPixel per pixel, or the whole bitmap in
// one GetDIBits. Both give the same mask.
enum class gdi_pixel_reading { get_pixel, bits };

// The way fonts read their glyphs; one bits read is far cheaper per glyph.
extern gdi_pixel_reading system_glyph_reading;

struct gdi_font_request {
    HWND window = nullptr;        // the device's focus window, for a compatible DC
    const char* face = "";        // at most 31 characters
    int32_t height = 0;           // lfHeight
    int32_t charset = 0;          // its low byte is lfCharSet
    int32_t max_char_size = 0;    // the least width and height of the glyph bitmap
    bool clear_background = false;
};

class gdi_glyph_rasterizer {
public:
    gdi_glyph_rasterizer() = default;
    ~gdi_glyph_rasterizer() { release(); }
    gdi_glyph_rasterizer(const gdi_glyph_rasterizer&) = delete;
    gdi_glyph_rasterizer& operator=(const gdi_glyph_rasterizer&) = delete;

    // Makes the DC, font and bitmap; false, with nothing kept, when one
    // cannot be had or the face does not fit GDI's face field.
    bool create(const gdi_font_request& request);
    // Selects the DC's own bitmap and font back, then deletes ours and the
    // DC: GDI refuses to delete an object that is still selected.
    void release();

    bool exists() const { return dc_ != nullptr; }
    const TEXTMETRICA& metrics() const { return metrics_; }

    // Draws the glyph of code (two bytes, lead first, or one) and reads the
    // columns x rows pixels from the top-left corner that the glyph may
    // cover. The mask stays valid until the next call.
    glyph_bit_mask rasterize(uint16_t code, bool two_bytes, uint32_t columns, uint32_t rows,
                             gdi_pixel_reading reading);

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    HFONT font() const { return font_; }
    uint32_t bitmap_width() const { return bitmap_width_; }
    uint32_t bitmap_height() const { return bitmap_height_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ original_bitmap_ = nullptr;
    HGDIOBJ original_font_ = nullptr;
    TEXTMETRICA metrics_ = {};
    uint32_t bitmap_width_ = 0;
    uint32_t bitmap_height_ = 0;
    std::vector<uint8_t> bits_;
};

// GDI's face field holds 31 characters and the terminating zero.
constexpr size_t gdi_face_limit = LF_FACESIZE - 1;
