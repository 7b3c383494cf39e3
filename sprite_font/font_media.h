// A font as a media object: a GDI system font named "face,height,charset"
// or a bitmap font file, both rasterising their glyphs on demand into a
// glyph-cache texture of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_object.h"
#include "platform/d3d9_base.h"
#include "sprite_font/bitmap_font_file.h"
#include "sprite_font/font.h"
#include "sprite_font/gdi_glyph_rasterizer.h"
#include "sprite_font/glyph_cache.h"

class ID3DXBuffer;

// The format of every glyph texture: D3DFMT_A8, else D3DFMT_A4R4G4B4; 0
// (D3DFMT_UNKNOWN) before the font type starts and when the device has
// neither.
extern D3DFORMAT font_texture_format;

class font_media_t final : public media_t, public font_t {
public:
    void read() override;
    void parse() override;
    void create_device_objects() override;
    void finish() override {}
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override;

    int32_t get_line_height() override { return cell_height; }
    int32_t get_advance(uint16_t code) override;
    bool get_glyph_cell(uint16_t code, const int32_t size[2], float uv0[2], float uv1[2]) override;
    IDirect3DTexture9* get_texture() override;

    // The run-length data of code's glyph; empty for a system font and for
    // a code the file has no glyph for.
    glyph_runs find_glyph_data(uint16_t code) const;
    // Leaves the glyph's pixels where the upload reads them: the GDI bitmap
    // (system font) or glyph_pixels (file). The mask is that of a system
    // font; a file font returns an empty one.
    glyph_bit_mask rasterize_glyph(uint16_t code, uint32_t columns, uint32_t rows);
    // Rasterises the pending glyphs into texture's texels. False when the
    // texture did not lock: the glyphs stay pending.
    bool upload_glyphs(IDirect3DTexture9* texture);

    uint8_t is_system_font = 0;
    std::string face;    // system font: the GDI face, at most 31 characters to load
    int32_t height = 0;  // system font: lfHeight
    int32_t charset = 0; // system font: its low byte is lfCharSet
    std::string path;    // bitmap font file
    uint8_t big5 = 0;    // the file is indexed by Big5 codes

    ID3DXBuffer* file_data = nullptr;
    bitmap_font_layout file;  // points into file_data
    int32_t glyph_width = 0;
    std::vector<uint16_t> glyph_pixels;  // glyph_width x cell_height, one file glyph at a time
    gdi_glyph_rasterizer gdi_font;

    int32_t cell_height = 0;
    int32_t cell_width = 0;
    int32_t half_advance = 0;
    uint32_t texture_size[2] = {0, 0};
    IDirect3DTexture9* managed_texture = nullptr;
    IDirect3DTexture9* system_texture = nullptr;
    IDirect3DTexture9* default_texture = nullptr;
    uint8_t default_texture_failed = 0;
    uint8_t default_texture_dirty = 0;
    glyph_cache cache;

private:
    ~font_media_t() = default;
    friend media_t* create_font_media(const char* name, uintptr_t arg);
    font_media_t() = default;
    bool create_gdi_font();
};

// arg points to the font_kind (null reads as a system font).
media_t* create_font_media(const char* name, uintptr_t arg);

// Installs "simsun.ttc" when install_fonts is set (its result does not
// matter), then picks font_texture_format; refuses the type when the device
// offers neither format, so that text draws nothing.
bool font_type_init();
void choose_font_texture_format();
