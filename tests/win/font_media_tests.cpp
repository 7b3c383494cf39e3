// Fonts through the media table on Wine's real Direct3D behind the
// Direct3D double, with real GDI. Glyph textures are read back by locking
// them (managed and system-memory textures) or by drawing them (the
// default-pool copy); the expected glyphs of system fonts are drawn by the
// test itself with GDI, from the Unicode character.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/gdi_seams.h"
#include "shell/shell_object.h"
#include "sprite_font/font.h"
#include "sprite_font/font_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/bitmap_font_fixtures.h"

namespace {

// Texel classes as a test compares them: 0 background, 1 border, 2 body.
typedef std::vector<uint8_t> class_map;

uint8_t class_of(uint32_t texel, D3DFORMAT format)
{
    const uint32_t alpha = format == D3DFMT_A8 ? texel : texel >> 12;
    const uint32_t full = format == D3DFMT_A8 ? 0xFF : 0xF;
    if (alpha == full)
        return 2;
    if (alpha == 0)
        return 1;
    return 0;
}

uint32_t texel_of(uint8_t kind, D3DFORMAT format)
{
    static const uint32_t a8[3] = {0x7F, 0x00, 0xFF};
    static const uint32_t a4[3] = {0x7777, 0x0000, 0xFFFF};
    return format == D3DFMT_A8 ? a8[kind] : a4[kind];
}

D3DFORMAT format_of(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(0, &description);
    return description.Format;
}

// The raw texels of a rectangle of a lockable texture.
std::vector<uint32_t> read_texels(IDirect3DTexture9* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    std::vector<uint32_t> out;
    const D3DFORMAT format = format_of(texture);
    const uint32_t bytes = format == D3DFMT_A8 ? 1 : 2;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "the glyph texture does not lock";
        return out;
    }
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            uint32_t value = 0;
            std::memcpy(&value,
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y + r) * locked.Pitch + size_t(x + c) * bytes,
                        bytes);
            out.push_back(value);
        }
    texture->UnlockRect(0);
    return out;
}

// The expected classes of a system-font glyph from the lit pixels GDI
// draws for it: each lit pixel body one texel in from the corner, the eight
// texels around it border, only pixels with room for their ring counted.
class_map expected_system_glyph(const std::vector<uint8_t>& lit, int32_t lit_width, int32_t w, int32_t h)
{
    class_map out(size_t(w) * h, 0);
    auto on = [&](int32_t c, int32_t r) {
        return c >= 0 && r >= 0 && c < w - 2 && r < h - 2 && c < lit_width && lit[size_t(r) * lit_width + c] != 0;
    };
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            if (on(c - 1, r - 1)) {
                out[size_t(r) * w + c] = 2;
                continue;
            }
            for (int32_t dy = -2; dy <= 0; ++dy)
                for (int32_t dx = -2; dx <= 0; ++dx)
                    if (on(c + dx, r + dy))
                        out[size_t(r) * w + c] = 1;
        }
    return out;
}

// The test's own drawing of a character: the face, height and charset of
// the font under test, TextOutW of the Unicode text into a 1-bit bitmap,
// read pixel by pixel. `lit` is rows of `width` bytes, 1 for lit.
struct gdi_drawing {
    std::vector<uint8_t> lit;
    int32_t width = 0;
    int32_t height = 0;
    int32_t count() const { return int32_t(std::count(lit.begin(), lit.end(), 1)); }
};

gdi_drawing draw_with_gdi(const char* face, int32_t height, int32_t charset, const std::wstring& text, int32_t width,
                          int32_t rows)
{
    gdi_drawing out;
    out.width = width;
    out.height = rows;
    out.lit.assign(size_t(width) * rows, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, rows, 1, 1, nullptr);
    LOGFONTA description = {};
    description.lfHeight = height;
    description.lfCharSet = BYTE(charset);
    std::strncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&description);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, font);
    const RECT all = {0, 0, width, rows};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkColor(dc, 0);
    SetTextColor(dc, 0xFFFFFF);
    TextOutW(dc, 0, 0, text.c_str(), int(text.size()));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < width; ++c)
            out.lit[size_t(r) * width + c] = GetPixel(dc, c, r) != 0 ? 1 : 0;
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

std::wstring unicode_of(const std::string& bytes, UINT code_page)
{
    wchar_t text[8] = {};
    const int n = MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), text, 8);
    return std::wstring(text, size_t(std::max(n, 0)));
}

uint16_t code_of(const std::string& bytes)
{
    return bytes.size() == 1 ? uint8_t(bytes[0]) : uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
}

std::string describe(const class_map& map, int32_t w)
{
    std::string out;
    for (size_t i = 0; i < map.size(); ++i) {
        out += ".o#"[map[i]];
        if ((i + 1) % size_t(w) == 0)
            out += '\n';
    }
    return out;
}

// Watches the GDI objects of fonts: at every DeleteObject and DeleteDC, the
// object must not be selected into the DC it was made for.
struct gdi_watch {
    std::vector<HDC> dcs;
    std::vector<std::string> faults;
    int deleted_objects = 0;
    int deleted_dcs = 0;
    std::vector<std::string> installed;
};
gdi_watch watch;

HDC WINAPI watched_create_compatible_dc(HDC dc)
{
    HDC made = CreateCompatibleDC(dc);
    watch.dcs.push_back(made);
    return made;
}

BOOL WINAPI watched_delete_object(HGDIOBJ object)
{
    for (HDC dc : watch.dcs)
        if (GetCurrentObject(dc, OBJ_FONT) == object || GetCurrentObject(dc, OBJ_BITMAP) == object)
            watch.faults.push_back("deleted while selected");
    const BOOL done = DeleteObject(object);
    if (!done)
        watch.faults.push_back("DeleteObject failed");
    ++watch.deleted_objects;
    return done;
}

BOOL WINAPI watched_delete_dc(HDC dc)
{
    watch.dcs.erase(std::remove(watch.dcs.begin(), watch.dcs.end(), dc), watch.dcs.end());
    ++watch.deleted_dcs;
    return DeleteDC(dc);
}

int WINAPI watched_add_font_resource(LPCSTR name)
{
    watch.installed.push_back(name);
    return 0;  // as if the file were missing: nothing may depend on it
}

class font_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        watch = gdi_watch();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
    }
    void TearDown() override
    {
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
        gdi = gdi_defaults;
        system_glyph_reading = gdi_pixel_reading::bits;
    }

    void start(const std::string& config)
    {
        the_shell.shutdown();
        // Keys missing from the file keep their values: each start begins
        // from the defaults.
        settings = settings_block();
        folder.write("config.ini", "[Client]\nenable_background_loader=0\n" + config);
        texture_formats_chosen = false;
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
    }

    media_handle font_handle(const std::string& name, font_kind kind)
    {
        return find_or_create_media(font_media_type, name.c_str(), reinterpret_cast<uintptr_t>(&kind));
    }
    font_t* acquire_font(const std::string& name, font_kind kind)
    {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_TRUE(acquire_media(font_handle(name, kind), false, &out)) << "loads at once without a loader";
        return static_cast<font_t*>(out);
    }
    font_media_t* media_of(const std::string& name, font_kind kind)
    {
        return static_cast<font_media_t*>(media_table[font_handle(name, kind)].media);
    }
public:
    // The texture that holds the glyphs and can be locked.
    static IDirect3DTexture9* lockable_texture(font_media_t* font)
    {
        return font->managed_texture ? font->managed_texture : font->system_texture;
    }

    // Asks for the cell of code with the font's own rectangle and returns
    // the cell's texel corner.
    static bool cell_of(font_t* font, uint16_t code, int32_t* x, int32_t* y, int32_t* w, int32_t* h,
                        const uint32_t texture_size[2])
    {
        const int32_t size[2] = {font->get_advance(code), font->get_line_height()};
        float uv0[2], uv1[2];
        if (!font->get_glyph_cell(code, size, uv0, uv1))
            return false;
        *x = int32_t(uv0[0] * float(texture_size[0]) + 0.5f);
        *y = int32_t(uv0[1] * float(texture_size[1]) + 0.5f);
        *w = size[0];
        *h = size[1];
        return true;
    }

protected:
    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

// Characters of each double-byte code page, with the code page the test
// turns them into Unicode with, and single bytes between them so that a
// narrow glyph follows a wide one.
struct coded_text {
    int32_t charset;
    UINT code_page;
    std::vector<std::string> characters;
};

const coded_text cjk_texts[] = {
    {134, 936, {"\xba\xba", ".", "\xd7\xd6", "1", "\xb0\xa1", "i", "\xc4\xe3"}},  // GBK: han zi a ni
    {136, 950, {"\xa4\xa4", ".", "\xa4\xe5", "1", "\xa6\x72", "i", "\xb0\xea"}},  // Big5: zhong wen zi guo
};

// Draws each character through the font, then compares its cell with the
// test's own drawing of the Unicode character.
void expect_system_glyphs_as_gdi_draws_them(font_t* font, font_media_t* media, const coded_text& text,
                                            const char* face, int32_t height, const char* what)
{
    ASSERT_NE(font, nullptr) << what;
    std::vector<int32_t> xs, ys, ws, hs;
    for (const std::string& ch : text.characters) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(font_media::cell_of(font, code_of(ch), &x, &y, &w, &h, media->texture_size)) << what;
        xs.push_back(x), ys.push_back(y), ws.push_back(w), hs.push_back(h);
    }
    ASSERT_NE(font->get_texture(), nullptr) << what;
    IDirect3DTexture9* texture = font_media::lockable_texture(media);
    const D3DFORMAT format = format_of(texture);
    const gdi_drawing question = draw_with_gdi(face, height, text.charset, L"?", 64, 64);
    for (size_t i = 0; i < text.characters.size(); ++i) {
        const std::string& ch = text.characters[i];
        const std::wstring unicode = unicode_of(ch, text.code_page);
        ASSERT_EQ(unicode.size(), 1u) << what << ": one character";
        const gdi_drawing drawn = draw_with_gdi(face, height, text.charset, unicode, 64, 64);
        if (ch.size() == 2) {
            EXPECT_GT(drawn.count(), 20) << what << ": a real glyph for U+" << std::hex << int(unicode[0]);
            EXPECT_NE(drawn.lit, question.lit) << what << ": not the question mark of a missing glyph";
        }
        const class_map want = expected_system_glyph(drawn.lit, drawn.width, ws[i], hs[i]);
        const std::vector<uint32_t> texels = read_texels(texture, xs[i], ys[i], ws[i], hs[i]);
        class_map got(texels.size());
        for (size_t k = 0; k < texels.size(); ++k)
            got[k] = class_of(texels[k], format);
        EXPECT_EQ(got, want) << what << ", character " << i << "\ngot:\n"
                             << describe(got, ws[i]) << "wanted:\n"
                             << describe(want, ws[i]);
        for (uint32_t t : texels)
            ASSERT_EQ(t, texel_of(class_of(t, format), format)) << what << ": only the three texel values";
    }
}

TEST_F(font_media, a_missing_cjk_face_draws_gbk_and_big5_glyphs_as_gdi_draws_their_characters)
{
    for (const coded_text& text : cjk_texts)
        for (gdi_pixel_reading reading : {gdi_pixel_reading::get_pixel, gdi_pixel_reading::bits})
            for (int managed : {1, 0}) {
                system_glyph_reading = reading;
                start("use_managed_texture_for_fonts=" + std::to_string(managed) + "\n");
                ASSERT_NE(font_media_type, 0u);
                const std::string name = "NoSuchFace," + std::to_string(16) + "," + std::to_string(text.charset);
                const std::string what = name + (reading == gdi_pixel_reading::bits ? ", bits" : ", GetPixel") +
                                         (managed ? ", managed" : ", system memory");
                expect_system_glyphs_as_gdi_draws_them(acquire_font(name, font_kind_system),
                                                       media_of(name, font_kind_system), text, "NoSuchFace", 16,
                                                       what.c_str());
            }
}

TEST_F(font_media, charset_0_draws_a_double_byte_code_as_two_latin_1_characters)
{
    start("use_managed_texture_for_fonts=1\n");
    const std::string name = "NoSuchFace,16,0";
    font_t* font = acquire_font(name, font_kind_system);
    ASSERT_NE(font, nullptr);
    font_media_t* media = media_of(name, font_kind_system);
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(cell_of(font, code_of("\xba\xba"), &x, &y, &w, &h, media->texture_size));
    ASSERT_NE(font->get_texture(), nullptr);
    const gdi_drawing drawn = draw_with_gdi("NoSuchFace", 16, 0, L"\u00ba\u00ba", 64, 64);
    EXPECT_GT(drawn.count(), 4);
    const class_map want = expected_system_glyph(drawn.lit, drawn.width, w, h);
    const std::vector<uint32_t> texels = read_texels(media->managed_texture, x, y, w, h);
    class_map got(texels.size());
    for (size_t k = 0; k < texels.size(); ++k)
        got[k] = class_of(texels[k], format_of(media->managed_texture));
    EXPECT_EQ(got, want) << "got:\n" << describe(got, w) << "wanted:\n" << describe(want, w);
}

TEST_F(font_media, system_font_metrics_come_from_the_text_metrics)
{
    start("");
    const std::string name = "NoSuchFace,16,134";
    font_t* font = acquire_font(name, font_kind_system);
    ASSERT_NE(font, nullptr);
    font_media_t* media = media_of(name, font_kind_system);
    const TEXTMETRICA& metrics = media->gdi_font.metrics();
    EXPECT_EQ(font->get_line_height(), metrics.tmHeight + 2);
    EXPECT_EQ(font->get_advance(0xBABA), metrics.tmMaxCharWidth + 2) << "a double-byte character";
    EXPECT_EQ(font->get_advance(0x41), metrics.tmMaxCharWidth / 2 + 2) << "a single byte";
    EXPECT_EQ(font->get_advance(0x80), metrics.tmMaxCharWidth / 2 + 2) << "0x80 is a single byte";
    EXPECT_EQ(media->face, "NoSuchFace");
    EXPECT_EQ(media->height, 16);
    EXPECT_EQ(media->charset, 134);
    EXPECT_GE(int64_t(media->gdi_font.bitmap_width()), int64_t(metrics.tmMaxCharWidth));
    EXPECT_GE(int64_t(media->gdi_font.bitmap_height()), int64_t(metrics.tmHeight));
    EXPECT_GE(media->gdi_font.bitmap_width(), 16u) << "at least max_char_size";
    settings.single_byte_char_set = 1;
    EXPECT_EQ(font->get_advance(0xBABA), metrics.tmMaxCharWidth / 2 + 2) << "single-byte text";
}

TEST_F(font_media, a_glyph_bitmap_smaller_than_max_char_size_would_make_still_holds_the_widest_glyph)
{
    // max_char_size 8 under a 24-pixel font: a bitmap of 8 x 8 would leave
    // most of each glyph outside it, where GetPixel reads as lit.
    const coded_text& text = cjk_texts[0];
    for (gdi_pixel_reading reading : {gdi_pixel_reading::get_pixel, gdi_pixel_reading::bits}) {
        system_glyph_reading = reading;
        start("max_char_size=8\nuse_managed_texture_for_fonts=1\n");
        const std::string name = "NoSuchFace,24,134";
        expect_system_glyphs_as_gdi_draws_them(acquire_font(name, font_kind_system), media_of(name, font_kind_system),
                                               text, "NoSuchFace", 24, "max_char_size 8");
    }
}

TEST_F(font_media, unloading_selects_the_original_objects_back_before_deleting)
{
    gdi.create_compatible_dc = watched_create_compatible_dc;
    gdi.delete_object = watched_delete_object;
    gdi.delete_dc = watched_delete_dc;
    start("");
    ASSERT_NE(acquire_font("NoSuchFace,16,134", font_kind_system), nullptr);
    ASSERT_EQ(watch.dcs.size(), 1u);
    font_media_t* media = media_of("NoSuchFace,16,134", font_kind_system);
    HDC dc = media->gdi_font.dc();
    ASSERT_EQ(GetCurrentObject(dc, OBJ_FONT), media->gdi_font.font()) << "selected while loaded";
    media->unload();
    EXPECT_TRUE(watch.faults.empty()) << watch.faults.front();
    EXPECT_EQ(watch.deleted_objects, 2) << "the font and the bitmap";
    EXPECT_EQ(watch.deleted_dcs, 1);
    EXPECT_EQ(media->get_interface(), nullptr);
    media->unload();
    EXPECT_EQ(watch.deleted_objects, 2) << "a second unload deletes nothing";
}

TEST_F(font_media, fonts_that_cannot_hold_one_cell_or_a_face_gdi_cannot_hold_fail_to_load)
{
    bitmap_font_fixture wide = coded_bitmap_font(20, 10, {{0x41, 6493}});
    folder.write("wide.fnt", build_bitmap_font_file(wide));
    bitmap_font_fixture fits = coded_bitmap_font(16, 16, {{0x41, 6493}});
    folder.write("fits.fnt", build_bitmap_font_file(fits));
    std::vector<uint8_t> longer = build_bitmap_font_file(fits);
    longer.push_back(0);
    folder.write("longer.fnt", longer);
    start("font_texture_size=16\n");
    EXPECT_EQ(acquire_font("wide.fnt", font_kind_file_gbk), nullptr) << "20 texels wide in a 16-texel texture";
    EXPECT_NE(acquire_font("fits.fnt", font_kind_file_gbk), nullptr) << "exactly one cell";
    EXPECT_EQ(acquire_font("longer.fnt", font_kind_file_gbk), nullptr) << "one byte too many";
    EXPECT_EQ(acquire_font("missing.fnt", font_kind_file_gbk), nullptr);
    EXPECT_EQ(acquire_font("NoSuchFace,16,134", font_kind_system), nullptr) << "cells of 18 texels";
    EXPECT_EQ(acquire_font("NoSuchFace,12,134", font_kind_system), nullptr)
        << "cells of tmMaxCharWidth + 2, wider than 16 for a CJK face";

    start("");
    const std::string face31(31, 'F'), face32(32, 'F');
    EXPECT_NE(acquire_font(face31 + ",16,134", font_kind_system), nullptr) << "31 characters reach GDI";
    EXPECT_EQ(acquire_font(face32 + ",16,134", font_kind_system), nullptr) << "32 would be cut into another face";
}

TEST_F(font_media, a_generated_bitmap_font_is_drawn_texel_for_texel)
{
    std::vector<coded_glyph> gbk = {{0x41, 6493}, {0xA1B0, 9026}, {0x7FB0, (0xB0 - 0x81) * 190 + 63}};
    std::vector<coded_glyph> big5 = {{0x40A4, 5495}, {0xA1A4, 5558}, {0x41, 95}};
    folder.write("gbk.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, gbk)));
    folder.write("big5.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, big5)));
    for (int managed : {1, 0}) {
        start("use_managed_texture_for_fonts=" + std::to_string(managed) + "\n");
        struct case_t {
            const char* file;
            font_kind kind;
            const std::vector<coded_glyph>* codes;
            uint16_t missing;  // a code the file has no glyph for
        } cases[] = {{"gbk.fnt", font_kind_file_gbk, &gbk, 0x42}, {"big5.fnt", font_kind_file_big5, &big5, 0x42}};
        for (const case_t& k : cases) {
            font_t* font = acquire_font(k.file, k.kind);
            ASSERT_NE(font, nullptr) << k.file;
            font_media_t* media = media_of(k.file, k.kind);
            EXPECT_EQ(font->get_line_height(), 15);
            EXPECT_EQ(font->get_advance(0x41), 13);
            EXPECT_EQ(font->get_advance(0xA1B0), 13) << "every code";
            std::vector<uint16_t> codes;
            for (const coded_glyph& g : *k.codes)
                codes.push_back(g.code);
            codes.push_back(k.missing);
            std::vector<int32_t> xs, ys;
            for (uint16_t code : codes) {
                int32_t x = 0, y = 0, w = 0, h = 0;
                ASSERT_TRUE(cell_of(font, code, &x, &y, &w, &h, media->texture_size));
                xs.push_back(x), ys.push_back(y);
            }
            ASSERT_NE(font->get_texture(), nullptr);
            IDirect3DTexture9* texture = lockable_texture(media);
            for (size_t i = 0; i < codes.size(); ++i) {
                const glyph_mask want = i + 1 < codes.size() ? patterned_glyph_mask(13, 15, codes[i])
                                                             : glyph_mask(13 * 15, 0);
                const std::vector<uint32_t> texels = read_texels(texture, xs[i], ys[i], 13, 15);
                ASSERT_EQ(texels.size(), want.size());
                for (size_t t = 0; t < texels.size(); ++t)
                    ASSERT_EQ(texels[t], texel_of(want[t], format_of(texture)))
                        << k.file << ", code " << std::hex << codes[i] << std::dec << ", texel " << t % 13 << ", "
                        << t / 13;
            }
        }
    }
}

TEST_F(font_media, the_font_type_installs_simsun_and_needs_a8_or_a4r4g4b4)
{
    gdi.add_font_resource = watched_add_font_resource;
    start("install_fonts=1\n");
    EXPECT_EQ(watch.installed, std::vector<std::string>{"simsun.ttc"});
    EXPECT_NE(font_media_type, 0u) << "the result of the installation does not matter";
    EXPECT_EQ(font_texture_format, D3DFMT_A8) << "A8 first";

    watch.installed.clear();
    start("install_fonts=0\n");
    EXPECT_TRUE(watch.installed.empty());

    script = [](direct3d_script& s) { s.adapters[0].format_rules.push_back(deny_formats({D3DFMT_A8}, D3DRTYPE_TEXTURE)); };
    start("");
    EXPECT_EQ(font_texture_format, D3DFMT_A4R4G4B4);
    EXPECT_NE(font_media_type, 0u);

    script = [](direct3d_script& s) {
        s.adapters[0].format_rules.push_back(deny_formats({D3DFMT_A8, D3DFMT_A4R4G4B4}, D3DRTYPE_TEXTURE));
    };
    start("");
    EXPECT_EQ(font_texture_format, D3DFMT_UNKNOWN);
    EXPECT_EQ(font_media_type, 0u) << "refused: text draws nothing";
    const media_handle handle = font_handle("NoSuchFace,16,134", font_kind_system);
    EXPECT_EQ(get_media_type(handle), 0u) << "a placeholder";
    void* out = reinterpret_cast<void*>(1);
    EXPECT_TRUE(acquire_media(handle, false, &out));
    EXPECT_EQ(out, nullptr);
}

}  // namespace
