// What the text technique sees of a font, whichever source it comes from (a
// GDI system font or a bitmap font file): the metrics layout reads, and the
// glyph cache the technique draws from. The slot order is fixed: layout's
// two metrics first, then the cache.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"
#include "sprite_font/text_layout.h"

class font_t : public text_metrics {
public:
    // Finds or makes the cell of code. size is (width, height) in texels for
    // a new cell. On true uv0 and uv1 hold the cell rectangle's top-left and
    // bottom-right texture coordinates. False, with nothing changed, when
    // every cell of a full texture belongs to the batch being gathered: the
    // caller then draws that batch (get_texture) and asks again.
    virtual bool get_glyph_cell(uint16_t code, const int32_t size[2], float uv0[2], float uv1[2]) = 0;
    // Uploads the pending glyphs, ends the batch and returns the texture to
    // draw with; null when its default-pool copy cannot be made.
    virtual IDirect3DTexture9* get_texture() = 0;

protected:
    ~font_t() = default;
};

// The media kind passed by pointer when a font is requested.
enum font_kind : uint32_t {
    font_kind_system = 0,    // name: face, height and charset separated by commas
    font_kind_file_gbk = 1,  // name: path of a bitmap font file indexed by GBK codes
    font_kind_file_big5 = 2, // any other value is Big5 as well
};
