// Text through the shell on Wine's real Direct3D, seen through the Direct3D
// double: pixels read back from the render target, and the draws the device
// received. The fonts are fakes whose glyph texels the test knows, so every
// pixel of a glyph can be checked.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/icon_drawer.h"
#include "include/primitive_records.h"
#include "include/text_draw_params.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/d3dx_math.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "render/text_technique.h"
#include "sprite_font/font.h"
#include "shell/frame_statistics.h"
#include "shell/shell_object.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/fake_fonts.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/render_target_reading.h"

namespace {

constexpr int target_width = 160;
constexpr int target_height = 120;

// The top byte of each constant is alpha. rgb_of drops it, so pixel comparisons see only the three
// colour channels.
constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF,
                   yellow = 0xFFFFFF00, black = 0xFF000000;

// With size 16 a single-byte character advances 8 pixels, the fake's cell
// width, so neighbouring glyphs touch without overlapping.
constexpr int32_t size16 = 16;
constexpr int32_t cell_w = 8, cell_h = 12;

struct rgb {
    int r, g, b;
};

rgb rgb_of(uint32_t c)
{
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// One draw as the device received it, with the vertex format in force.
struct seen_draw {
    // These four values are device state that persists between draws; draws() copies whatever was
    // last set into each record. The two counts come from the draw call itself.
    uint32_t fvf;
    uint32_t stride;
    uint32_t alpha_ref;
    uint32_t colour_arg2;
    uint32_t vertex_count, primitive_count;
};

// A host's icon drawer as the host would write it: its own class with the
// two slots in order, nothing taken from the module's header.
class host_icon_drawer {
public:
    struct drawn {
        uint32_t id;
        int32_t x, y;
        uint32_t colour;
        int32_t scale;
    };
    // An id missing here is an unknown icon to the shell, while an entry of width 0 is a known
    // icon without a width. The two cases are laid out differently.
    std::map<uint32_t, std::pair<int32_t, int32_t>> sizes;
    std::vector<drawn> draws;
    std::function<void(uint32_t)> on_get_size;
    std::function<void(const drawn&)> on_draw;

    // The tests hand this object over through a reinterpret_cast, so calls arrive by vtable
    // position. get_size must stay the first virtual and draw the second; a virtual destructor
    // placed before them would shift both slots.
    virtual int32_t get_size(uint32_t id, int32_t* width, int32_t* height)
    {
        if (on_get_size)
            on_get_size(id);
        const auto found = sizes.find(id);
        // An unknown id leaves *width and *height unwritten, so only the return value of 0 tells
        // the caller that there is no size.
        if (found == sizes.end())
            return 0;
        *width = found->second.first;
        *height = found->second.second;
        return 1;
    }
    virtual void draw(uint32_t id, int32_t x, int32_t y, uint32_t colour, int32_t scale)
    {
        // The draw is recorded before the callback runs, and the callback gets a reference into
        // the vector. It must not cause another recorded draw while it still uses that reference,
        // because push_back may move the elements.
        draws.push_back({id, x, y, colour, scale});
        if (on_draw)
            on_draw(draws.back());
    }
};

// A test calls start() to bring the shell up, font() to register a fake, then begin(), the drawing
// calls and read_back(), after which the pixel checks look at the copy in pixels and draws() at
// the recorded device calls. Tests that need several configurations call shutdown() and start()
// again within one body. Actions go through shell, while resulting state is read from the_shell
// and current_gpu.
class text : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global, so they are put back to their defaults here; a test that turned
        // on the statistics or the loader would otherwise change the next one.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        // The lambda looks at script only when a double is made, so a test can set script after
        // SetUp as long as it does so before start().
        prepare_direct3d_double = [this](direct3d_double& made) {
            if (script)
                script(made.script);
        };
        fake_font_descriptions.clear();
        fake_font_records.clear();
        fake_font_kinds.clear();
    }
    void TearDown() override
    {
        // Icon drawers are locals of the test bodies and are already destroyed when TearDown runs,
        // so the shell's pointer to one is dropped before shutdown.
        shell->set_icon_drawer(nullptr);
        the_shell.shutdown();
        // The hook captures this fixture and would dangle once the fixture is destroyed.
        prepare_direct3d_double = nullptr;
    }

    // May be called again after the_shell.shutdown(), which gives the test a new Direct3D double
    // with an empty call list. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void start(const std::string& config = "enable_background_loader=0\n", HWND on = nullptr, uint32_t width = target_width,
               uint32_t height = target_height)
    {
        // The file is written before initialize. The extra lines are appended straight after the
        // [Client] section's first entry, so they belong to that section and need no header of
        // their own.
        root.folder.write("config.ini", "[Client]\nclear_background=1\n" + config);
        ASSERT_TRUE(shell->initialize(on ? on : window.handle(), width, height, false));
        // The global font type is replaced by the fake's on each start, so font() has to come
        // after start() for a name to be made into a fake font.
        font_media_type = register_fake_font_type();
        ASSERT_NE(font_media_type, 0u);
        ASSERT_NE(text_technique, 0u);
    }
    void font(const char* name, int32_t size, fake_font_description d = {})
    {
        // The description is stored before registration so that it is in place whenever the fake
        // font of that name gets made.
        fake_font_descriptions[name] = d;
        ASSERT_TRUE(shell->register_font(name, 0, size));
    }

    direct3d_double& d3d() { return *direct3d_double::latest(); }

    void begin()
    {
        ASSERT_TRUE(shell->begin_frame(0, 0));
        // Everything the device received up to here, the work of begin_frame included, lies before
        // mark and is left out of draws().
        mark = d3d().device_calls.size();
    }
    void say(const char* s, int32_t x, int32_t y, uint32_t fill = red, uint32_t border = blue, int32_t size = size16,
             int32_t wrap = 0)
    {
        // The length comes from strlen, so text with zero bytes, such as colour or icon codes,
        // cannot go through this helper. Such tests call the shell with sizeof - 1.
        shell->draw_text(size, s, int32_t(std::strlen(s)), x, y, fill, wrap, screen_z, border);
    }
    void box(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        const box_primitive b = {x0, y0, 0, x1, y1, 0, colour & 0xFFFFFF};
        shell->draw_primitives(1, &b, primitive_kind_box, true);
    }

    void read_back()
    {
        // Text and boxes wait in a queue, so without this flush the copy would miss what was
        // submitted last. The copy does not follow later drawing; another read_back is needed
        // after more submissions.
        flush_render_queue();
        pixels = read_render_target(target_width, target_height);
    }
    rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= target_width || y >= target_height)
            return {-1, -1, -1};
        // Rows follow one another without padding: pixel (10, 20) is element 20 * 160 + 10 = 3210.
        return rgb_of(pixels[size_t(y) * target_width + x]);
    }
    ::testing::AssertionResult pixel_is(int x, int y, uint32_t want, int tolerance = 3) const
    {
        // Each channel is compared by itself, so a difference of 3 in all of them still passes
        // while 4 in a single one fails.
        const rgb got = at(x, y), w = rgb_of(want);
        if (std::abs(got.r - w.r) <= tolerance && std::abs(got.g - w.g) <= tolerance &&
            std::abs(got.b - w.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g
                                             << ", " << got.b << "), not (" << w.r << ", " << w.g << ", " << w.b
                                             << ")";
    }
    // Every pixel of the glyph's cell at (x, y): body in fill, border in
    // border, the rest untouched (background).
    ::testing::AssertionResult glyph_at(uint16_t code, int x, int y, uint32_t fill, uint32_t border,
                                        uint32_t background = black) const
    {
        for (int gy = 0; gy < cell_h; ++gy)
            for (int gx = 0; gx < cell_w; ++gx) {
                // The expected image comes from the same function that defines the fake's texels:
                // 1 is body, 2 is border, and anything else must leave the background showing.
                const int t = fake_glyph_texel(code, gx, gy, cell_w, cell_h);
                const uint32_t want = t == 1 ? fill : t == 2 ? border : background;
                ::testing::AssertionResult r = pixel_is(x + gx, y + gy, want);
                // Stops at the first wrong pixel, so a failure names one pixel instead of up to
                // 96.
                if (!r)
                    return r << " in glyph " << code << " at (" << x << ", " << y << ")";
            }
        return ::testing::AssertionSuccess();
    }

    // The draws since begin().
    std::vector<seen_draw> draws() const
    {
        std::vector<seen_draw> out;
        uint32_t fvf = 0, stride = 0, alpha_ref = 0, arg2 = 0;
        const std::vector<device_call>& calls = direct3d_double::latest()->device_calls;
        // The walk starts at the first call rather than at mark, because state set in an earlier
        // frame is still in force if it was not set again. Only draws from mark on are reported.
        // State is followed through these setters alone.
        for (size_t i = 0; i < calls.size(); ++i) {
            const device_call& call = calls[i];
            if (call.method == device_method::set_fvf)
                fvf = uint32_t(call.args[0]);
            else if (call.method == device_method::set_stream_source)
                stride = uint32_t(call.args[3]);
            else if (call.method == device_method::set_render_state && call.args[0] == D3DRS_ALPHAREF)
                alpha_ref = uint32_t(call.args[1]);
            else if (call.method == device_method::set_texture_stage_state && call.args[0] == 0 &&
                     call.args[1] == D3DTSS_COLORARG2)
                arg2 = uint32_t(call.args[2]);
            else if (call.method == device_method::draw_indexed_primitive && i >= mark)
                out.push_back({fvf, stride, alpha_ref, arg2, uint32_t(call.args[3]), uint32_t(call.args[5])});
        }
        return out;
    }
    // Counts over the whole life of the latest double, without regard to mark, so a count after
    // start() covers initialization and all frames since.
    size_t calls_of(device_method method) const
    {
        size_t n = 0;
        for (const device_call& call : direct3d_double::latest()->device_calls)
            n += call.method == method;
        return n;
    }

    std::function<void(direct3d_script&)> script;
    // Members are destroyed in reverse order, so the guard is constructed before root and window
    // and outlives them both.
    seam_guard guard;
    host_root root;
    test_window window{target_width, target_height};
    shell_t* shell = CreateVistalShell();
    std::vector<uint32_t> pixels;
    size_t mark = 0;
};

TEST_F(text, glyphs_show_fill_and_border_exactly_at_their_pixels)
{
    start();
    font("plain.fnt", size16);
    begin();
    say("AB", 10, 20);
    say("C", 50, 60, yellow, green);
    read_back();
    EXPECT_TRUE(glyph_at('A', 10, 20, red, blue));
    EXPECT_TRUE(glyph_at('B', 18, 20, red, blue)) << "the pen advances half the size";
    EXPECT_TRUE(glyph_at('C', 50, 60, yellow, green));
    // Columns 9 and 26 are the ones just outside the two cells, which span 10 to 25, so a glyph
    // drawn a pixel off or too wide is caught.
    EXPECT_TRUE(pixel_is(9, 25, black));
    EXPECT_TRUE(pixel_is(26, 25, black));
    // A size without a font, null and empty text draw nothing.
    shell->draw_text(20, "A", 1, 100, 20, red, 0, screen_z, blue);
    // The length is 1 although the pointer is null, so a check of the length alone would not be
    // enough to draw nothing here.
    shell->draw_text(size16, nullptr, 1, 100, 40, red, 0, screen_z, blue);
    shell->draw_text(size16, "", 1, 100, 60, red, 0, screen_z, blue);
    read_back();
    // Column 104 runs through the middle of the cells at x = 100, and the rows cross all three
    // places, y = 20, 40 and 60, where a glyph would have appeared.
    for (int y = 20; y < 80; y += 2)
        EXPECT_TRUE(pixel_is(104, y, black));
    shell->end_frame();
}

TEST_F(text, colour_codes_borders_and_the_no_border_colour)
{
    start();
    font("codes.fnt", size16);
    begin();
    text_draw_params p = {};
    p.x = 10;
    p.y = 10;
    p.z = screen_z;
    p.line_count = 10;
    p.fill_colour = red;
    p.border_colour = no_border_colour;
    p.icon_scale_percent = 100;
    // A, then green fill and yellow border, B, back to red fill, C.
    const char codes[] = "A\x02\x00\xFF\x00" "B\x04\xFF\xFF\x00" "D\x03" "C";
    // The length is sizeof - 1 = 13 because the codes contain zero bytes. The codes take no room:
    // A, B, D and C stand at 10, 18, 26 and 34. The literal is split so that a letter which is
    // also a hex digit does not join the escape before it.
    EXPECT_EQ(shell->draw_text_ex(size16, &p, codes, int32_t(sizeof(codes) - 1), 0), 0u);
    p.y = 40;
    // One above the special value is an ordinary colour, which shows that only the exact value of
    // no_border_colour is replaced by black.
    p.border_colour = no_border_colour + 1;
    shell->draw_text_ex(size16, &p, "E", 1, 0);
    read_back();
    EXPECT_TRUE(glyph_at('A', 10, 10, red, black)) << "no_border_colour draws a black border";
    EXPECT_TRUE(glyph_at('B', 18, 10, green, black));
    EXPECT_TRUE(glyph_at('D', 26, 10, green, yellow));
    // Code 0x03 brings back the fill the text began with but leaves the border alone, so C is red
    // with D's yellow border.
    EXPECT_TRUE(glyph_at('C', 34, 10, red, yellow));
    EXPECT_TRUE(glyph_at('E', 10, 40, red, no_border_colour + 1));
    // draw_text leaves the codes off: 0x02 ends the line.
    shell->draw_text(size16, "F\x02G", 3, 80, 10, red, 0, screen_z, blue);
    read_back();
    EXPECT_TRUE(glyph_at('F', 80, 10, red, blue));
    EXPECT_TRUE(glyph_at('G', 80, 27, red, blue)) << "the next line, size + 1 below";
    shell->end_frame();
}

TEST_F(text, wrapping_lines_and_the_window_of_draw_text_ex)
{
    start();
    font("wrap.fnt", size16);
    begin();
    // Wrap width 14 becomes 16: two letters a line.
    shell->draw_text(size16, "ABCDE", 5, 10, 10, red, 14, screen_z, blue);
    text_draw_params p = {};
    p.x = 80;
    p.y = 10;
    p.z = screen_z;
    p.first_line = 1;
    p.line_count = 1;
    p.fill_colour = green;
    p.border_colour = blue;
    p.icon_scale_percent = 100;
    // The line height is 16 + 4 = 20 here, so "EF" would begin at y = 30; the pixel checked below,
    // at y = 34, lies inside that row.
    p.line_spacing = 4;
    shell->draw_text_ex(size16, &p, "AB\nCD\nEF", 8, 0);
    read_back();
    EXPECT_TRUE(glyph_at('A', 10, 10, red, blue));
    EXPECT_TRUE(glyph_at('B', 18, 10, red, blue));
    EXPECT_TRUE(glyph_at('C', 10, 27, red, blue));
    EXPECT_TRUE(glyph_at('E', 10, 44, red, blue));
    EXPECT_TRUE(glyph_at('C', 80, 10, green, blue)) << "only line 1, at y";
    EXPECT_TRUE(glyph_at('D', 88, 10, green, blue));
    EXPECT_TRUE(pixel_is(84, 10 + 20 + 4, black)) << "line 2 is not kept (line height size + spacing)";
    shell->end_frame();
}

TEST_F(text, one_pass_and_two_pass_borders_give_the_same_pixels)
{
    std::vector<uint32_t> seen[2];
    for (int two_pass = 0; two_pass < 2; ++two_pass) {
        SCOPED_TRACE(two_pass ? "two passes" : "one pass");
        // The double then reports two passes for ValidateDevice, and the technique answers by
        // drawing the border with its own vertex format. The first round leaves script empty and
        // shows the one-pass path.
        if (two_pass)
            script = [](direct3d_script& s) { s.device.validate_device_passes = 2; };
        start();
        font("passes.fnt", size16);
        for (int frame = 0; frame < 2; ++frame) {
            begin();
            say("AB", 10, 20);
            say("CD", 60, 70, yellow, green);
            read_back();
            const std::vector<seen_draw> d = draws();
            ASSERT_EQ(d.size(), 2u) << "one batch: a fill and a border draw";
            EXPECT_EQ(d[0].alpha_ref, 255u);
            EXPECT_EQ(d[1].alpha_ref, 0u);
            // Two triangles a glyph: AB and CD are four glyphs, so 8 primitives in each of the two
            // draws. The differing colours do not split the batch.
            EXPECT_EQ(d[0].primitive_count, 8u);
            EXPECT_EQ(d[1].primitive_count, 8u);
            // The first batch is filled in the one-pass format before the device has been
            // validated, so even in the two-pass round frame 0 draws its fill with the long
            // vertices. Only its border, drawn after validation, already uses the short ones.
            const bool one_pass_fill = !two_pass || frame == 0;
            // 0x1C4 is a transformed position with diffuse, specular and one texture coordinate
            // pair: 16 + 4 + 4 + 8 = 32 bytes. 0x144 lacks the specular colour, hence 28.
            EXPECT_EQ(d[0].fvf, one_pass_fill ? 0x1C4u : 0x144u) << "frame " << frame;
            EXPECT_EQ(d[0].stride, one_pass_fill ? 32u : 28u);
            EXPECT_EQ(d[1].fvf, two_pass ? 0x144u : 0x1C4u) << "the validating batch draws its border too";
            // In one pass the vertex carries both colours and the border draw takes the specular
            // one. The short vertex has a single colour, so the border must come from diffuse.
            EXPECT_EQ(d[1].colour_arg2, two_pass ? uint32_t(D3DTA_DIFFUSE) : uint32_t(D3DTA_SPECULAR));
            EXPECT_TRUE(glyph_at('A', 10, 20, red, blue)) << "frame " << frame;
            EXPECT_TRUE(glyph_at('D', 68, 70, yellow, green)) << "frame " << frame;
            // Overwritten by frame 1, so the comparison at the end is between the steady frames,
            // after validation is over.
            seen[two_pass] = pixels;
            shell->end_frame();
        }
        EXPECT_EQ(calls_of(device_method::validate_device), 1u) << "validated once per start";
        the_shell.shutdown();
    }
    // Compares the whole images bit for bit, without the tolerance that pixel_is allows.
    EXPECT_TRUE(seen[0] == seen[1]);
}

TEST_F(text, long_text_splits_where_the_shared_vertex_buffer_is_full)
{
    // Together with the single "B" drawn after it this makes 1200 glyphs, more than one batch
    // holds in either format.
    std::string many(1199, 'A');
    for (int two_pass = 0; two_pass < 2; ++two_pass) {
        SCOPED_TRACE(two_pass ? "two passes" : "one pass");
        script = [two_pass](direct3d_script& s) {
            if (two_pass)
                s.device.validate_device_passes = 2;
        };
        start();
        font("long.fnt", size16);
        // The first frame validates; the second shows the steady path.
        for (int frame = 0; frame < 2; ++frame) {
            begin();
            // Most of the lines lie below the 120-pixel target. They are not culled, which is why
            // the primitive counts below add up to all 1200 glyphs.
            shell->draw_text(size16, many.c_str(), int32_t(many.size()), 0, 0, red, 150, screen_z, blue);
            say("B", 152, 100);
            read_back();
            const std::vector<seen_draw> d = draws();
            // With four vertices a glyph, 1000 glyphs of 32-byte vertices take 128000 bytes. The
            // same space holds 1142 glyphs of 28-byte vertices (127904 bytes; one more would need
            // 128016). Frame 0 of the two-pass round still fills with the long vertices, so it
            // splits at 1000 too.
            const uint32_t first = two_pass && frame == 1 ? 1142u : 1000u;
            ASSERT_EQ(d.size(), 4u) << "frame " << frame;
            EXPECT_EQ(d[0].primitive_count, 2 * first);
            EXPECT_EQ(d[1].primitive_count, 2 * first);
            // The rest is 200 glyphs (400 primitives), or 58 (116 primitives) after the larger
            // first batch. Each batch draws its fill and border before the next one starts.
            EXPECT_EQ(d[2].primitive_count, 2 * (1200 - first));
            EXPECT_EQ(d[3].primitive_count, 2 * (1200 - first));
            EXPECT_TRUE(glyph_at('A', 0, 0, red, blue));
            EXPECT_TRUE(glyph_at('B', 152, 100, red, blue)) << "the 1200th glyph, in the second batch";
            shell->end_frame();
        }
        the_shell.shutdown();
    }
}

TEST_F(text, more_distinct_glyphs_than_cells_draw_in_batches_in_order)
{
    start();
    fake_font_description small;
    // Four cells in the texture, so a fifth distinct glyph cannot join a batch that already uses
    // four.
    small.columns = 2;
    small.rows = 2;
    font("small.fnt", size16, small);
    begin();
    say("ABCDEFGHIJ", 0, 10);
    // The third batch is I, J, K, A. It mixes two colours and two calls, and A has to be placed in
    // a cell again after later glyphs used up the room.
    say("KA", 0, 40, green, blue);
    read_back();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(glyph_at(uint16_t('A' + i), 8 * i, 10, red, blue));
    EXPECT_TRUE(glyph_at('K', 0, 40, green, blue));
    EXPECT_TRUE(glyph_at('A', 8, 40, green, blue));
    // Twelve glyphs, four cells: three batches of four, each a fill and a
    // border draw.
    EXPECT_EQ(fake_font_records["small.fnt"].batches, 3);
    EXPECT_EQ(draws().size(), 6u);
    shell->end_frame();
}

TEST_F(text, one_font_a_batch_and_another_font_flushes_first)
{
    start();
    font("first.fnt", size16);
    fake_font_description other;
    // The cell stays 8 pixels wide although size 24 advances 12, so glyph_at, which assumes the
    // fixed cell size, can check this font as well.
    other.cell_width = 8;
    font("second.fnt", 24, other);
    begin();
    say("AB", 10, 10);
    say("CD", 10, 30);
    EXPECT_TRUE(draws().empty()) << "queued until a flush";
    say("EF", 10, 50, green, blue, 24);
    EXPECT_EQ(draws().size(), 2u) << "the other font drew the first two as one batch";
    EXPECT_EQ(draws()[0].primitive_count, 8u);
    EXPECT_EQ(fake_font_records["first.fnt"].batches, 1);
    read_back();
    // draws() counts from begin(), so this is the earlier fill and border plus the two draws of
    // the second font.
    EXPECT_EQ(draws().size(), 4u);
    EXPECT_TRUE(glyph_at('C', 10, 30, red, blue));
    // Size 24 advances 12 pixels a letter.
    EXPECT_TRUE(glyph_at('F', 22, 50, green, blue));
    shell->end_frame();
}

TEST_F(text, text_then_a_box_at_one_place_keeps_their_order)
{
    start();
    font("order.fnt", size16);
    begin();
    say("A", 10, 10);
    // The box covers exactly the 8 by 12 cell of the letter drawn before it. If the text were held
    // back until a later flush, it would show on top.
    box(10, 10, 18, 22, green);
    box(60, 10, 68, 22, green);
    say("A", 60, 10);
    read_back();
    EXPECT_TRUE(pixel_is(14, 16, green)) << "the box covers the text drawn before it";
    EXPECT_TRUE(glyph_at('A', 60, 10, red, blue, green)) << "text after the box is over it";
    shell->end_frame();
}

TEST_F(text, a_font_still_loading_drops_its_text_and_a_later_frame_draws_it)
{
    start("enable_background_loader=1\n");
    font("late.fnt", size16);
    bool shown = false;
    int frames = 0;
    // The loader works in the background, so the number of frames needed is not fixed. The limit
    // of 200 frames with 5 ms sleeps ends the test if the font never arrives.
    for (; frames < 200 && !shown; ++frames) {
        begin();
        say("A", 10, 10);
        read_back();
        // Every frame clears the target and submits the text anew, so a match means that this
        // frame drew it.
        shown = glyph_at('A', 10, 10, red, blue);
        if (frames == 0) {
            EXPECT_TRUE(pixel_is(14, 16, black)) << "the first frame has no font yet";
        }
        shell->end_frame();
        if (!shown)
            Sleep(5);
    }
    EXPECT_TRUE(shown);
    // The loop still increments after a success: a font shown in the very first frame would leave
    // frames at 1, so 2 or more proves that at least one frame went without it.
    EXPECT_GT(frames, 1);
}

TEST_F(text, a_font_without_a_texture_draws_nothing)
{
    start();
    fake_font_description broken;
    broken.no_texture = true;
    font("broken.fnt", size16, broken);
    begin();
    say("AB", 10, 10);
    read_back();
    EXPECT_TRUE(draws().empty());
    EXPECT_TRUE(pixel_is(14, 16, black));
    shell->end_frame();
}

text_draw_params icon_params(int32_t x, int32_t y, uint32_t fill, int32_t scale_percent)
{
    text_draw_params p = {};
    p.x = x;
    p.y = y;
    p.z = screen_z;
    // Ten lines are more than the texts used with this helper have, so the line window cuts
    // nothing off.
    p.line_count = 10;
    p.fill_colour = fill;
    p.border_colour = blue;
    p.icon_scale_percent = scale_percent;
    return p;
}

TEST_F(text, inline_icons_reach_the_host_last_by_ascending_id)
{
    start();
    font("icons.fnt", size16);
    host_icon_drawer host;
    host.sizes[7] = {16, 12};
    host.sizes[3] = {10, 12};
    host.sizes[9] = {0, 12};  // known, but no width
    shell->set_icon_drawer(reinterpret_cast<icon_drawer*>(&host));
    begin();
    // A value the callback is expected to replace: the check for technique 0 cannot pass if no
    // icon was drawn.
    uint32_t technique_seen = 0xFFFF;
    size_t draws_before_icons = 0;
    host.on_draw = [&](const host_icon_drawer::drawn&) {
        technique_seen = current_render_technique;
        // Overwritten at every icon, so the value left is the one seen at the last icon.
        draws_before_icons = draws().size();
    };
    // A, icon 7, green, icon 3, icon 5 (unknown), icon 9, B.
    const char line[] = "A\x06\x07\x00\x02\x00\xFF\x00\x06\x03\x00\x06\x05\x00\x06\x09\x00" "B";
    text_draw_params p = icon_params(10, 20, red, 150);
    shell->draw_text_ex(size16, &p, line, int32_t(sizeof(line) - 1), 0);
    read_back();
    // Four icons stand in the text, but id 5 has no size and is neither drawn nor given room. The
    // order is by id: 3 comes first although 7 stands before it in the text.
    ASSERT_EQ(host.draws.size(), 3u);
    // Ids 3, 7, 9. Icon 7 at 150 %: 24 wide, advancing three half steps.
    EXPECT_EQ(host.draws[0].id, 3u);
    EXPECT_EQ(host.draws[1].id, 7u);
    EXPECT_EQ(host.draws[2].id, 9u);
    EXPECT_EQ(host.draws[1].x, 18);
    EXPECT_EQ(host.draws[1].colour, red);
    EXPECT_EQ(host.draws[1].scale, 150);
    // At 150 % the height 12 becomes 18, so the icon is raised by half the difference, to y = 17.
    EXPECT_EQ(host.draws[1].y, 20 - (18 - 12) / 2) << "centred on the line";
    // Icon 3 stands behind icon 7's 24 pixels, at x = 42. Its own width of 10 becomes 15, which
    // takes two half steps, the 16 in the sum for B below.
    EXPECT_EQ(host.draws[0].x, 18 + 24);
    EXPECT_EQ(host.draws[0].colour, green) << "the colour in force at the icon";
    EXPECT_EQ(host.draws[0].scale, 150);
    EXPECT_EQ(host.draws[2].scale, 100) << "a size of width 0 is drawn at its own size";
    EXPECT_EQ(technique_seen, 0u) << "the null technique is current while icons are drawn";
    EXPECT_EQ(draws_before_icons, 2u) << "the characters are drawn first";
    EXPECT_TRUE(glyph_at('A', 10, 20, red, blue));
    // B after 8 + 24 + 16 + 8 (the zero-width icon takes one half step).
    EXPECT_TRUE(glyph_at('B', 10 + 8 + 24 + 16 + 8, 20, green, blue));
    shell->end_frame();

    // Without an icon drawer the characters still show.
    shell->set_icon_drawer(nullptr);
    begin();
    shell->draw_text_ex(size16, &p, line, int32_t(sizeof(line) - 1), 0);
    read_back();
    // Still the three draws of the first frame; none was added.
    EXPECT_EQ(host.draws.size(), 3u);
    EXPECT_TRUE(glyph_at('A', 10, 20, red, blue));
    // The colour code between the icons is still obeyed, so B is green even though it moves up to
    // follow A directly.
    EXPECT_TRUE(glyph_at('B', 18, 20, green, blue)) << "icons take no room";
    shell->end_frame();
}

TEST_F(text, the_host_draws_boxes_and_text_from_an_icon_and_nothing_from_a_size)
{
    start();
    font("host.fnt", size16);
    host_icon_drawer host;
    host.sizes[1] = {8, 12};
    host.sizes[2] = {8, 12};
    shell->set_icon_drawer(reinterpret_cast<icon_drawer*>(&host));
    // Submissions while an icon is measured would flush the queue being
    // filled: they are dropped.
    host.on_get_size = [&](uint32_t) {
        box(0, 100, 160, 120, yellow);
        say("Z", 150, 0);
        shell->set_camera(5, 5, 5, 0);
    };
    host.on_draw = [&](const host_icon_drawer::drawn& d) {
        box(float(d.x), float(d.y), float(d.x + 8), float(d.y + 12), d.id == 1 ? green : yellow);
        // Text with an icon of its own: the inner icon is left out.
        const char inner[] = "Q\x06\x02\x00";
        text_draw_params p = icon_params(d.x, d.y + 30, white, 100);
        // The inner text names icon 2, whose drawing runs this same callback. If the inner icon
        // were drawn, the callback would call itself without end.
        shell->draw_text_ex(size16, &p, inner, int32_t(sizeof(inner) - 1), 0);
    };
    const float focus_before = the_shell.focus[0];
    begin();
    const char line[] = "A\x06\x01\x00" "B\x06\x02\x00";
    text_draw_params p = icon_params(10, 20, red, 100);
    shell->draw_text_ex(size16, &p, line, int32_t(sizeof(line) - 1), 0);
    say("C", 100, 20);
    read_back();
    EXPECT_TRUE(glyph_at('A', 10, 20, red, blue));
    EXPECT_TRUE(glyph_at('B', 26, 20, red, blue));
    EXPECT_TRUE(pixel_is(21, 26, green)) << "icon 1's box";
    EXPECT_TRUE(pixel_is(37, 26, yellow)) << "icon 2's box";
    // Icon 1 stands at (18, 20) and icon 2 at (34, 20). Each draws its Q 30 pixels lower at its
    // own x.
    EXPECT_TRUE(glyph_at('Q', 18, 50, white, blue)) << "text drawn from an icon";
    EXPECT_TRUE(glyph_at('Q', 34, 50, white, blue));
    EXPECT_TRUE(glyph_at('C', 100, 20, red, blue)) << "text after the icons";
    EXPECT_TRUE(pixel_is(80, 110, black)) << "nothing submitted while measuring";
    EXPECT_TRUE(pixel_is(152, 6, black));
    EXPECT_EQ(host.draws.size(), 2u) << "the inner text's icon is not drawn";
    EXPECT_EQ(the_shell.focus[0], focus_before) << "no camera change while measuring";
    shell->end_frame();
}

TEST_F(text, text_at_a_scene_point_is_projected_and_centred)
{
    start();
    font("scene.fnt", size16);
    shell->set_camera(100, 200, 0, 0);
    begin();
    const D3DXVECTOR3 scene{100, 200, 0};
    D3DXVECTOR3 screen;
    // The expected place is computed with the matrix the shell itself uses, so the test needs no
    // assumption about where the focus lands on the screen.
    D3DXVec3TransformCoord(&screen, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix()));
    const int px = int(screen.x), py = int(screen.y);
    shell->draw_text(size16, "ABCD", 4, 100, 200, red, 0, 0, blue);
    read_back();
    // Four letters, 32 pixels of line: 16 to the left of the point.
    EXPECT_TRUE(glyph_at('A', px - 16, py, red, blue));
    EXPECT_TRUE(glyph_at('D', px + 8, py, red, blue));
    text_draw_params p = icon_params(100, 200, green, 100);
    // icon_params marks the position as a screen position; a z of 0 makes it a scene point again.
    // Two letters are 16 pixels wide, so the line starts 8 to the left.
    p.z = 0;
    shell->draw_text_ex(size16, &p, "AB", 2, 0);
    read_back();
    EXPECT_TRUE(glyph_at('A', px - 8, py, green, blue));
    shell->end_frame();
}

TEST_F(text, the_statistics_line_is_draw_text_of_its_text_at_five_five)
{
    test_window shown(target_width, target_height, true, 960, 870);
    start("enable_background_loader=0\nshow_statistics=1\n", shown.handle());
    font("fps.fnt", 14);
    auto capture = [&] {
        // Reads the desktop rather than the render target, so the window has to be visible and
        // uncovered. That is why it has a place of its own instead of the fixture's window.
        HDC screen = GetDC(nullptr);
        POINT origin = {0, 0};
        ClientToScreen(shown.handle(), &origin);
        // Only the top 40 rows are read, enough for a line at y = 5. The rest stays zero in both
        // captures and compares equal.
        std::vector<uint32_t> out(size_t(target_width) * target_height);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < target_width; ++x)
                out[size_t(y) * target_width + x] = GetPixel(screen, origin.x + x, origin.y + y);
        ReleaseDC(nullptr, screen);
        return out;
    };
    // A text of its own, not renewed while the test looks.
    std::strcpy(frame_statistics.text, "FPS: 42");
    for (int frame = 0; frame < 3; ++frame) {
        // Set again before each frame, so that the frame before cannot have left a time that lets
        // the text be renewed.
        frame_statistics.last_update = 1e30f;
        ASSERT_TRUE(shell->begin_frame(0, 0));
        shell->end_frame();
    }
    Sleep(100);
    const std::vector<uint32_t> by_statistics = capture();
    // Turned off so that in the second capture the line can only come from draw_text.
    settings.show_statistics = 0;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(shell->begin_frame(0, 0));
        shell->draw_text(14, "FPS: 42", 7, 5, 5, white, 0, screen_z, black);
        shell->end_frame();
    }
    Sleep(100);
    const std::vector<uint32_t> by_draw_text = capture();
    EXPECT_TRUE(by_statistics == by_draw_text);
    // Two blank captures would be equal as well, so the number of white pixels proves that there
    // was text to compare.
    int lit = 0;
    for (uint32_t c : by_draw_text)
        lit += c == 0xFFFFFF;
    EXPECT_GT(lit, 20) << "the line shows";
}

TEST_F(text, camera_zoom_is_clamped_by_the_back_buffer_width)
{
    struct zoom_case {
        uint32_t width;
        int32_t highest;
    };
    // The limit does not simply follow the width: 160 gets the same 5000 as 1600, while 800 gets
    // the highest value.
    const zoom_case cases[] = {{800, 6600}, {1024, 5500}, {1280, 5500}, {1600, 5000}, {160, 5000}};
    for (const zoom_case& c : cases) {
        SCOPED_TRACE(c.width);
        test_window wide(int(c.width), 120, false);
        start("enable_background_loader=0\n", wide.handle(), c.width, 120);
        // The step is subtracted from the zoom, so a large negative step runs into the upper limit
        // and a large positive one into the lower limit of 1500.
        shell->set_camera(0, 0, 0, -100000);
        EXPECT_EQ(_shell_t::zoom(), c.highest);
        // The view size is the back buffer's times this factor. At zoom 5500 it is exactly 1; at
        // 6600 it is 5600 / 4500, about 1.244, so 800 pixels show about 996 units.
        const float f = float(c.highest - 1000) * (1.0f / 4500.0f);
        EXPECT_FLOAT_EQ(the_shell.view_width, float(c.width) * f);
        EXPECT_FLOAT_EQ(the_shell.view_height, 120.0f * f);
        shell->set_camera(0, 0, 0, 100000);
        EXPECT_EQ(_shell_t::zoom(), 1500);
        // The zoom is 1500 here, and 1500 - INT32_MIN does not fit in 32 bits; wrapped round, it
        // would end at the lower limit instead.
        shell->set_camera(0, 0, 0, INT32_MIN);
        EXPECT_EQ(_shell_t::zoom(), c.highest) << "no overflow";
        // From the highest zoom this step aims at 6000. At width 800 that is below the limit of
        // 6600 and is kept; with the other widths it is clamped to their own limit.
        shell->set_camera(0, 0, 0, c.highest - 6000);
        EXPECT_EQ(_shell_t::zoom(), 6000 < c.highest ? 6000 : c.highest);
        the_shell.shutdown();
    }
}

TEST_F(text, set_camera_keeps_its_projection_while_the_viewport_is_empty)
{
    start();
    // The highest zoom, whatever earlier tests left: one step below differs.
    shell->set_camera(0, 0, 0, -100000);
    // Copied by value, because the GPU's own matrix is what the later calls change.
    const D3DXMATRIX kept = *current_gpu->get_projection_matrix();
    const float kept_width = the_shell.view_width, kept_height = the_shell.view_height;
    ASSERT_GT(kept_width, 0.0f);
    const D3DVIEWPORT9 viewport = *current_gpu->get_viewport();
    for (int empty_side = 0; empty_side < 2; ++empty_side) {
        SCOPED_TRACE(empty_side);
        D3DVIEWPORT9 empty = viewport;
        (empty_side == 0 ? empty.Width : empty.Height) = 0;
        current_gpu->set_viewport(&empty);
        // The zoom goes from 5000 to 4000 although no projection can be made from an empty
        // viewport. The view matrix does not depend on the viewport and is still updated.
        shell->set_camera(100, 200, 0, 1000);
        current_gpu->set_viewport(&viewport);
        EXPECT_EQ(std::memcmp(current_gpu->get_projection_matrix(), &kept, sizeof(D3DMATRIX)), 0);
        EXPECT_EQ(the_shell.view_width, kept_width);
        EXPECT_EQ(the_shell.view_height, kept_height);
        // The view moved to the new focus all the same.
        D3DXMATRIX view;
        // The eye is offset by 6200 along y and 3579.57 upwards, whose ratio is the tangent of 30
        // degrees: the camera looks down at the ground at that angle.
        const D3DXVECTOR3 eye(100, 200 + 6200.0f, 3579.57f), at(100, 200, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        EXPECT_EQ(std::memcmp(current_gpu->get_view_matrix(), &view, sizeof(D3DMATRIX)), 0);
        // With a viewport the zoom that call took gives a projection of its
        // own; a step back gives the kept one again.
        shell->set_camera(100, 200, 0, 0);
        EXPECT_NE(std::memcmp(current_gpu->get_projection_matrix(), &kept, sizeof(D3DMATRIX)), 0);
        EXPECT_LT(the_shell.view_width, kept_width);
        // Back from 4000 to 5000, the zoom the kept projection belongs to, so the second round of
        // the loop starts from the same state as the first.
        shell->set_camera(0, 0, 0, -1000);
        EXPECT_EQ(std::memcmp(current_gpu->get_projection_matrix(), &kept, sizeof(D3DMATRIX)), 0);
    }
}

TEST_F(text, set_camera_draws_what_is_queued_first)
{
    start();
    font("camera.fnt", size16);
    begin();
    say("A", 10, 10);
    shell->set_camera(50, 50, 0, 0);
    // Nothing has called read_back yet, so the fill and border draws can only come from set_camera
    // flushing the queue.
    EXPECT_EQ(draws().size(), 2u) << "the text was drawn before the camera moved";
    EXPECT_EQ(current_render_technique, 0u);
    read_back();
    EXPECT_TRUE(glyph_at('A', 10, 10, red, blue));
    shell->end_frame();
}

TEST_F(text, screen_points_map_onto_the_ground)
{
    start();
    shell->set_camera(1000, 2000, 0, -100000);
    ASSERT_EQ(_shell_t::zoom(), 5000);
    const float vw = the_shell.view_width, vh = the_shell.view_height;
    // screen_to_scene takes its input from the two variables and writes the result back to them.
    // The lambda's parameters are copies, so each call starts from fresh values.
    auto mapped = [&](int32_t x, int32_t y, int32_t height) {
        shell->screen_to_scene(&x, &y, height);
        return std::make_pair(x, y);
    };
    const auto centre = mapped(80, 60, 0);
    EXPECT_NEAR(centre.first, 1000, 1) << "the viewport's centre is the focus";
    EXPECT_NEAR(centre.second, 2000, 1);
    struct lift_case {
        int32_t height, dy;
    };
    // Seen at 30 degrees, a point raised by h covers ground h * 1.732 further along: 100 gives
    // 173, 512 gives 887 and -513 gives -889, rounded to the nearest whole number.
    for (const lift_case& c : {lift_case{100, 173}, lift_case{-1, -2}, lift_case{512, 887}, lift_case{-513, -889}}) {
        const auto lifted = mapped(80, 60, c.height);
        EXPECT_EQ(lifted.first, centre.first);
        EXPECT_EQ(lifted.second - centre.second, c.dy) << "height " << c.height;
    }
    const auto corner = mapped(0, 0, 0);
    EXPECT_NEAR(corner.first, 1000 - vw / 2, 1);
    // Half the view height is vh / 2, and the ground seen at 30 degrees is foreshortened to half
    // its length, so the edge lies a full vh from the focus. The width is not foreshortened and
    // keeps vw / 2.
    EXPECT_NEAR(corner.second, 2000 - vh, 1) << "the top of the screen is the far edge";
    const auto opposite = mapped(160, 120, 0);
    EXPECT_NEAR(opposite.first, 1000 + vw / 2, 1);
    EXPECT_NEAR(opposite.second, 2000 + vh, 1);
    // The lift alone is about 1.732 times INT32_MAX, so the result is held at the end of the range
    // instead of wrapping.
    EXPECT_EQ(mapped(80, 60, INT32_MAX).second, INT32_MAX) << "saturates";
    EXPECT_EQ(mapped(80, 60, INT32_MIN).second, INT32_MIN);
    // Passes if the call returns without touching either pointer.
    shell->screen_to_scene(nullptr, nullptr, 5);
}

TEST_F(text, register_font_forms)
{
    start();
    fake_font_descriptions["a.fnt"] = {};
    EXPECT_TRUE(shell->register_font("a.fnt", 0, 14));
    const media_handle a = the_shell.fonts[14];
    EXPECT_NE(a, 0u);
    EXPECT_TRUE(shell->register_font("#14", 0, 12)) << "an alias";
    EXPECT_EQ(the_shell.fonts[12], a);
    // Size 14 now has another font, while size 12 keeps the handle taken when the alias was made:
    // an alias is resolved once, not at each use.
    EXPECT_TRUE(shell->register_font("b.fnt", 0, 14));
    EXPECT_EQ(the_shell.fonts[12], a) << "the alias copied the handle";
    EXPECT_FALSE(shell->register_font("#99", 0, 12)) << "an alias of a size without a font";
    // A failed registration leaves the font already held by that size in place.
    EXPECT_EQ(the_shell.fonts[12], a);
    // A size cannot be an alias of itself, so here the whole string "#12" becomes the name of the
    // media.
    EXPECT_TRUE(shell->register_font("#12", 0, 12)) << "n = size names a file";
    EXPECT_EQ(the_shell.fonts[12], find_media(font_media_type, "#12"));
    EXPECT_TRUE(shell->register_font("@Face,16,0", 134, 16));
    // The leading @ is dropped and the last field is replaced by the second argument, so 134
    // stands where the text had 0. The name built this way identifies the media.
    EXPECT_EQ(the_shell.fonts[16], find_media(font_media_type, "Face,16,134"));
    EXPECT_TRUE(shell->register_font("@Face,16,0", 1, 17));
    // Same face and height but another second argument, so the built names differ and two separate
    // fonts result.
    EXPECT_NE(the_shell.fonts[17], the_shell.fonts[16]);
    EXPECT_FALSE(shell->register_font("@Face,16", 0, 18)) << "under two commas";
    EXPECT_FALSE(shell->register_font(("@" + std::string(300, 'f') + ",1,0").c_str(), 0, 18)) << "too long";
    // Asked with count, because indexing a map with 18 would itself create the entry.
    EXPECT_EQ(the_shell.fonts.count(18), 0u);
    EXPECT_TRUE(shell->register_font("a.fnt", 3, 19)) << "the same name is the same media";
    EXPECT_EQ(the_shell.fonts[19], a);
    // The registration for size 19 asked with 3, but the media already existed from the one with
    // 0, so its kind stayed. A new name with 3, as below, gets the other kind.
    EXPECT_EQ(fake_font_kinds["a.fnt"], uintptr_t(font_kind_file_gbk)) << "made with the first registration's kind";
    EXPECT_TRUE(shell->register_font("big5.fnt", 3, 20));
    EXPECT_EQ(fake_font_kinds["big5.fnt"], uintptr_t(font_kind_file_big5));
    EXPECT_EQ(fake_font_kinds["Face,16,134"], uintptr_t(font_kind_system));
}

}  // namespace
