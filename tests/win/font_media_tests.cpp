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

// An A8 texel is all alpha, while an A4R4G4B4 texel keeps alpha in its top four bits: 0x7777 >> 12
// is 7, neither 0 nor 15, so it is background. Any alpha between the two ends counts as
// background, so a test that cares about the exact value has to compare with texel_of as well.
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

// Gives the one exact texel for a class, so texel_of(class_of(t)) equals t just for the three
// values listed here. The kind indexes the tables and must be 0 to 2. The order is background,
// border, body, which differs from fake_glyph_texel, where 1 is the body.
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
    // Whatever is not A8 is read as 16 bits, which fits the two formats the font type chooses
    // between.
    const uint32_t bytes = format == D3DFMT_A8 ? 1 : 2;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        // The failure is recorded but does not end the test, and the caller gets an empty list.
        // Callers that index the result have to check its size first.
        ADD_FAILURE() << "the glyph texture does not lock";
        return out;
    }
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            // Starts at zero because the copy fills just the low one or two bytes, and the upper
            // bytes must not hold leftovers when texels are compared.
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
    // Takes a position in GDI's drawing, not in the cell. The limits are w - 2 and h - 2 because
    // the ring needs one texel on either side: a cell 18 wide has room for pixels 0 to 15.
    // Positions outside the drawing count as unlit.
    auto on = [&](int32_t c, int32_t r) {
        return c >= 0 && r >= 0 && c < w - 2 && r < h - 2 && c < lit_width && lit[size_t(r) * lit_width + c] != 0;
    };
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            // Pixel 0, 0 lands on texel 1, 1, hence the shift by one. Body is tested first and
            // wins, so a lit pixel next to another is not overwritten by its neighbour's border.
            if (on(c - 1, r - 1)) {
                out[size_t(r) * w + c] = 2;
                continue;
            }
            // The pixels that touch texel c, r are c - 2 to c across and r - 2 to r down. A lone
            // lit pixel at 0, 0 therefore turns texels 0 to 2 in both directions into border,
            // except for the body at 1, 1.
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

// Calls GDI directly and not through the gdi table, so the expected picture does not depend on the
// code under test and is not counted by the watch. The caller has to pass a bitmap large enough
// for the text, because anything beyond width and rows is cut off.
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
    // The charset takes part in GDI's choice of a substitute when the face does not exist, so it
    // must match the font under test or another face would be drawn.
    description.lfCharSet = BYTE(charset);
    // At most 31 characters are copied into a zeroed structure, so the name stays terminated even
    // when it is cut.
    std::strncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&description);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, font);
    const RECT all = {0, 0, width, rows};
    // A bitmap created without initial bits has undefined contents, so it is cleared before the
    // text is drawn.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkColor(dc, 0);
    SetTextColor(dc, 0xFFFFFF);
    TextOutW(dc, 0, 0, text.c_str(), int(text.size()));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < width; ++c)
            out.lit[size_t(r) * width + c] = GetPixel(dc, c, r) != 0 ? 1 : 0;
    // GDI does not properly delete a font or bitmap that is still selected into a device context,
    // so the original objects go back in first.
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
    // A failed conversion gives 0 and so an empty string, which the caller catches by asking for
    // exactly one character.
    const int n = MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), text, 8);
    return std::wstring(text, size_t(std::max(n, 0)));
}

// The first byte of a pair is the low byte of the code: the bytes D7 D6 become 0xD6D7. The casts
// to uint8_t keep bytes above 0x7F from being sign-extended where char is signed. The input has to
// hold one or two bytes.
uint16_t code_of(const std::string& bytes)
{
    return bytes.size() == 1 ? uint8_t(bytes[0]) : uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
}

std::string describe(const class_map& map, int32_t w)
{
    std::string out;
    for (size_t i = 0; i < map.size(); ++i) {
        // Background prints as a dot, border as o and body as a hash, and a line ends after w
        // texels so that two maps can be compared by eye in a failure message.
        out += ".o#"[map[i]];
        if ((i + 1) % size_t(w) == 0)
            out += '\n';
    }
    return out;
}

// Watches the GDI objects of fonts: at every DeleteObject and DeleteDC, the
// object must not be selected into the DC it was made for.
struct gdi_watch {
    // Contexts that were created and not yet deleted; an entry has to leave before its handle
    // dies, because watched_delete_object queries them all.
    std::vector<HDC> dcs;
    std::vector<std::string> faults;
    int deleted_objects = 0;
    int deleted_dcs = 0;
    std::vector<std::string> installed;
};
// Global because the hooks are plain functions with no argument to carry a test's state. SetUp
// replaces it with an empty one, so counts do not leak between tests.
gdi_watch watch;

HDC WINAPI watched_create_compatible_dc(HDC dc)
{
    HDC made = CreateCompatibleDC(dc);
    watch.dcs.push_back(made);
    return made;
}

BOOL WINAPI watched_delete_object(HGDIOBJ object)
{
    // The selection has to be looked up before the deletion, while the handle is still valid to
    // compare. Fonts and bitmaps are the two kinds checked.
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
    // Taken off the list before it is deleted, so that later object deletions do not ask a dead
    // context for its selection.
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
        // Direct3D is looked up through this function, which is how the double gets between the
        // shell and the real library.
        win32.get_proc_address = get_proc_address_through_double;
        // The callback looks at script when it runs, not now, so a test can assign a script before
        // any start and change it between starts. It captures the fixture, which is why TearDown
        // has to clear it.
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
    }
    void TearDown() override
    {
        // The shell goes down first, while the callbacks and the gdi table it was running with are
        // still in place. Only then are the globals put back for the next test.
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
        gdi = gdi_defaults;
        system_glyph_reading = gdi_pixel_reading::bits;
    }

    void start(const std::string& config)
    {
        // A test may start several times with different settings, so the previous shell is closed
        // before its configuration is replaced.
        the_shell.shutdown();
        // Keys missing from the file keep their values: each start begins
        // from the defaults.
        settings = settings_block();
        // Turning the background loader off makes a font load inside acquire_media, which
        // acquire_font relies on. The caller's lines join the same section and need their own line
        // ends.
        folder.write("config.ini", "[Client]\nenable_background_loader=0\n" + config);
        // Cleared so that the texture formats are chosen anew, since a script may deny formats
        // that the previous start had settled on.
        texture_formats_chosen = false;
        // A failed assertion here leaves start but not the test that called it, so the test runs
        // on and fails at its next check.
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
    }

    media_handle font_handle(const std::string& name, font_kind kind)
    {
        // The kind travels as the address of this function's parameter, which is valid only until
        // the function returns. It must therefore be read during the call and not kept.
        return find_or_create_media(font_media_type, name.c_str(), reinterpret_cast<uintptr_t>(&kind));
    }
    font_t* acquire_font(const std::string& name, font_kind kind)
    {
        // Starts as a non-null marker, so a null result shows that acquire_media wrote it and did
        // not merely leave the variable alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_TRUE(acquire_media(font_handle(name, kind), false, &out)) << "loads at once without a loader";
        return static_cast<font_t*>(out);
    }
    // Finds the media by the same name and kind as acquire_font, so a test can look at the
    // internals behind the interface it holds. The cast is unchecked and fits just the media of
    // the font type.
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
        // The rectangle is the character's own advance by the line height, so a single-byte
        // character of a system font gets a narrower one than a double-byte character.
        const int32_t size[2] = {font->get_advance(code), font->get_line_height()};
        float uv0[2], uv1[2];
        // The outputs are untouched on failure. On success the uv corner is scaled back to texels,
        // and the added half rounds to the nearest one: a product of 17.9999 becomes 18 where
        // plain truncation would give 17. The size passed in must be that of the texture the cell
        // lies in.
        if (!font->get_glyph_cell(code, size, uv0, uv1))
            return false;
        *x = int32_t(uv0[0] * float(texture_size[0]) + 0.5f);
        *y = int32_t(uv0[1] * float(texture_size[1]) + 0.5f);
        *w = size[0];
        *h = size[1];
        return true;
    }

protected:
    // Changes the behaviour of the Direct3D double for the next start. Left empty, the double runs
    // unscripted.
    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    // Refers into root and so has to be declared after it, because members are initialised in the
    // order of declaration.
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

// Characters of each double-byte code page, with the code page the test
// turns them into Unicode with, and single bytes between them so that a
// narrow glyph follows a wide one.
struct coded_text {
    int32_t charset;
    UINT code_page;
    // One or two bytes per entry, in the code page above; code_of turns them into the code for the
    // font and unicode_of into the character for GDI.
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
    // All cells are requested before the texture, which makes the text one batch: no cell can be
    // given to another character before the comparison below.
    for (const std::string& ch : text.characters) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(font_media::cell_of(font, code_of(ch), &x, &y, &w, &h, media->texture_size)) << what;
        xs.push_back(x), ys.push_back(y), ws.push_back(w), hs.push_back(h);
    }
    // This call paints the pending glyphs, so it has to come before any texel is read.
    ASSERT_NE(font->get_texture(), nullptr) << what;
    // The texture returned by the font may be a default-pool copy that does not lock, so the
    // texels come from the one that does.
    IDirect3DTexture9* texture = font_media::lockable_texture(media);
    const D3DFORMAT format = format_of(texture);
    // A code that fails to convert is typically drawn as a question mark, so this picture serves
    // as the counterexample for the double-byte characters.
    const gdi_drawing question = draw_with_gdi(face, height, text.charset, L"?", 64, 64);
    for (size_t i = 0; i < text.characters.size(); ++i) {
        const std::string& ch = text.characters[i];
        const std::wstring unicode = unicode_of(ch, text.code_page);
        ASSERT_EQ(unicode.size(), 1u) << what << ": one character";
        const gdi_drawing drawn = draw_with_gdi(face, height, text.charset, unicode, 64, 64);
        // Applies to double-byte characters alone, since a full stop has too few pixels to pass.
        // Without the check, a blank or substitute glyph on both sides would compare equal.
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
        // The class comparison accepts any middling alpha as background. Going to the class and
        // back pins the value: an A8 texel of 0x40 would come back as 0x7F and fail.
        for (uint32_t t : texels)
            ASSERT_EQ(t, texel_of(class_of(t, format), format)) << what << ": only the three texel values";
    }
}

// Runs both code pages through both ways of reading GDI's pixels and both kinds of texture, eight
// combinations, and expects the same picture from all. The message names the combination that
// failed.
TEST_F(font_media, a_missing_cjk_face_draws_gbk_and_big5_glyphs_as_gdi_draws_their_characters)
{
    for (const coded_text& text : cjk_texts)
        for (gdi_pixel_reading reading : {gdi_pixel_reading::get_pixel, gdi_pixel_reading::bits})
            for (int managed : {1, 0}) {
                // Not part of settings, so start leaves it alone and TearDown has to put it back.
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

// Under these charsets the two bytes of a code are not a pair. 0xBABA is expected as the character
// U+00BA drawn twice inside a single cell.
TEST_F(font_media, charsets_0_and_1_draw_a_double_byte_code_as_two_latin_1_characters)
{
    start("use_managed_texture_for_fonts=1\n");
    for (int32_t charset : {0, 1}) {
        const std::string name = "NoSuchFace,16," + std::to_string(charset);
        font_t* font = acquire_font(name, font_kind_system);
        ASSERT_NE(font, nullptr) << name;
        font_media_t* media = media_of(name, font_kind_system);
        int32_t x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(cell_of(font, code_of("\xba\xba"), &x, &y, &w, &h, media->texture_size));
        ASSERT_NE(font->get_texture(), nullptr);
        const gdi_drawing drawn = draw_with_gdi("NoSuchFace", 16, charset, L"\u00ba\u00ba", 64, 64);
        // An empty drawing would match an empty cell, so some lit pixels are required before the
        // comparison means anything.
        EXPECT_GT(drawn.count(), 4) << name;
        const class_map want = expected_system_glyph(drawn.lit, drawn.width, w, h);
        const std::vector<uint32_t> texels = read_texels(media->managed_texture, x, y, w, h);
        class_map got(texels.size());
        for (size_t k = 0; k < texels.size(); ++k)
            got[k] = class_of(texels[k], format_of(media->managed_texture));
        EXPECT_EQ(got, want) << name << "\ngot:\n" << describe(got, w) << "wanted:\n" << describe(want, w);
    }
}

// The two extra texels in each size are the border ring, one on either side. A single byte gets
// half the widest width before they are added, so a widest width of 16 gives advances of 18 and
// 10.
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
    // Both sides are widened to a signed type, since the bitmap sizes are unsigned and the text
    // metrics are signed.
    EXPECT_GE(int64_t(media->gdi_font.bitmap_width()), int64_t(metrics.tmMaxCharWidth));
    EXPECT_GE(int64_t(media->gdi_font.bitmap_height()), int64_t(metrics.tmHeight));
    EXPECT_GE(media->gdi_font.bitmap_width(), 16u) << "at least max_char_size";
    // The font is already loaded when this changes, so the next check also shows that the advance
    // is worked out from the setting at the time of the call.
    settings.single_byte_char_set = 1;
    EXPECT_EQ(font->get_advance(0xBABA), metrics.tmMaxCharWidth / 2 + 2) << "single-byte text";
}

TEST_F(font_media, a_glyph_bitmap_smaller_than_max_char_size_would_make_still_holds_the_widest_glyph)
{
    // max_char_size 8 under a 24-pixel font: a bitmap of 8 x 8 would leave
    // most of each glyph outside it, where GetPixel reads as lit.
    const coded_text& text = cjk_texts[0];
    // Both readings are tried because they reach the bitmap by different routes, and a glyph that
    // overruns it need not go wrong in the same way in both.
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
    // The hooks go in before start, because a context made without them would be missing from the
    // watch and its deletions would go unchecked.
    gdi.create_compatible_dc = watched_create_compatible_dc;
    gdi.delete_object = watched_delete_object;
    gdi.delete_dc = watched_delete_dc;
    start("");
    ASSERT_NE(acquire_font("NoSuchFace,16,134", font_kind_system), nullptr);
    ASSERT_EQ(watch.dcs.size(), 1u);
    font_media_t* media = media_of("NoSuchFace,16,134", font_kind_system);
    HDC dc = media->gdi_font.dc();
    // Proves that the font really is selected at this point; otherwise the watch would have
    // nothing to catch and the test would pass for no reason.
    ASSERT_EQ(GetCurrentObject(dc, OBJ_FONT), media->gdi_font.font()) << "selected while loaded";
    // Called on the media itself and not through the table, so it can be repeated below and runs
    // before the shell shuts down.
    media->unload();
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(watch.faults.empty()) << watch.faults.front();
    EXPECT_EQ(watch.deleted_objects, 2) << "the font and the bitmap";
    EXPECT_EQ(watch.deleted_dcs, 1);
    EXPECT_EQ(media->get_interface(), nullptr);
    media->unload();
    EXPECT_EQ(watch.deleted_objects, 2) << "a second unload deletes nothing";
}

TEST_F(font_media, fonts_that_cannot_hold_one_cell_or_a_face_gdi_cannot_hold_fail_to_load)
{
    // Both fixtures meet a 16-texel texture: 16 / 20 gives no cell across, while 16 / 16 gives
    // exactly one in each direction.
    bitmap_font_fixture wide = coded_bitmap_font(20, 10, {{0x41, 6493}});
    folder.write("wide.fnt", build_bitmap_font_file(wide));
    bitmap_font_fixture fits = coded_bitmap_font(16, 16, {{0x41, 6493}});
    folder.write("fits.fnt", build_bitmap_font_file(fits));
    std::vector<uint8_t> longer = build_bitmap_font_file(fits);
    // One byte after the last glyph is enough to have the file refused, so its length has to match
    // exactly and not merely suffice.
    longer.push_back(0);
    folder.write("longer.fnt", longer);
    start("font_texture_size=16\n");
    EXPECT_EQ(acquire_font("wide.fnt", font_kind_file_gbk), nullptr) << "20 texels wide in a 16-texel texture";
    EXPECT_NE(acquire_font("fits.fnt", font_kind_file_gbk), nullptr) << "exactly one cell";
    EXPECT_EQ(acquire_font("longer.fnt", font_kind_file_gbk), nullptr) << "one byte too many";
    EXPECT_EQ(acquire_font("missing.fnt", font_kind_file_gbk), nullptr);
    // 16 pixels and the two border texels make 18, more than the texture has. The next case is
    // about 14 rows high and would fit, so there it is the width that fails.
    EXPECT_EQ(acquire_font("NoSuchFace,16,134", font_kind_system), nullptr) << "cells of 18 texels";
    EXPECT_EQ(acquire_font("NoSuchFace,12,134", font_kind_system), nullptr)
        << "cells of tmMaxCharWidth + 2, wider than 16 for a CJK face";

    start("");
    // GDI's face name field has 32 bytes including the terminator, so 31 is the longest name that
    // arrives whole.
    const std::string face31(31, 'F'), face32(32, 'F');
    EXPECT_NE(acquire_font(face31 + ",16,134", font_kind_system), nullptr) << "31 characters reach GDI";
    EXPECT_EQ(acquire_font(face32 + ",16,134", font_kind_system), nullptr) << "32 would be cut into another face";
}

TEST_F(font_media, a_generated_bitmap_font_is_drawn_texel_for_texel)
{
    // A GBK index is (lead - 0x81) * 190 plus the place of the trail byte, and the lead is the low
    // byte of the code. For 0xA1B0 that is 47 * 190 + 96 = 9026, and 0x7FB0, whose trail is 0x7F,
    // takes place 63 of the same lead: 8993.
    std::vector<coded_glyph> gbk = {{0x41, 6493}, {0xA1B0, 9026}, {0x7FB0, (0xB0 - 0x81) * 190 + 63}};
    // Big5 has 157 places per lead byte, so 0x40A4 is (0xA4 - 0x81) * 157 = 5495. The trails 0x40
    // to 0x7E take 63 places and 0xA1 follows them, which puts 0xA1A4 at 5558.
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
            // The sizes are those of the file with nothing added, unlike a system font: the cells
            // of a bitmap font already contain their border.
            EXPECT_EQ(font->get_line_height(), 15);
            EXPECT_EQ(font->get_advance(0x41), 13);
            EXPECT_EQ(font->get_advance(0xA1B0), 13) << "every code";
            std::vector<uint16_t> codes;
            for (const coded_glyph& g : *k.codes)
                codes.push_back(g.code);
            // The missing code goes last, and the loop that compares the cells recognises it by
            // that position.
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
                // The last entry expects pure background, so a code without a glyph must still get
                // a cell and must have it cleared.
                const glyph_mask want = i + 1 < codes.size() ? patterned_glyph_mask(13, 15, codes[i])
                                                             : glyph_mask(13 * 15, 0);
                const std::vector<uint32_t> texels = read_texels(texture, xs[i], ys[i], 13, 15);
                // Stops here when the lock failed and the list is empty, since the loop below
                // indexes both lists by the same count.
                ASSERT_EQ(texels.size(), want.size());
                // The fixture's masks use the same class numbers as texel_of, so raw texel values
                // are compared and not just classes.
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
    // The hook reports that no font was added, which lets the test show that the font type
    // registers regardless.
    gdi.add_font_resource = watched_add_font_resource;
    start("install_fonts=1\n");
    EXPECT_EQ(watch.installed, std::vector<std::string>{"simsun.ttc"});
    EXPECT_NE(font_media_type, 0u) << "the result of the installation does not matter";
    EXPECT_EQ(font_texture_format, D3DFMT_A8) << "A8 first";

    // Starting again does not reset the watch, so the earlier entry has to be removed before an
    // empty list can mean anything.
    watch.installed.clear();
    start("install_fonts=0\n");
    EXPECT_TRUE(watch.installed.empty());

    // The rule reaches the double when the next start prepares it. It replaces the earlier script
    // as a whole, and the one further down denies both formats.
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
    // With the type refused, the name still gets a handle. It belongs to type 0 and is acquired at
    // once with a null interface, so callers need no special case.
    const media_handle handle = font_handle("NoSuchFace,16,134", font_kind_system);
    EXPECT_EQ(get_media_type(handle), 0u) << "a placeholder";
    void* out = reinterpret_cast<void*>(1);
    EXPECT_TRUE(acquire_media(handle, false, &out));
    EXPECT_EQ(out, nullptr);
}

}  // namespace

namespace {

// The alpha of every texel of a texture as the device samples it: the
// texture drawn 1:1 into a render target with point sampling and its alpha
// replicated into the colour, read back. Default-pool textures cannot be
// locked; this is how the copy that is drawn is seen.
std::vector<uint8_t> drawn_alpha(IDirect3DTexture9* texture)
{
    std::vector<uint8_t> out;
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(0, &description);
    IDirect3DDevice9* device = current_gpu->get_device();
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* previous = nullptr;
    IDirect3DSurface9* copy = nullptr;
    // The target has the texture's own size, so one texel falls on one pixel. The second surface
    // is needed because a render target in video memory is read back through a system-memory
    // surface of the same size and format.
    if (FAILED(device->CreateRenderTarget(description.Width, description.Height, D3DFMT_A8R8G8B8,
                                          D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr)) ||
        FAILED(device->CreateOffscreenPlainSurface(description.Width, description.Height, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &copy, nullptr))) {
        ADD_FAILURE() << "no render target";
        if (target)
            target->Release();
        return out;
    }
    device->GetRenderTarget(0, &previous);
    device->SetRenderTarget(0, target);
    // The low byte of this colour is 0x56, which is none of the alpha values a glyph texture uses,
    // so a pixel the quad missed stands out in the result.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Copies the sampled alpha into red, green and blue, so the low byte of a pixel read back is
    // the alpha of the texel.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Without shaders the fixed-function pipeline runs, which the texture stage states above and
    // the pre-transformed vertices below depend on.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves, so the quad
    // is moved by half a pixel. For 128 texels it runs from -0.5 to 127.5; without the shift,
    // point sampling would fall on the edges between texels.
    const float w = float(description.Width) - 0.5f, h = float(description.Height) - 0.5f;
    const float quad[4][6] = {
        {-0.5f, -0.5f, 0, 1, 0, 0}, {w, -0.5f, 0, 1, 1, 0}, {-0.5f, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    device->EndScene();
    device->SetTexture(0, nullptr);
    device->SetRenderTarget(0, previous);
    // GetRenderTarget added a reference to the surface, which has to be given back once it is set
    // again.
    if (previous)
        previous->Release();
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetRenderTargetData(target, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // The pitch is in bytes and may exceed the width, so it is divided by 4 to step over
        // pixels. The cast keeps the low byte, where the alpha was replicated.
        for (UINT y = 0; y < description.Height; ++y)
            for (UINT x = 0; x < description.Width; ++x)
                out.push_back(uint8_t(static_cast<const uint32_t*>(locked.pBits)[size_t(y) * locked.Pitch / 4 + x]));
        copy->UnlockRect();
    } else {
        ADD_FAILURE() << "the render target does not read back";
    }
    copy->Release();
    target->Release();
    return out;
}

// The alpha of every texel of a lockable glyph texture, widened to 8 bits
// as the device samples it.
std::vector<uint8_t> locked_alpha(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(0, &description);
    const std::vector<uint32_t> texels = read_texels(texture, 0, 0, int32_t(description.Width), int32_t(description.Height));
    std::vector<uint8_t> out;
    // Four bits are widened by repeating them: 7 becomes 0x77 and 15 becomes 0xFF. The result can
    // then be compared with drawn_alpha directly.
    for (uint32_t t : texels)
        out.push_back(description.Format == D3DFMT_A8 ? uint8_t(t) : uint8_t((t >> 12) * 0x11));
    return out;
}

// Face, height and charset in one name. The face does not exist, so GDI picks a substitute and the
// tests do not depend on one particular font.
const char* const system_font_name = "NoSuchFace,16,134";
const std::vector<std::string> some_gbk = {"\xba\xba", "A", "\xd7\xd6", "g", "\xb0\xa1"};

// The classes of the rectangles of a font's cells, after asking for codes
// and uploading them.
std::vector<class_map> glyph_classes(font_media* test, font_t* font, font_media_t* media,
                                     const std::vector<uint16_t>& codes)
{
    std::vector<class_map> out;
    std::vector<int32_t> xs, ys, ws, hs;
    for (uint16_t code : codes) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        // A function that returns a value cannot use the fatal assertions, so a missing cell is
        // recorded here and leaves an empty rectangle at 0, 0.
        EXPECT_TRUE(test->cell_of(font, code, &x, &y, &w, &h, media->texture_size));
        xs.push_back(x), ys.push_back(y), ws.push_back(w), hs.push_back(h);
    }
    EXPECT_NE(font->get_texture(), nullptr);
    IDirect3DTexture9* texture = test->lockable_texture(media);
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::vector<uint32_t> texels = read_texels(texture, xs[i], ys[i], ws[i], hs[i]);
        class_map map;
        for (uint32_t t : texels)
            map.push_back(class_of(t, format_of(texture)));
        out.push_back(map);
    }
    return out;
}

TEST_F(font_media, a8_and_a4r4g4b4_glyph_textures_hold_the_same_glyphs)
{
    folder.write("gbk.fnt", build_bitmap_font_file(coded_bitmap_font(12, 14, {{0x41, 6493}, {0xA1B0, 9026}})));
    std::vector<uint16_t> system_codes;
    for (const std::string& ch : some_gbk)
        system_codes.push_back(code_of(ch));
    const std::vector<uint16_t> file_codes = {0x41, 0xA1B0, 0x42};
    // Indexed by format first, 0 for A8 and 1 for A4R4G4B4, and then by font, 0 for the system
    // font and 1 for the file.
    std::vector<class_map> results[2][2];
    for (int a4 : {0, 1}) {
        // The first pass gets an empty script, so A8 is available; the second denies it and forces
        // the fallback.
        script = a4 ? [](direct3d_script& s) {
            s.adapters[0].format_rules.push_back(deny_formats({D3DFMT_A8}, D3DRTYPE_TEXTURE));
        } : std::function<void(direct3d_script&)>();
        start("use_managed_texture_for_fonts=1\n");
        // Without this check a denial that had no effect would compare A8 with itself and pass.
        ASSERT_EQ(font_texture_format, a4 ? D3DFMT_A4R4G4B4 : D3DFMT_A8);
        font_t* system = acquire_font(system_font_name, font_kind_system);
        font_t* file = acquire_font("gbk.fnt", font_kind_file_gbk);
        ASSERT_NE(system, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(format_of(lockable_texture(media_of(system_font_name, font_kind_system))),
                  a4 ? D3DFMT_A4R4G4B4 : D3DFMT_A8);
        results[a4][0] = glyph_classes(this, system, media_of(system_font_name, font_kind_system), system_codes);
        results[a4][1] = glyph_classes(this, file, media_of("gbk.fnt", font_kind_file_gbk), file_codes);
    }
    EXPECT_EQ(results[0][0], results[1][0]) << "system font";
    EXPECT_EQ(results[0][1], results[1][1]) << "file font";
    // Two empty results would be equal, and so would two blank glyphs. This check and the next
    // rule out both.
    ASSERT_FALSE(results[0][0].empty());
    EXPECT_GT(std::count(results[0][0][0].begin(), results[0][0][0].end(), 2), 20) << "a glyph was drawn";
}

TEST_F(font_media, the_default_pool_copy_shows_what_the_managed_texture_holds)
{
    std::vector<uint16_t> codes;
    for (const std::string& ch : some_gbk)
        codes.push_back(code_of(ch));
    std::vector<uint8_t> alpha[2];
    for (int managed : {1, 0}) {
        start("use_managed_texture_for_fonts=" + std::to_string(managed) + "\nfont_texture_size=128\n");
        font_t* font = acquire_font(system_font_name, font_kind_system);
        ASSERT_NE(font, nullptr);
        font_media_t* media = media_of(system_font_name, font_kind_system);
        // One size, the widest advance, is used for all the codes, so the rectangles to keep can
        // be told from the cell number alone further down.
        const int32_t size[2] = {font->get_advance(0xBABA), font->get_line_height()};
        float uv0[2], uv1[2];
        for (uint16_t code : codes)
            ASSERT_TRUE(font->get_glyph_cell(code, size, uv0, uv1));
        IDirect3DTexture9* texture = font->get_texture();
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC description = {};
        texture->GetLevelDesc(0, &description);
        EXPECT_EQ(description.Pool, managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT);
        EXPECT_EQ(texture, managed ? media->managed_texture : media->default_texture);
        alpha[managed] = drawn_alpha(texture);
        // The written cells; the rest of a new texture holds no glyph.
        const int32_t cells_wide = 128 / media->cell_width;
        for (size_t i = 0; i < alpha[managed].size(); ++i) {
            const int32_t x = int32_t(i % 128), y = int32_t(i / 128);
            const int32_t cell = (y / media->cell_height) * cells_wide + x / media->cell_width;
            // Texels outside the requested rectangles are set to the background value, because the
            // two textures need not agree where nothing was drawn. The test counts on its five
            // codes taking the first cells of the top row in order.
            if (y >= media->cell_height || cell >= int32_t(codes.size()) || x >= cells_wide * media->cell_width ||
                x % media->cell_width >= size[0])
                alpha[managed][i] = 0x7F;
        }
        if (!managed) {
            // Compares the untouched alpha, rest of the texture included, since the first transfer
            // to a new copy has to be complete.
            EXPECT_EQ(drawn_alpha(texture), locked_alpha(media->system_texture)) << "a new copy is a whole copy";
        }
    }
    // Also catches a failed read-back, where both lists would be empty and equal.
    ASSERT_EQ(alpha[0].size(), 128u * 128u);
    EXPECT_EQ(alpha[0], alpha[1]) << "the default copy draws what the managed texture draws";
    EXPECT_GT(std::count(alpha[0].begin(), alpha[0].end(), uint8_t(0xFF)), 60) << "body texels";
    EXPECT_GT(std::count(alpha[0].begin(), alpha[0].end(), uint8_t(0)), 60) << "border texels";
}

TEST_F(font_media, the_default_copy_moves_only_dirty_cells_and_all_of_the_texture_after_a_device_loss)
{
    start("use_managed_texture_for_fonts=0\nfont_texture_size=128\n");
    font_t* font = acquire_font(system_font_name, font_kind_system);
    ASSERT_NE(font, nullptr);
    font_media_t* media = media_of(system_font_name, font_kind_system);
    const int32_t size[2] = {font->get_advance(0xBABA), font->get_line_height()};
    float uv0[2], uv1[2];
    ASSERT_TRUE(font->get_glyph_cell(0xBABA, size, uv0, uv1));
    // The first request makes the copy, fills it and leaves nothing dirty, which is the state the
    // later steps start from.
    IDirect3DTexture9* copy = font->get_texture();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(media->default_texture_dirty, 0);

    // Texels the test writes into the system texture without marking them
    // dirty, in the bottom row, far from any cell.
    auto scribble = [&](uint8_t value) {
        D3DLOCKED_RECT locked;
        // The flag keeps Direct3D from recording the lock as a change, so the update that follows
        // has no reason to transfer this row. Writing one byte per texel takes an A8 texture for
        // granted.
        ASSERT_TRUE(SUCCEEDED(media->system_texture->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE)));
        for (int x = 0; x < 128; ++x)
            static_cast<uint8_t*>(locked.pBits)[size_t(127) * locked.Pitch + x] = value;
        media->system_texture->UnlockRect(0);
    };
    scribble(0xFF);
    // A second glyph makes one cell dirty, which forces an update while the scribbled row stays
    // unmarked.
    ASSERT_TRUE(font->get_glyph_cell(0xD6D7, size, uv0, uv1));
    IDirect3DTexture9* again = font->get_texture();
    EXPECT_EQ(again, copy) << "the same copy, refreshed";
    std::vector<uint8_t> shown = drawn_alpha(again);
    std::vector<uint8_t> held = locked_alpha(media->system_texture);
    ASSERT_EQ(shown.size(), held.size());
    // The system texture holds 0xFF in the whole bottom row by now, so finding it in the copy
    // would mean that more than the new cell was moved.
    EXPECT_NE(shown[127 * 128 + 5], 0xFF) << "the untouched row was not copied: only the new cell's rectangle";
    // Covers the cells of both glyphs, the one from the first copy and the one just added.
    for (int32_t y = 0; y < size[1]; ++y)
        for (int32_t x = 0; x < 2 * media->cell_width; ++x)
            ASSERT_EQ(shown[size_t(y) * 128 + x], held[size_t(y) * 128 + x]) << "cells " << x << ", " << y;

    // Nothing pending and nothing dirty: no copy is made.
    const size_t updates = direct3d_double::latest()->count(device_method::update_texture);
    EXPECT_EQ(font->get_texture(), copy);
    EXPECT_EQ(direct3d_double::latest()->count(device_method::update_texture), updates);

    // A default-pool texture has to be released before the device can be reset, so the copy goes.
    // The system texture stays and is what the copy is rebuilt from.
    notify_media_device_lost();
    EXPECT_EQ(media->default_texture, nullptr);
    EXPECT_NE(media->get_interface(), nullptr) << "the font stays usable";
    IDirect3DTexture9* fresh = font->get_texture();
    ASSERT_NE(fresh, nullptr);
    shown = drawn_alpha(fresh);
    // held was read before the loss, so equality shows both that the system texture survived
    // unchanged and that the new copy took all of it.
    EXPECT_EQ(shown, held) << "a new copy takes the whole texture, the scribbled row too";
}

TEST_F(font_media, a_default_copy_that_cannot_be_made_is_not_tried_again_until_a_device_loss)
{
    start("use_managed_texture_for_fonts=0\n");
    font_t* font = acquire_font(system_font_name, font_kind_system);
    ASSERT_NE(font, nullptr);
    font_media_t* media = media_of(system_font_name, font_kind_system);
    direct3d_double* d3d = direct3d_double::latest();
    // Makes the next texture creation fail as if video memory had run out. The font is already
    // loaded, so the creation it hits is that of the copy.
    d3d->script.device.results[device_method::create_texture].push_back(D3DERR_OUTOFVIDEOMEMORY);
    const size_t creations = d3d->count(device_method::create_texture);
    const int32_t size[2] = {font->get_advance(0x41), font->get_line_height()};
    float uv0[2], uv1[2];
    ASSERT_TRUE(font->get_glyph_cell(0x41, size, uv0, uv1));
    EXPECT_EQ(font->get_texture(), nullptr) << "the batch draws nothing";
    EXPECT_EQ(media->default_texture_failed, 1);
    EXPECT_EQ(font->get_texture(), nullptr);
    // The texture was asked for twice, yet one creation was counted: the failure is remembered, so
    // text drawn every frame does not repeat a hopeless attempt.
    EXPECT_EQ(d3d->count(device_method::create_texture), creations + 1) << "one attempt";
    EXPECT_TRUE(media->cache.pending_cells.empty()) << "the glyph went into the system texture all the same";
    // The loss clears the remembered failure, and as the scripted error is used up, the next
    // request succeeds and shows the glyph that was stored meanwhile.
    notify_media_device_lost();
    EXPECT_EQ(media->default_texture_failed, 0);
    IDirect3DTexture9* copy = font->get_texture();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(drawn_alpha(copy), locked_alpha(media->system_texture));
}

TEST_F(font_media, glyphs_whose_texture_did_not_lock_are_uploaded_by_the_next_request)
{
    start("use_managed_texture_for_fonts=1\n");
    font_t* font = acquire_font(system_font_name, font_kind_system);
    ASSERT_NE(font, nullptr);
    font_media_t* media = media_of(system_font_name, font_kind_system);
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(cell_of(font, 0xBABA, &x, &y, &w, &h, media->texture_size));
    // The test holds the lock, so the font's own lock fails.
    D3DLOCKED_RECT held;
    // A texture level that is already locked refuses a second lock, which is how the font's own
    // attempt is made to fail.
    ASSERT_TRUE(SUCCEEDED(media->managed_texture->LockRect(0, &held, nullptr, 0)));
    // Fills the texture with background, so any body texel found later must have been painted by
    // the font. The byte count is the pitch times the height, padding included.
    std::memset(held.pBits, 0x7F, size_t(held.Pitch) * media->texture_size[1]);
    EXPECT_EQ(font->get_texture(), media->managed_texture);
    media->managed_texture->UnlockRect(0);
    // The cell has to stay in the pending list; dropping it would leave a blank glyph that the
    // cache takes for a finished one.
    EXPECT_EQ(media->cache.pending_cells.size(), 1u) << "still pending";
    std::vector<uint32_t> texels = read_texels(media->managed_texture, x, y, w, h);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xFFu), 0) << "nothing was drawn through the failed lock";

    // Another batch: its texture request draws the glyph left over too.
    int32_t x2 = 0, y2 = 0, w2 = 0, h2 = 0;
    // The first code is not asked for again, so its glyph can appear only because it was still
    // pending.
    ASSERT_TRUE(cell_of(font, 0xD6D7, &x2, &y2, &w2, &h2, media->texture_size));
    EXPECT_EQ(font->get_texture(), media->managed_texture);
    EXPECT_TRUE(media->cache.pending_cells.empty());
    texels = read_texels(media->managed_texture, x, y, w, h);
    EXPECT_GT(std::count(texels.begin(), texels.end(), 0xFFu), 20) << "the first glyph's body";
    texels = read_texels(media->managed_texture, x2, y2, w2, h2);
    EXPECT_GT(std::count(texels.begin(), texels.end(), 0xFFu), 20) << "the second glyph's body";
}

TEST_F(font_media, a_small_texture_turns_its_cells_over_and_each_batch_sees_its_own_glyphs)
{
    // 64 x 64 texels of 13 x 15 cells: 4 x 4 = 16 cells for 3 rounds of 12
    // distinct glyphs, so cells are reused in every round after the first.
    std::vector<coded_glyph> table = gbk_code_table();
    // Three rounds of 12 use the first 36 entries, so 40 are enough and no code comes up twice.
    table.resize(40);
    folder.write("small.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, table)));
    start("use_managed_texture_for_fonts=0\nfont_texture_size=64\n");
    font_t* font = acquire_font("small.fnt", font_kind_file_gbk);
    ASSERT_NE(font, nullptr);
    font_media_t* media = media_of("small.fnt", font_kind_file_gbk);
    // The first round leaves 4 of the 16 cells unused, so the second has to take at least 8 from
    // earlier glyphs. A round needs 12 cells at most, so no request should find the whole cache
    // held by its own batch.
    for (size_t round = 0; round < 3; ++round) {
        std::vector<uint16_t> codes;
        std::vector<std::pair<int32_t, int32_t>> corners;
        for (size_t i = 0; i < 12; ++i) {
            const uint16_t code = table[round * 12 + i].code;
            int32_t x = 0, y = 0, w = 0, h = 0;
            ASSERT_TRUE(cell_of(font, code, &x, &y, &w, &h, media->texture_size)) << round << ", " << i;
            codes.push_back(code);
            corners.push_back({x, y});
        }
        IDirect3DTexture9* copy = font->get_texture();
        ASSERT_NE(copy, nullptr);
        // Read back within the round, because the next one may give the same cells to other
        // glyphs.
        const std::vector<uint8_t> shown = drawn_alpha(copy);
        for (size_t i = 0; i < codes.size(); ++i) {
            const glyph_mask want = patterned_glyph_mask(13, 15, codes[i]);
            for (int32_t r = 0; r < 15; ++r)
                for (int32_t c = 0; c < 13; ++c) {
                    // 64 is the width of the texture in texels, so this addresses a texel of the
                    // cell whose corner was noted when it was handed out. A cell still showing the
                    // glyph it held before would differ from the pattern expected for the new
                    // code.
                    const uint8_t alpha = shown[size_t(corners[i].second + r) * 64 + corners[i].first + c];
                    ASSERT_EQ(alpha, uint8_t(texel_of(want[size_t(r) * 13 + c], D3DFMT_A8)))
                        << "round " << round << ", glyph " << i << ", texel " << c << ", " << r;
                }
        }
    }
}

}  // namespace
