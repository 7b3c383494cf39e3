// Text in the module's own fonts, from the host's calls to pixels: GDI
// system fonts in GBK and Big5, generated bitmap font files, colour codes,
// wrapping, a device loss and the background loader. The expected system
// glyphs are drawn by the test itself with GDI from the Unicode character.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/text_draw_params.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "render/render_technique_registry.h"
#include "shell/shell_object.h"
#include "sprite_font/font.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/render_target_reading.h"
#include "tools/bitmap_font_fixtures.h"

namespace {

constexpr int target_width = 160;
constexpr int target_height = 120;
constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00,
                   black = 0xFF000000;

// Pixel classes: 0 background, 1 border, 2 body.
typedef std::vector<uint8_t> class_map;

// The lit pixels of a character as GDI draws it at (0, 0) into a 1-bit
// bitmap in the given face, height and charset.
std::vector<uint8_t> gdi_lit(const char* face, int32_t height, int32_t charset, wchar_t character, int32_t width,
                             int32_t rows)
{
    std::vector<uint8_t> lit(size_t(width) * rows, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, rows, 1, 1, nullptr);
    LOGFONTA description = {};
    // A positive height asks GDI for the cell height; a negative one would mean the character
    // height and give other glyphs.
    description.lfHeight = height;
    description.lfCharSet = BYTE(charset);
    std::strncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&description);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, font);
    const RECT all = {0, 0, width, rows};
    // The bitmap was created without bits and its contents are undefined, so it is blackened
    // first; a pixel that is not 0 afterwards belongs to the character.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkColor(dc, 0);
    SetTextColor(dc, 0xFFFFFF);
    TextOutW(dc, 0, 0, &character, 1);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < width; ++c)
            lit[size_t(r) * width + c] = GetPixel(dc, c, r) != 0 ? 1 : 0;
    // A bitmap or font must not be deleted while it is selected into a context, so the old objects
    // go back first.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return lit;
}

// A system glyph's cell: each lit pixel body one pixel in from the cell's
// corner, ringed by border (the lit pixels dilated by one).
class_map system_glyph_classes(const std::vector<uint8_t>& lit, int32_t lit_width, int32_t w, int32_t h)
{
    class_map out(size_t(w) * h, 0);
    // Takes glyph coordinates, not cell coordinates. The limits w - 2 and h - 2 keep room for the
    // border on both sides. Only columns are checked against the bitmap, so lit needs at least h -
    // 2 rows; the callers pass 64.
    auto on = [&](int32_t c, int32_t r) {
        return c >= 0 && r >= 0 && c < w - 2 && r < h - 2 && c < lit_width && lit[size_t(r) * lit_width + c] != 0;
    };
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            if (on(c - 1, r - 1)) {
                out[size_t(r) * w + c] = 2;
                continue;
            }
            // The offsets -2 to 0 are the three by three pixels around (c - 1, r - 1). A single
            // lit pixel (0, 0) thus gives a body at (1, 1) and border on the other eight pixels of
            // (0, 0) to (2, 2).
            for (int32_t dy = -2; dy <= 0; ++dy)
                for (int32_t dx = -2; dx <= 0; ++dx)
                    if (on(c + dx, r + dy))
                        out[size_t(r) * w + c] = 1;
        }
    return out;
}

// Gives 0 unless the bytes convert to exactly one UTF-16 unit. The length leaves the terminator
// out, so it is not counted as a second one.
wchar_t unicode_of(const char* bytes, UINT code_page)
{
    wchar_t text[4] = {};
    return MultiByteToWideChar(code_page, 0, bytes, int(std::strlen(bytes)), text, 4) == 1 ? text[0] : 0;
}

// The first byte is the low one: bytes B0 A1 give 0xA1B0. The casts to unsigned keep bytes over
// 0x7F from extending their sign.
uint16_t code_of(const char* bytes)
{
    return std::strlen(bytes) == 1 ? uint8_t(bytes[0]) : uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
}

// Each start() gives a fresh shell and device, so one test can go through both texture settings.
// Text is queued by the shell, drawn by read_back() and then compared from pixels.
class text_in_fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        // Has to be in place before start(), so that the device is created through the double and
        // d3d() finds it.
        win32.get_proc_address = get_proc_address_through_double;
    }
    void TearDown() override { the_shell.shutdown(); }

    void start(const std::string& config = "", bool loader = false)
    {
        // Shutting down first lets a test call start() in a loop. Extra lines in config land in
        // the [Client] section, behind the two written here.
        the_shell.shutdown();
        settings = settings_block();
        root.folder.write("config.ini", "[Client]\nclear_background=1\nenable_background_loader=" +
                                            std::string(loader ? "1" : "0") + "\n" + config);
        ASSERT_TRUE(shell->initialize(window.handle(), target_width, target_height, false));
        ASSERT_NE(font_media_type, 0u);
    }
    direct3d_double& d3d() { return *direct3d_double::latest(); }

    font_t* font_of(int32_t size)
    {
        void* out = nullptr;
        if (!acquire_media(the_shell.fonts[size], true, &out))
            return nullptr;
        return static_cast<font_t*>(out);
    }

    void read_back()
    {
        // Draws wait in a queue; without the flush the target would lack the last text.
        flush_render_queue();
        pixels = read_render_target(target_width, target_height);
    }
    // Every pixel of a w x h cell at (x, y) against its classes.
    ::testing::AssertionResult cell_shows(const class_map& want, int32_t w, int32_t h, int x, int y, uint32_t fill,
                                          uint32_t border) const
    {
        int body = 0;
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                const uint8_t k = want[size_t(r) * w + c];
                body += k == 2;
                const uint32_t expected = (k == 2 ? fill : k == 1 ? border : black) & 0xFFFFFF;
                const int px = x + c, py = y + r;
                if (px < 0 || py < 0 || px >= target_width || py >= target_height)
                    return ::testing::AssertionFailure() << "cell off the target";
                const uint32_t got = pixels[size_t(py) * target_width + px] & 0xFFFFFF;
                if (got != expected)
                    return ::testing::AssertionFailure() << "pixel " << c << ", " << r << " of the cell at (" << x
                                                         << ", " << y << ") is " << std::hex << got << ", not "
                                                         << expected;
            }
        if (body == 0)
            return ::testing::AssertionFailure() << "an empty glyph proves nothing";
        return ::testing::AssertionSuccess();
    }
    text_draw_params params(int32_t x, int32_t y, uint32_t fill, uint32_t border) const
    {
        text_draw_params p = {};
        p.x = x;
        p.y = y;
        p.z = screen_z;
        p.line_count = 100;
        p.fill_colour = fill;
        p.border_colour = border;
        p.icon_scale_percent = 100;
        return p;
    }

    seam_guard guard;
    host_root root;
    test_window window{target_width, target_height};
    shell_t* shell = CreateVistalShell();
    std::vector<uint32_t> pixels;
};

struct cjk_case {
    int32_t charset;
    UINT code_page;
    const char* first;   // drawn in the fill colour
    const char* second;  // drawn after a colour code
};
const cjk_case cjk_cases[] = {
    {134, 936, "\xba\xba", "\xd7\xd6"},  // GBK
    {136, 950, "\xa4\xa4", "\xa4\xe5"},  // Big5
};

TEST_F(text_in_fonts, gbk_and_big5_system_font_text_shows_as_gdi_draws_it)
{
    for (int managed : {1, 0})
        for (const cjk_case& c : cjk_cases) {
            SCOPED_TRACE(std::to_string(c.charset) + (managed ? ", managed" : ", default-pool copy"));
            start("use_managed_texture_for_fonts=" + std::to_string(managed) + "\n");
            // The module and gdi_lit name the same face, height and charset, so GDI gives both the
            // same substitute when there is no such face.
            ASSERT_TRUE(shell->register_font("@NoSuchFace,16,0", c.charset, 16));
            font_t* font = font_of(16);
            ASSERT_NE(font, nullptr);
            const int32_t h = font->get_line_height();
            ASSERT_TRUE(shell->begin_frame(0, 0));
            // The first character in red; a colour code, the second in
            // green on the next line; a border of its own colour.
            const std::string text = std::string(c.first) + std::string("\n\x02\x00\xFF\x00", 5) + c.second;
            const text_draw_params p = params(10, 10, red, yellow);
            // The length is passed because the colour code holds zero bytes, where a C string
            // would end.
            shell->draw_text_ex(16, &p, text.c_str(), int32_t(text.size()), 0);
            shell->draw_text(16, c.second, 2, 80, 10, blue, 0, screen_z, green);
            read_back();
            const char* faces = "NoSuchFace";
            // k = 0 is the first character at (10, 10); k = 1 the second, on the next line at y =
            // 10 + 16 because line_spacing is 0, green by the code but with the border unchanged;
            // k = 2 the second again, drawn by draw_text at (80, 10) with its own colours.
            for (int k = 0; k < 3; ++k) {
                const char* ch = k == 0 ? c.first : c.second;
                const int32_t w = font->get_advance(code_of(ch));
                const wchar_t unicode = unicode_of(ch, c.code_page);
                ASSERT_NE(unicode, 0);
                const class_map want = system_glyph_classes(gdi_lit(faces, 16, c.charset, unicode, 64, 64), 64, w, h);
                const int x = k == 2 ? 80 : 10, y = k == 1 ? 10 + 16 : 10;
                const uint32_t fill = k == 0 ? red : k == 1 ? green : blue;
                const uint32_t border = k == 2 ? green : yellow;
                EXPECT_TRUE(cell_shows(want, w, h, x, y, fill, border)) << "character " << k;
            }
            shell->end_frame();
        }
}

TEST_F(text_in_fonts, generated_bitmap_fonts_draw_their_masks_with_codes_and_wrapping)
{
    // Codes are in the order code_of gives, lead byte low: 0xA1B0 is the bytes B0 A1, 0x40A4 the
    // bytes A4 40.
    const std::vector<coded_glyph> gbk = {{0x41, 6493}, {0xA1B0, 9026}};
    const std::vector<coded_glyph> big5 = {{0x41, 95}, {0x40A4, 5495}};
    root.folder.write("gbk.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, gbk)));
    root.folder.write("big5.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, big5)));
    struct file_case {
        const char* name;
        int32_t charset;
        const char* wide;  // the double-byte character's bytes
        uint16_t wide_code;
    };
    // For font files the Big5 charset is given as 3, while the system font test uses 136.
    const file_case files[] = {{"gbk.fnt", 134, "\xB0\xA1", 0xA1B0}, {"big5.fnt", 3, "\xA4\x40", 0x40A4}};
    for (int managed : {1, 0})
        for (const file_case& f : files) {
            SCOPED_TRACE(std::string(f.name) + (managed ? ", managed" : ", default-pool copy"));
            start("use_managed_texture_for_fonts=" + std::to_string(managed) + "\n");
            ASSERT_TRUE(shell->register_font(f.name, f.charset, 16));
            ASSERT_TRUE(shell->begin_frame(0, 0));
            // "A", a green fill, the double-byte character: 8 + 16 pixels
            // pass the wrap width of 10 + 2, so it starts the next line.
            text_draw_params p = params(20, 20, red, yellow);
            p.line_spacing = 4;
            const std::string text = std::string("A\x02\x00\xFF\x00", 5) + f.wide;
            shell->draw_text_ex(16, &p, text.c_str(), int32_t(text.size()), 10);
            read_back();
            EXPECT_TRUE(cell_shows(patterned_glyph_mask(13, 15, 0x41), 13, 15, 20, 20, red, yellow));
            // The wide character starts at the line's left edge, x = 20, and keeps the green set
            // before the wrap; the code itself takes no room.
            EXPECT_TRUE(cell_shows(patterned_glyph_mask(13, 15, f.wide_code), 13, 15, 20, 40, green, yellow))
                << "wrapped to the next line, 16 + 4 below";
            shell->end_frame();
        }
}

TEST_F(text_in_fonts, text_right_after_a_device_loss)
{
    root.folder.write("gbk.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, {{0x41, 6493}})));
    for (int managed : {1, 0}) {
        SCOPED_TRACE(managed ? "managed" : "default-pool copy");
        // A new start for each setting gives a new double, so the reset count below begins at 0.
        start("use_managed_texture_for_fonts=" + std::to_string(managed) + "\n");
        ASSERT_TRUE(shell->register_font("gbk.fnt", 134, 16));
        ASSERT_TRUE(shell->register_font("@NoSuchFace,16,0", 134, 12));
        font_t* system = font_of(12);
        ASSERT_NE(system, nullptr);
        const int32_t w = system->get_advance(0xBABA), h = system->get_line_height();
        const class_map han = system_glyph_classes(gdi_lit("NoSuchFace", 16, 134, unicode_of("\xba\xba", 936), 64, 64),
                                                   64, w, h);
        // One bitmap font and one system font, at fixed places. The same check runs before and
        // after the loss, so the glyphs of both kinds must be back in the first frame.
        auto draw_and_check = [&](const char* when) {
            shell->draw_text(16, "A", 1, 20, 20, red, 0, screen_z, yellow);
            shell->draw_text(12, "\xba\xba", 2, 60, 60, green, 0, screen_z, blue);
            read_back();
            EXPECT_TRUE(cell_shows(patterned_glyph_mask(13, 15, 0x41), 13, 15, 20, 20, red, yellow)) << when;
            EXPECT_TRUE(cell_shows(han, w, h, 60, 60, green, blue)) << when;
        };
        ASSERT_TRUE(shell->begin_frame(0, 0));
        draw_and_check("before the loss");
        // Present reports the loss as the frame ends; the next begin_frame learns from
        // D3DERR_DEVICENOTRESET that Reset may be called. Default-pool textures do not survive a
        // Reset, while managed ones are restored by Direct3D, so the two settings take different
        // paths.
        d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
        shell->end_frame();
        d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
        ASSERT_TRUE(shell->begin_frame(0, 0)) << "the device is reset";
        EXPECT_EQ(d3d().count(device_method::reset), 1u);
        draw_and_check("the first frame after the reset");
        shell->end_frame();
    }
}

TEST_F(text_in_fonts, with_the_loader_a_new_font_shows_frames_later)
{
    root.folder.write("late.fnt", build_bitmap_font_file(coded_bitmap_font(13, 15, {{0x41, 6493}})));
    start("", true);
    ASSERT_TRUE(shell->register_font("late.fnt", 134, 16));
    int frames = 0;
    bool shown = false;
    // The loader works in the background, so the number of frames is not fixed. The limit of 400
    // frames with 5 ms sleeps ends the test after some two seconds or more if the font does not
    // come.
    for (; frames < 400 && !shown; ++frames) {
        ASSERT_TRUE(shell->begin_frame(0, 0));
        shell->draw_text(16, "A", 1, 20, 20, red, 0, screen_z, yellow);
        read_back();
        shown = cell_shows(patterned_glyph_mask(13, 15, 0x41), 13, 15, 20, 20, red, yellow);
        if (frames == 0) {
            EXPECT_FALSE(shown) << "the first frame only asks for the font";
            // Pixel (25, 25) lies inside the glyph's cell, which spans x 20 to 32 and y 20 to 34:
            // no substitute may appear in it.
            EXPECT_EQ(pixels[size_t(25) * target_width + 25] & 0xFFFFFF, 0u);
        }
        shell->end_frame();
        if (!shown)
            Sleep(5);
    }
    EXPECT_TRUE(shown);
    // frames is raised once more after the frame that shows the glyph, so 1 would mean the first
    // frame had it.
    EXPECT_GT(frames, 1);
}

}  // namespace
