/*
 * Supplies fonts as media: a name becomes either a GDI font or a parsed bitmap font file, and both
 * end in one glyph texture with a cell cache. The stages build on each other: read fetches the
 * bytes, parse checks them, and create_device_objects makes the texture and starts the cache,
 * using the texture format chosen earlier. While text is drawn, get_glyph_cell hands out cells,
 * and get_texture later rasterizes the pending ones and uploads them in one lock. A stage that
 * fails calls unload, after which get_interface returns null.
 */
#include "sprite_font/font_media.h"

#include <algorithm>
#include <cstring>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "media/media_file_reading.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "platform/gdi_seams.h"
#include "sprite_font/system_font_name.h"

// Shared by all fonts. While it is D3DFMT_UNKNOWN, create_device_objects unloads the font instead
// of making a texture.
D3DFORMAT font_texture_format = D3DFMT_UNKNOWN;

namespace {

glyph_texel_format texel_format()
{
    // Two cases are enough: choose_font_texture_format sets only these formats or unknown, and no
    // texture is created for unknown.
    return font_texture_format == D3DFMT_A8 ? glyph_texel_format::a8 : glyph_texel_format::a4r4g4b4;
}

// The part of a cell that is written, as the texel writers clip it.
bool written_rect(const glyph_cell& cell, int32_t slot_width, int32_t slot_height, const uint32_t texture_size[2],
                  RECT* out)
{
    if (cell.x < 0 || cell.y < 0 || uint32_t(cell.x) >= texture_size[0] || uint32_t(cell.y) >= texture_size[1])
        return false;
    // The smallest of cell, slot and remaining texture wins. A 16 wide cell in a 16 wide slot at x
    // = 250 of a 256 texture gives min(16, 16, 6) = 6 columns.
    const int64_t w = std::min<int64_t>({cell.width, slot_width, int64_t(texture_size[0]) - cell.x});
    const int64_t h = std::min<int64_t>({cell.height, slot_height, int64_t(texture_size[1]) - cell.y});
    if (w <= 0 || h <= 0)
        return false;
    *out = RECT{LONG(cell.x), LONG(cell.y), LONG(cell.x + w), LONG(cell.y + h)};
    return true;
}

// One lock of a glyph texture for the cache's pending cells.
class texture_upload final : public glyph_upload_target {
public:
    texture_upload(font_media_t& font, IDirect3DTexture9* texture) : font_(font), texture_(texture) {}

    bool lock() override
    {
        D3DLOCKED_RECT locked = {};
        // No dirty update: each cell adds its own rectangle, so the managed
        // pool and the default copy move only the changed cells.
        if (!texture_ || FAILED(texture_->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE)))
            return false;
        // The view points into the locked memory, so it may be written only until unlock.
        view_.bits = static_cast<uint8_t*>(locked.pBits);
        view_.pitch = size_t(locked.Pitch);
        view_.width = font_.texture_size[0];
        view_.height = font_.texture_size[1];
        view_.format = texel_format();
        return true;
    }

    void draw_cell(const glyph_cell& cell) override
    {
        RECT dirty;
        if (!written_rect(cell, font_.cell_width, font_.cell_height, font_.texture_size, &dirty))
            return;
        const uint32_t w = uint32_t(dirty.right - dirty.left);
        const uint32_t h = uint32_t(dirty.bottom - dirty.top);
        // Two texels are taken off each way for the ring: a clipped width of 18 asks for 16
        // columns. Widths of 2 or less give 0, as the unsigned subtraction would otherwise wrap to
        // a huge count.
        if (font_.is_system_font) {
            // Only pixels with room for their border ring count.
            const glyph_bit_mask mask = font_.rasterize_glyph(cell.code, w > 2 ? w - 2 : 0, h > 2 ? h - 2 : 0);
            write_system_glyph_texels(view_, cell, font_.cell_width, font_.cell_height, mask);
        } else {
            // A file glyph is decoded whole into glyph_pixels, so the zero limits are ignored;
            // clipping happens when the texels are written.
            font_.rasterize_glyph(cell.code, 0, 0);
            write_file_glyph_texels(view_, cell, font_.cell_width, font_.cell_height, font_.glyph_pixels.data(),
                                    uint32_t(font_.glyph_width), uint32_t(font_.cell_height));
        }
        // The lock recorded no change, so without this rectangle the new cell would not be carried
        // to the copy the device draws from.
        texture_->AddDirtyRect(&dirty);
    }

    void unlock() override { texture_->UnlockRect(0); }

private:
    font_media_t& font_;
    IDirect3DTexture9* texture_;
    glyph_texture_view view_;
};

}  // namespace

void choose_font_texture_format()
{
    // Reset first, so that every early return leaves the format unknown and not one from a
    // previous device.
    font_texture_format = D3DFMT_UNKNOWN;
    if (!current_gpu)
        return;
    ID3DXBuffer* list = nullptr;
    const uint32_t count = current_gpu->enumerate_texture_formats(&list);
    if (!list)
        return;
    const auto* formats = static_cast<const D3DFORMAT*>(list->GetBufferPointer());
    bool a8 = false, a4r4g4b4 = false;
    for (uint32_t i = 0; i < count; ++i) {
        a8 = a8 || formats[i] == D3DFMT_A8;
        a4r4g4b4 = a4r4g4b4 || formats[i] == D3DFMT_A4R4G4B4;
    }
    // formats points into this buffer, so it is released only after the loop has read it.
    list->Release();
    font_texture_format = a8 ? D3DFMT_A8 : a4r4g4b4 ? D3DFMT_A4R4G4B4 : D3DFMT_UNKNOWN;
}

bool font_type_init()
{
    if (settings.install_fonts)
        gdi.add_font_resource("simsun.ttc");
    choose_font_texture_format();
    return font_texture_format != D3DFMT_UNKNOWN;
}

// arg is zero or the address of a 32-bit font_kind. Nothing is opened here, so a bad name shows up
// only in the later stages. The object is freed by destroy.
media_t* create_font_media(const char* name, uintptr_t arg)
{
    if (!name)
        name = "";
    uint32_t kind = font_kind_system;
    if (arg)
        std::memcpy(&kind, reinterpret_cast<const void*>(arg), sizeof kind);
    auto* font = new font_media_t;
    if (kind == font_kind_system) {
        font->is_system_font = 1;
        system_font_name parsed = parse_system_font_name(name);
        font->face = std::move(parsed.face);
        font->height = parsed.height;
        font->charset = parsed.charset;
    } else {
        font->path = name;
        // Kind 1 is GBK and every other non-zero value selects Big5, so 2 and 7 behave alike.
        font->big5 = kind != font_kind_file_gbk;
    }
    return font;
}

// The outcome is judged by file_data alone: parse unloads the font when it is null.
void font_media_t::read()
{
    if (!is_system_font)
        read_whole_media_file(path.c_str(), &file_data);
}

// The accepted layout points into file_data instead of copying it, so the buffer must stay alive
// as long as glyphs are looked up.
void font_media_t::parse()
{
    if (is_system_font)
        return;
    if (!file_data) {
        unload();
        return;
    }
    // Whether a glyph fits the texture is known only once the texture's
    // size is; the device step checks it.
    if (parse_bitmap_font_file(static_cast<const uint8_t*>(file_data->GetBufferPointer()),
                               file_data->GetBufferSize(), 0xFFFF, 0xFFFF, &file) != bitmap_font_check::accepted) {
        unload();
        return;
    }
    glyph_width = int32_t(file.glyph_width);
    cell_height = int32_t(file.glyph_height);
}

// Needs current_gpu, which create_device_objects has checked. On false the caller unloads, which
// also releases a GDI font already created.
bool font_media_t::create_gdi_font()
{
    gdi_font_request request;
    const device_creation_settings* creation = current_gpu->get_creation_settings();
    request.window = creation ? creation->focus_window : nullptr;
    request.face = face.c_str();
    request.height = height;
    request.charset = charset;
    request.max_char_size = settings.max_char_size;
    request.clear_background = settings.clear_text_background != 0;
    if (!gdi_font.create(request))
        return false;
    const TEXTMETRICA& metrics = gdi_font.metrics();
    // 64 bits: metrics near the 32-bit limits must not wrap into a small
    // cell.
    const int64_t h = int64_t(metrics.tmHeight) + 2;
    const int64_t w = int64_t(metrics.tmMaxCharWidth) + 2;
    if (metrics.tmHeight <= 0 || metrics.tmMaxCharWidth <= 0 || h > INT32_MAX || w > INT32_MAX)
        return false;
    cell_height = int32_t(h);
    cell_width = int32_t(w);
    // A half-width character advances by half the widest one plus the same 2 texels: a
    // tmMaxCharWidth of 16 gives cell_width 18 and half_advance 8 + 2 = 10.
    half_advance = int32_t(int64_t(metrics.tmMaxCharWidth) / 2 + 2);
    return true;
}

void font_media_t::create_device_objects()
{
    if (!is_system_font && !file_data)
        return;  // refused by parse, already unloaded
    if (!current_gpu || font_texture_format == D3DFMT_UNKNOWN) {
        unload();
        return;
    }
    if (is_system_font) {
        if (!create_gdi_font()) {
            unload();
            return;
        }
    } else {
        cell_width = glyph_width;
    }
    // A negative setting becomes 0 here; cast directly it would turn into a huge unsigned size.
    const uint32_t wanted = uint32_t(std::max<int32_t>(settings.font_texture_size, 0));
    const uint32_t size[2] = {wanted, wanted};
    fit_texture_size(current_gpu, settings.enable_conditional_non_pow2 != 0, false, 0, size, texture_size);
    // One cell at least must fit: the first is placed at the corner
    // unchecked, and a larger one would be uploaded past the texture.
    if (cell_width <= 0 || cell_height <= 0 || uint64_t(cell_width) > texture_size[0] ||
        uint64_t(cell_height) > texture_size[1]) {
        unload();
        return;
    }
    // Sized before any glyph is decoded, because rasterize_glyph writes through a raw pointer to
    // this storage and never grows it.
    if (!is_system_font)
        glyph_pixels.assign(size_t(file.glyph_width) * file.glyph_height, 0);
    // Just one of the two textures is made, and get_texture tells the modes apart by which pointer
    // is set. The system memory one cannot be drawn from and needs a default-pool copy.
    const bool managed = settings.use_managed_texture_for_fonts != 0;
    IDirect3DTexture9** texture = managed ? &managed_texture : &system_texture;
    if (!current_gpu->create_texture(texture_size[0], texture_size[1], 1, 0, font_texture_format,
                                     managed ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM, texture)) {
        *texture = nullptr;
        unload();
        return;
    }
    default_texture_dirty = 0;
    cache.start(cell_width, cell_height, texture_size[0], texture_size[1]);
}

// Also runs on fonts that are partly built or already unloaded, since destroy calls it after a
// failed stage too.
void font_media_t::unload()
{
    on_device_lost();
    gdi_font.release();
    // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
    std::vector<uint16_t>().swap(glyph_pixels);
    release_and_clear(file_data);
    // Its pointers led into the buffer just released, so it is emptied along with it.
    file = bitmap_font_layout();
    release_and_clear(managed_texture);
    release_and_clear(system_texture);
    cache.clear();
}

void font_media_t::destroy()
{
    unload();
    delete this;
}

void* font_media_t::get_interface()
{
    // The pointer travels as void*, so it is converted to font_t first; a receiver must cast it
    // back to exactly that type.
    return managed_texture || system_texture ? static_cast<font_t*>(this) : nullptr;
}

// Default-pool textures must be gone before a device reset. The system memory texture keeps its
// texels, so get_texture can rebuild the copy, and clearing the failure flag lets it try again.
void font_media_t::on_device_lost()
{
    release_and_clear(default_texture);
    default_texture_failed = 0;
}

int32_t font_media_t::get_advance(uint16_t code)
{
    if (!is_system_font)
        return glyph_width;
    // A double-byte code has its lead byte low and its trail byte high, so it exceeds 0x80 and
    // takes a full cell; 0x41 takes half_advance. With a single-byte charset every code does.
    return !settings.single_byte_char_set && code > 0x80 ? cell_width : half_advance;
}

// An unknown code yields empty runs, which blit_glyph_rle ignores, so the character comes out
// blank.
glyph_runs font_media_t::find_glyph_data(uint16_t code) const
{
    glyph_runs out;
    if (is_system_font)
        return out;
    const uint32_t index = big5 ? big5_glyph_index(code) : gbk_glyph_index(code, settings.single_byte_char_set != 0);
    find_bitmap_glyph(file, index, &out);
    return out;
}

// The result depends on the source: a system font returns a mask, while a file font leaves its
// pixels in glyph_pixels and returns an empty mask.
glyph_bit_mask font_media_t::rasterize_glyph(uint16_t code, uint32_t columns, uint32_t rows)
{
    if (is_system_font)
        return gdi_font.rasterize(code, !settings.single_byte_char_set && code > 0x80, columns, rows,
                                  system_glyph_reading);
    // Background runs skip pixels without writing them, so the previous glyph would show through
    // an uncleared buffer.
    std::fill(glyph_pixels.begin(), glyph_pixels.end(), uint16_t(0));
    glyph_destination to;
    to.pixels = reinterpret_cast<uint8_t*>(glyph_pixels.data());
    to.pitch = size_t(file.glyph_width) * sizeof(uint16_t);
    to.width = file.glyph_width;
    to.height = file.glyph_height;
    blit_glyph_rle(glyph_body_value, glyph_border_value, to, 0, 0, find_glyph_data(code), file.glyph_width,
                   file.glyph_height);
    return glyph_bit_mask();
}

bool font_media_t::upload_glyphs(IDirect3DTexture9* texture)
{
    texture_upload upload(*this, texture);
    return cache.upload_pending(upload);
}

bool font_media_t::get_glyph_cell(uint16_t code, const int32_t size[2], float uv0[2], float uv1[2])
{
    return cache.get_cell(code, size, uv0, uv1);
}

IDirect3DTexture9* font_media_t::get_texture()
{
    // Comes before every return, so the batch ends even when there is no texture to give back.
    cache.end_batch();
    if (managed_texture) {
        upload_glyphs(managed_texture);
        return managed_texture;
    }
    if (!system_texture || !current_gpu)
        return nullptr;
    // The flag is only ever raised here, so a copy still owed from an earlier call is not
    // forgotten when no cell is pending.
    if (!cache.pending_cells.empty() && upload_glyphs(system_texture))
        default_texture_dirty = 1;
    // A failed creation is remembered, so later calls return null without asking the device again
    // until on_device_lost clears the flag.
    if (!default_texture && !default_texture_failed) {
        if (!current_gpu->create_texture(texture_size[0], texture_size[1], 1, 0, font_texture_format,
                                         D3DPOOL_DEFAULT, &default_texture)) {
            default_texture = nullptr;
            default_texture_failed = 1;
            return nullptr;
        }
        // A new copy has none of the texels: the whole texture goes over.
        system_texture->AddDirtyRect(nullptr);
        default_texture_dirty = 1;
    }
    // The flag drops only when the copy succeeds; after a failure the next call tries again.
    if (default_texture && default_texture_dirty && current_gpu->update_texture(system_texture, default_texture))
        default_texture_dirty = 0;
    return default_texture;
}
