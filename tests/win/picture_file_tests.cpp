// Pictures from real files to pixels: generated sprite files (whole, and
// packed through the reference host library) and image files, loaded by the
// module's own media, drawn through draw_primitives on Wine's real Direct3D
// behind the Direct3D double, and read back from the render target. Each
// screen picture is checked over the whole target against the generator's
// known pixels, placed, sampled, tinted and blended by a small model.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/d3dx_math.h"
#include "render/render_technique_registry.h"
#include "shell/shell_object.h"
#include "sprite_font/sprite.h"
#include "tests/support/test_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/render_target_reading.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tools/image_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

// The expected positions in the tests are written for this size. The 300 pixel wide frame starts
// at x 6 and runs past the right edge at 160, so it also exercises clipping.
constexpr int window_width = 160;
constexpr int window_height = 120;
// An opaque box under every picture, so that transparency shows.
constexpr uint32_t background = 0xFF336699;

// Shift 24 picks alpha, 16 red, 8 green and 0 blue. The result is unsigned, so callers cast to int
// before subtracting two channels; otherwise a negative difference would wrap to a huge value.
uint32_t channel(uint32_t argb, int shift)
{
    return (argb >> shift) & 0xFF;
}

// The frame image a picture samples: A8R8G8B8, row by row.
struct texels {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// What the target should hold, A8R8G8B8 with the alpha ignored.
struct target_image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    target_image(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
};

// A screen quad in whole target pixels, sampled from a rectangle of the
// image by point sampling at the pixel centres, multiplied by the tint and
// blended over what is there.
struct model_quad {
    // The source right and bottom are exclusive: 0 to 32 is 32 texels. The target size may differ
    // from the source size, and the ratio of the two is the stretch.
    int left, top, width, height;
    int source_left, source_top, source_right, source_bottom;
};

// Blends straight into the target, so quads must be composited in the order they are drawn. The
// source rectangle has to lie inside the image, because only the target position is checked
// against bounds.
void composite(target_image& target, const texels& image, const model_quad& q, uint32_t tint = 0xFFFFFFFF)
{
    for (int y = q.top; y < q.top + q.height; ++y)
        for (int x = q.left; x < q.left + q.width; ++x) {
            // Pixels off the target are skipped one at a time instead of trimming the quad, so the
            // visible ones still sample by their distance from the quad's true left and top.
            if (x < 0 || y < 0 || x >= target.width || y >= target.height)
                continue;
            // The added 0.5 samples at the pixel centre and makes the whole product floating
            // point. With 32 texels over 64 pixels, pixel 0 gives 0.25 and texel 0, and pixel 3
            // gives 1.75 and texel 1.
            const int tx = q.source_left + int(std::floor((x - q.left + 0.5) * (q.source_right - q.source_left) /
                                                          q.width));
            const int ty = q.source_top + int(std::floor((y - q.top + 0.5) * (q.source_bottom - q.source_top) /
                                                         q.height));
            const uint32_t t = image.pixels[size_t(ty) * image.width + tx];
            uint32_t& d = target.pixels[size_t(y) * target.width + x];
            // The texel alpha and the tint alpha multiply, each scaled to 0 to 1. An opaque texel
            // under tint 0x80FF8040 gets 128 / 255, about 0.502.
            const double a = channel(t, 24) * channel(tint, 24) / 255.0 / 255.0;
            uint32_t out = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                const double source = channel(t, shift) * channel(tint, shift) / 255.0;
                // A weighted mean of two values up to 255 stays within 255, so the rounded result
                // cannot spill into the next channel. White at alpha 128 over a red of 51 gives
                // 128 + 25.4, rounded to 153.
                out |= uint32_t(std::lround(source * a + channel(d, shift) * (1.0 - a))) << shift;
            }
            d = out;
        }
}

// Every pixel within the tolerance in each channel; else the first few that
// are not, and how many.
::testing::AssertionResult same_pixels(const target_image& want, const std::vector<uint32_t>& got, int tolerance)
{
    // The sizes are compared first because the loop below runs over got and indexes want by the
    // same position. A read-back of another size is reported as such and not as a list of wrong
    // pixels.
    if (got.size() != want.pixels.size())
        return ::testing::AssertionFailure() << "read back " << got.size() << " pixels, not " << want.pixels.size();
    std::ostringstream report;
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        bool close = true;
        // Alpha is left out of the comparison: the model writes 255 there whatever the target
        // holds.
        for (int shift : {16, 8, 0})
            close = close && std::abs(int(channel(got[i], shift)) - int(channel(want.pixels[i], shift))) <= tolerance;
        if (close)
            continue;
        // The count goes on past six while the list stops, so the message stays short but gives
        // the full total. Index 325 in a picture 160 wide is listed as (5, 2); std::dec puts the
        // stream back so that the next coordinates are decimal.
        if (wrong++ < 6)
            report << " (" << i % want.width << ", " << i / want.width << ") is " << std::hex << (got[i] & 0xFFFFFF)
                   << ", not " << (want.pixels[i] & 0xFFFFFF) << std::dec << ";";
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << report.str();
}

// The image has the frame's own size, not the canvas size. Offsets and anchors are therefore left
// to the model quad, and the source rectangle counts from the frame's corner.
texels sprite_texels(const sprite_fixture& sprite, size_t frame)
{
    return {sprite.frames[frame].width, sprite.frames[frame].height, expected_sprite_pixels(sprite, frame, true)};
}

// The pattern with alpha 0 under colours that would show: transparency must
// come from the texel alpha, not from black texels.
texels picture_texels(int width, int height)
{
    texels out{width, height, pattern_pixels(uint32_t(width), uint32_t(height))};
    // Each fifth pixel in row order loses its alpha. In an image 48 wide the holes shift from row
    // to row, x 0, 5, 10 in the first and x 2, 7, 12 in the second; in one 100 wide they line up
    // as columns.
    for (size_t i = 0; i < out.pixels.size(); i += 5)
        out.pixels[i] &= 0x00FFFFFFu;
    return out;
}

// A sprite of solid frames 16 x 16, one palette colour each.
sprite_fixture solid_sprite_fixture(std::vector<uint8_t> indices)
{
    // Starting from the sample keeps its palette, in which palette_colour later looks up the
    // expected colour. Canvas, anchor and frames are replaced.
    sprite_fixture sprite = sample_sprite_fixture();
    sprite.canvas[0] = sprite.canvas[1] = 16;
    sprite.anchor[0] = sprite.anchor[1] = 0;
    sprite.frames.clear();
    for (uint8_t index : indices) {
        sprite_fixture_frame frame;
        frame.width = frame.height = 16;
        // 256 is 16 x 16, one index and one alpha byte for each pixel of the frame; the counts
        // must follow if the frame size changes.
        frame.indices.assign(256, index);
        frame.alpha.assign(256, 0xFF);
        sprite.frames.push_back(frame);
    }
    return sprite;
}

// The palette is packed three bytes to an entry, red first, so index 200 starts at byte 600. The
// result is opaque, in the same layout as the pixels read back.
uint32_t palette_colour(const sprite_fixture& sprite, uint8_t index)
{
    const uint8_t* rgb = &sprite.palette[3 * size_t(index)];
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

// Fills the part the picture records share. The record type must begin with a picture_primitive,
// since its first bytes are written through that type; fields after it stay zero for the caller to
// set.
template <typename record>
record picture_record(const std::string& name, uint32_t image_type, float x0, float y0, float x1 = 0, float y1 = 0,
                      int16_t frame = 0)
{
    // Zeroing gives a record with no handle, no flags and no placement, so a test sets just what
    // it is about. A zero handle also means the media has to be found by name.
    record r = {};
    picture_primitive& head = reinterpret_cast<picture_primitive&>(r);
    head.x0 = x0;
    head.y0 = y0;
    head.x1 = x1;
    head.y1 = y1;
    head.frame = frame;
    head.image_type = image_type;
    // At most one byte less than the field is copied, and the last byte is still zero from the
    // clearing above, so the name is terminated. A longer name would be cut short, so test file
    // names must fit.
    std::strncpy(head.name, name.c_str(), sizeof(head.name) - 1);
    return r;
}

// The host's g_OpenFile, counted, and held on the loader thread while the
// test says so.
open_file_function real_open_file = nullptr;
// Atomic because both the test's thread and the loader thread may open files.
std::atomic<int> opens{0};
std::atomic<bool> hold_loader_opens{false};
// These point to latches local to one test. They must be set before hold_loader_opens becomes true
// and stay alive until the held open has passed.
latch* loader_open_entered = nullptr;
latch* loader_open_released = nullptr;
DWORD main_thread_id = 0;

host_file* VISTAL3_CDECL watched_open_file(const char* name, uint32_t a, uint32_t b)
{
    // Counted before any hold, so an open still waiting is already in the total.
    ++opens;
    // Opens on the test's own thread go straight through; holding them would stop the thread that
    // is to release the latch.
    if (hold_loader_opens && GetCurrentThreadId() != main_thread_id) {
        loader_open_entered->open();
        // No assertion here: this is the loader thread.
        loader_open_released->wait();
    }
    return real_open_file(name, a, b);
}

class picture_files : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        // The lambda looks at script when a double is made, not now, so a test must assign script
        // before it calls start. An empty script leaves the double as it is.
        prepare_direct3d_double = [this](direct3d_double& made) {
            if (script)
                script(made.script);
        };
        opens = 0;
        hold_loader_opens = false;
        main_thread_id = GetCurrentThreadId();
    }
    void TearDown() override
    {
        // The shell goes down before real_open_file is cleared, because watched_open_file calls
        // through that pointer. The hook is cleared too, since it captures this fixture, which is
        // about to be destroyed.
        the_shell.shutdown();
        real_open_file = nullptr;
        prepare_direct3d_double = nullptr;
    }

    // Brings up the shell with the test's settings. Shutting down first lets one test start
    // several times. The config text must end in a newline, as the fixed keys are appended
    // directly to it.
    void start(const std::string& config)
    {
        the_shell.shutdown();
        // The first occurrence of a key wins: the test's own come first.
        root.folder.write("config.ini", "[Client]\n" + config +
                                            "enable_32bits_color=1\nuse_compressed_texture_format=0\n");
        // Formats are chosen once per process; each start is a new process.
        texture_formats_chosen = false;
        ASSERT_TRUE(shell->initialize(window.handle(), window_width, window_height, false));
        // The loader thread makes textures too; the double's log is for one
        // thread.
        d3d().script.device.record_calls = false;
        // The wrapper goes in after initialize, so that opens counts what the drawing asks for.
        // The real function must be saved before it is replaced, or the wrapper would call itself.
        real_open_file = g_OpenFile;
        g_OpenFile = watched_open_file;
    }

    direct3d_double& d3d() { return *direct3d_double::latest(); }

    // Asked of the device each time and not taken from the window constants, so that blank, begin
    // and read_back follow a change of display mode.
    int target_width() { return int(current_gpu->get_device_settings()->back_buffer_width); }
    int target_height() { return int(current_gpu->get_device_settings()->back_buffer_height); }
    target_image blank() { return target_image(target_width(), target_height(), background); }

    // The box covers the whole target, so nothing from an earlier frame can pass for a drawn
    // picture. A caller may choose another colour to draw over, as the DXT5 test does with black
    // and white.
    void begin(uint32_t under = background)
    {
        ASSERT_TRUE(shell->begin_frame(0, 0));
        const box_primitive box = {0, 0, 0, float(target_width()), float(target_height()), 0, under & 0xFFFFFF};
        shell->draw_primitives(1, &box, primitive_kind_box, true);
    }

    // The record is taken by reference because drawing writes the media handle back into it.
    // Reusing the record in later frames therefore keeps the handle.
    template <typename record>
    void draw(record& item, uint32_t kind, bool screen = true)
    {
        shell->draw_primitives(1, &item, kind, screen);
    }

    // Draws what is queued and reads the whole render target.
    std::vector<uint32_t> read_back()
    {
        // Without the flush, pictures still waiting in the queue would be missing from the pixels.
        // The tests call this before end_frame, while the frame is still open.
        flush_render_queue();
        return read_render_target(target_width(), target_height());
    }

    uint32_t pixel(const std::vector<uint32_t>& image, int x, int y) { return image[size_t(y) * target_width() + x]; }

    // The pixel of a scene point under the view and projection in force.
    uint32_t scene_pixel(const std::vector<uint32_t>& image, float x, float y)
    {
        // The transform divides by w, so the result is in target pixels, and floor picks the pixel
        // holding the point. The matrix is read at the time of the call, so the view the picture
        // was drawn with must still be set.
        const D3DXVECTOR3 scene(x, y, 0);
        D3DXVECTOR3 screen;
        D3DXVec3TransformCoord(&screen, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix()));
        return pixel(image, int(std::floor(screen.x)), int(std::floor(screen.y)));
    }

    static bool near_colour(uint32_t got, uint32_t want, int tolerance = 6)
    {
        for (int shift : {16, 8, 0})
            if (std::abs(int(channel(got, shift)) - int(channel(want, shift))) > tolerance)
                return false;
        return true;
    }

    std::function<void(direct3d_script&)> script;
    // Members are built in this order and destroyed in reverse, so the guard is in place before
    // the root and the window and outlives both.
    seam_guard guard;
    host_root root;
    // Hidden: nothing here reads the screen, only the render target.
    test_window window{window_width, window_height, false};
    shell_t* shell = CreateVistalShell();
};

// Each case gives the record's fields and the quad expected from them. A sprite case runs on the
// whole and the packed file, which must give the same pixels; an image case runs on the PNG.
TEST_F(picture_files, sprite_files_and_image_files_in_every_screen_mode)
{
    // Canvas 64 x 32 anchored at (32, 30); frame 0 the whole canvas, 1 is
    // 32 x 16 at (16, 8), 2 is 300 x 3 at (-4, 2), 3 is 5 x 7 at (1, 0).
    const sprite_fixture sprite = sample_sprite_fixture();
    root.folder.write("whole.spr", build_whole_sprite_file(sprite));
    root.folder.write("packed.spr", build_packed_sprite_file(sprite));
    const texels image = picture_texels(48, 40);
    root.folder.write("pattern.png", encode_png(image.pixels, 48, 40, true));
    start("enable_background_loader=0\n");
    // Render-target and lockable sprites are registered: a name made as
    // neither still resolves to an image file.
    ASSERT_NE(render_target_sprite_media_type, 0u);
    ASSERT_NE(lockable_sprite_media_type, 0u);

    enum class source { sprite, image };
    // The fields down to rectangle go into the record. From first on they describe the expected
    // result, worked out by hand, so the test does not repeat the renderer's own arithmetic.
    struct mode_case {
        const char* what;
        source from;
        uint32_t kind;
        uint32_t image_type;
        int16_t frame;
        uint8_t placement, flags;
        uint32_t colour;
        float x0, y0, x1, y1;
        picture_source_rectangle rectangle;
        model_quad first;
        int copies, step_x, step_y;  // tiles: whole copies of the first quad, each a step on
    };
    const uint32_t sprite_type = picture_image_sprite_file;
    // Frame 1 at (10, 20) lands at (10 + 16, 20 + 8) = (26, 28). Anchored at (80, 60) it lands at
    // (80 - 32 + 16, 60 - 30 + 8) = (64, 38). Stretched to twice the canvas without an anchor, the
    // offset stays (16, 8); with one, anchor and offset both double: (80 - 64 + 32, 70 - 60 + 16)
    // = (48, 26). Image files have neither offset nor anchor, so the placement flag does not move
    // them.
    const mode_case cases[] = {
        {"by the frame offset", source::sprite, primitive_kind_picture, sprite_type, 1, 0, 0, 0, 10, 20, 0, 0, {},
         {26, 28, 32, 16, 0, 0, 32, 16}, 1, 0, 0},
        {"anchored", source::sprite, primitive_kind_picture, sprite_type, 1, picture_anchored, 0, 0, 80, 60, 0, 0, {},
         {64, 38, 32, 16, 0, 0, 32, 16}, 1, 0, 0},
        {"raw", source::sprite, primitive_kind_picture, sprite_type, 1, picture_raw_position, 0, 0, 7, 9, 0, 0, {},
         {7, 9, 32, 16, 0, 0, 32, 16}, 1, 0, 0},
        {"anchored before raw", source::sprite, primitive_kind_picture, sprite_type, 1,
         picture_anchored | picture_raw_position, 0, 0, 80, 60, 0, 0, {}, {64, 38, 32, 16, 0, 0, 32, 16}, 1, 0, 0},
        {"a frame hanging off the canvas's left edge", source::sprite, primitive_kind_picture, sprite_type, 2, 0, 0, 0,
         10, 100, 0, 0, {}, {6, 102, 300, 3, 0, 0, 300, 3}, 1, 0, 0},
        // Twice the canvas: twice the frame, the offset unscaled.
        {"stretched", source::sprite, primitive_kind_stretched_picture, sprite_type, 1, 0, 0, 0, 10, 10, 138, 74, {},
         {26, 18, 64, 32, 0, 0, 32, 16}, 1, 0, 0},
        {"stretched and anchored", source::sprite, primitive_kind_stretched_picture, sprite_type, 1, picture_anchored,
         0, 0, 80, 70, 208, 134, {}, {48, 26, 64, 32, 0, 0, 32, 16}, 1, 0, 0},
        {"source rectangle", source::sprite, primitive_kind_clipped_picture, sprite_type, 1, 0, 0, 0, 20, 30, 0, 0,
         {4, 2, 20, 14}, {36, 38, 16, 12, 4, 2, 20, 14}, 1, 0, 0},
        // 17 over 5 and 30 over 7: three and four whole copies.
        {"tiles across", source::sprite, primitive_kind_picture, sprite_type, 3, 0, picture_tile_across, 0, 10, 40, 27,
         47, {}, {11, 40, 5, 7, 0, 0, 5, 7}, 3, 5, 0},
        {"tiles down", source::sprite, primitive_kind_picture, sprite_type, 3, 0, picture_tile_down, 0, 100, 10, 105,
         40, {}, {101, 10, 5, 7, 0, 0, 5, 7}, 4, 0, 7},
        {"tinted", source::sprite, primitive_kind_picture, sprite_type, 0, 0, picture_has_colour, 0x80FF8040, 40, 50,
         0, 0, {}, {40, 50, 64, 32, 0, 0, 64, 32}, 1, 0, 0},
        {"image file", source::image, primitive_kind_picture, 0, 0, 0, 0, 0, 10, 10, 0, 0, {},
         {10, 10, 48, 40, 0, 0, 48, 40}, 1, 0, 0},
        {"any image type but 1 is an image file", source::image, primitive_kind_picture, 2, 0, 0, 0, 0, 30, 30, 0, 0,
         {}, {30, 30, 48, 40, 0, 0, 48, 40}, 1, 0, 0},
        {"image file anchored", source::image, primitive_kind_picture, 0, 0, picture_anchored, 0, 0, 50, 20, 0, 0, {},
         {50, 20, 48, 40, 0, 0, 48, 40}, 1, 0, 0},
        {"image file stretched", source::image, primitive_kind_stretched_picture, 0, 0, 0, 0, 0, 5, 5, 101, 45, {},
         {5, 5, 96, 40, 0, 0, 48, 40}, 1, 0, 0},
        {"image file source rectangle", source::image, primitive_kind_cornered_picture, 0, 0, 0, 0, 0, 100, 50, 0, 0,
         {12, 8, 36, 32}, {100, 50, 24, 24, 12, 8, 36, 32}, 1, 0, 0},
        {"image file tiles", source::image, primitive_kind_picture, 0, 0, 0, picture_tile_across, 0, 0, 70, 150, 110,
         {}, {0, 70, 48, 40, 0, 0, 48, 40}, 3, 48, 0},
        {"image file tinted", source::image, primitive_kind_picture, 0, 0, 0, picture_has_colour, 0xC040FF80, 60, 60,
         0, 0, {}, {60, 60, 48, 40, 0, 0, 48, 40}, 1, 0, 0},
    };
    for (const mode_case& c : cases) {
        std::vector<std::string> names = {"pattern.png"};
        if (c.from == source::sprite)
            names = {"whole.spr", "packed.spr"};
        for (const std::string& name : names) {
            const std::string what = std::string(c.what) + ", " + name;
            // The longest record serves all the kinds here, since it begins with the plain one.
            // The record is new for each case, so the media is looked up by name again, yet the
            // file must not be read again.
            cornered_picture_primitive item =
                picture_record<cornered_picture_primitive>(name, c.image_type, c.x0, c.y0, c.x1, c.y1, c.frame);
            item.head.placement = c.placement;
            item.head.flags = c.flags;
            item.head.colour = c.colour;
            item.source = c.rectangle;
            begin();
            draw(item, c.kind);
            const std::vector<uint32_t> got = read_back();
            shell->end_frame();

            const texels drawn = c.from == source::sprite ? sprite_texels(sprite, size_t(c.frame)) : image;
            target_image want = blank();
            // Tiles are whole copies, each a step on from the last, with the rest of the rectangle
            // left empty: 150 over an image 48 wide gives three copies ending at x 144.
            for (int k = 0; k < c.copies; ++k) {
                model_quad q = c.first;
                q.left += k * c.step_x;
                q.top += k * c.step_y;
                composite(want, drawn, q, (c.flags & picture_has_colour) ? c.colour : 0xFFFFFFFF);
            }
            EXPECT_TRUE(same_pixels(want, got, 3)) << what;
            EXPECT_NE(item.head.handle, 0u) << what;
            EXPECT_EQ(item.head.handle_copy, item.head.handle) << what;
            EXPECT_EQ(get_media_type(item.head.handle),
                      c.from == source::sprite ? sprite_media_type : picture_sprite_media_type)
                << what;
        }
    }
    // One open for the whole file, one for the packed file, four for its frames 0 to 3, and one
    // for the PNG. A new case with another frame or file changes this sum.
    EXPECT_EQ(opens, 1 + 1 + 4 + 1) << "each file and each packed frame read once";
}

TEST_F(picture_files, a_picture_on_a_power_of_two_device_is_drawn_one_to_one)
{
    // In a 128 x 64 texture: drawn from the image's part of it only.
    const texels image = picture_texels(100, 60);
    root.folder.write("wide.png", encode_png(image.pixels, 100, 60, true));
    script = [](direct3d_script& s) { s.adapters[0].caps.texture_size_caps = D3DPTEXTURECAPS_POW2; };
    start("enable_background_loader=0\n");
    // Confirms that the scripted capability reached the adapter's rule. Without this the test
    // could pass on a texture of exactly 100 x 60 and prove nothing about padding.
    ASSERT_EQ(current_gpu->get_adapter_caps()->texture_size_rule, texture_size_pow2_only);
    auto item = picture_record<picture_primitive>("wide.png", 0, 30, 40);
    begin();
    draw(item, primitive_kind_picture);
    const std::vector<uint32_t> got = read_back();
    shell->end_frame();
    target_image want = blank();
    // One to one means 100 texels over 100 pixels. Sampling the full 128 x 64 texture instead
    // would squeeze the image and show the padding at its right and bottom.
    composite(want, image, {30, 40, 100, 60, 0, 0, 100, 60});
    EXPECT_TRUE(same_pixels(want, got, 3));
}

TEST_F(picture_files, an_image_larger_than_the_largest_texture_is_drawn_scaled_to_its_size)
{
    // Red rises along x, green along y; the texture holds 64 x 64 of it.
    constexpr int width = 120, height = 80;
    // A linear gradient makes the expected value easy: a linear average equals the gradient at the
    // averaged centre. The largest values, 2 x 119 = 238 and 3 x 79 = 237, still fit a channel.
    std::vector<uint32_t> gradient(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gradient[size_t(y) * width + x] = 0xFF000000u | uint32_t(2 * x) << 16 | uint32_t(3 * y) << 8 | 0x40;
    root.folder.write("large.png", encode_png(gradient, width, height, false));
    script = [](direct3d_script& s) {
        s.adapters[0].caps.max_texture_width = 64;
        s.adapters[0].caps.max_texture_height = 64;
    };
    start("enable_background_loader=0\n");
    auto item = picture_record<picture_primitive>("large.png", 0, 20, 20);
    begin();
    draw(item, primitive_kind_picture);
    const std::vector<uint32_t> got = read_back();
    shell->end_frame();
    // Each pixel shows the texel it falls in, and that texel the linear
    // average of the image around its centre.
    target_image want = blank();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel x 60 falls in texel floor(60.5 x 64 / 120) = 32. The centre of that texel lies
            // at 32.5 x 120 / 64 - 0.5 = 60.4375 in the image, so the red expected is 121 where
            // the image itself has 120.
            const double tx = std::floor((x + 0.5) * 64 / width), ty = std::floor((y + 0.5) * 64 / height);
            const double sx = (tx + 0.5) * width / 64 - 0.5, sy = (ty + 0.5) * height / 64 - 0.5;
            want.pixels[size_t(y + 20) * want.width + x + 20] =
                0xFF000000u | uint32_t(std::lround(2 * sx)) << 16 | uint32_t(std::lround(3 * sy)) << 8 | 0x40;
        }
    EXPECT_TRUE(same_pixels(want, got, 4)) << "the whole image at its own size";
}

// Runs once with compressed textures and once without. Both passes check transparency; the colours
// are compared in the uncompressed pass, where no re-encoding changes them.
TEST_F(picture_files, a_dxt5_picture_keeps_its_transparency_on_screen)
{
    image_fixture dxt5;
    for (image_fixture& f : image_fixtures_of(D3DXIFF_DDS))
        if (f.name == "dds_dxt5.dds")
            dxt5 = f;
    ASSERT_EQ(dxt5.expected.info.Format, D3DFMT_DXT5);
    root.folder.write("alpha.dds", dxt5.bytes);
    const texels image{int(dxt5.expected.width), int(dxt5.expected.height), dxt5.expected.pixels};
    for (int compressed : {1, 0}) {
        const std::string what = compressed ? "compressed" : "uncompressed";
        // The test's value stands ahead of the 0 that start appends, and the first one wins. The
        // record below is made anew in each pass, so no handle is carried over from the shell that
        // was shut down.
        start("enable_background_loader=0\nuse_compressed_texture_format=" + std::to_string(compressed) + "\n");
        // Four times as large: each texel a block of 4 x 4 pixels, drawn
        // over black and over white. The difference is what the texel lets
        // through, whatever its colour: 255 minus its alpha.
        auto item = picture_record<picture_primitive>("alpha.dds", 0, 10, 10, 10 + 4.0f * image.width,
                                                      10 + 4.0f * image.height);
        std::vector<uint32_t> over[2];
        for (int white : {0, 1}) {
            begin(white ? 0xFFFFFFFF : 0xFF000000);
            draw(item, primitive_kind_stretched_picture);
            over[white] = read_back();
            shell->end_frame();
        }
        // Makes sure the compressed pass really used a DXT5 texture; an uncompressed one would
        // pass the alpha check as well. On a mismatch the loop goes on to the uncompressed pass.
        if (compressed) {
            void* sprite = nullptr;
            ASSERT_TRUE(acquire_media(item.handle, true, &sprite));
            ASSERT_NE(sprite, nullptr);
            sprite_frame_t* frame = nullptr;
            ASSERT_TRUE(static_cast<sprite_t*>(sprite)->get_frame(0, true, &frame));
            D3DSURFACE_DESC description = {};
            frame->get_texture()->GetLevelDesc(0, &description);
            if (description.Format != D3DFMT_DXT5) {
                ADD_FAILURE() << "not drawn from a DXT5 texture: " << description.Format;
                continue;
            }
        }
        // Re-encoding alpha into new DXT5 end points moves it by up to half
        // a step of a block's eight levels; lost alpha would read 255.
        const int tolerance = compressed ? 20 : 3;
        int wrong = 0;
        for (int y = 0; y < 4 * image.height; ++y)
            for (int x = 0; x < 4 * image.width; ++x) {
                const uint32_t dark = pixel(over[0], 10 + x, 10 + y), light = pixel(over[1], 10 + x, 10 + y);
                const int want = int(channel(image.pixels[size_t(y / 4) * image.width + x / 4], 24));
                for (int shift : {16, 8, 0}) {
                    // The picture's own colour is the same over black and white and cancels out.
                    // With alpha 64 the white background adds 191, and 255 - 191 gives 64 back.
                    // Each channel must show the same alpha, so one bad pixel can count three
                    // times.
                    const int seen = 255 - (int(channel(light, shift)) - int(channel(dark, shift)));
                    if (std::abs(seen - want) > tolerance && wrong++ < 6)
                        ADD_FAILURE() << what << ": texel " << x / 4 << ", " << y / 4 << " lets through "
                                      << 255 - seen << ", not " << 255 - want;
                }
            }
        EXPECT_EQ(wrong, 0) << what;
        // Uncompressed, the colours are the file's own.
        if (!compressed) {
            target_image want(target_width(), target_height(), 0xFF000000);
            composite(want, image, {10, 10, 4 * image.width, 4 * image.height, 0, 0, image.width, image.height});
            EXPECT_TRUE(same_pixels(want, over[0], 3)) << what;
        }
    }
}

// With the background loader on, a picture in the world is left out until its data is there, and
// the frame is not held up. The solid frame lets single points stand for the picture, whichever
// texel they fall on.
TEST_F(picture_files, world_pictures_of_a_sprite_file_wait_for_nothing)
{
    const sprite_fixture sprite = solid_sprite_fixture({200});
    root.folder.write("ground.spr", build_packed_sprite_file(sprite));
    start("enable_background_loader=1\n");
    // Lying flat on the ground, scene x -60 to -20 and y 0 to 40.
    auto item = picture_record<picture_primitive>("ground.spr", picture_image_sprite_file, -60, 40, -20, 0);
    begin();
    look_from_above(float(window_width), float(window_height));
    draw(item, primitive_kind_picture, false);
    std::vector<uint32_t> got = read_back();
    shell->end_frame();
    EXPECT_TRUE(near_colour(scene_pixel(got, -40, 20), background)) << "not drawn in the frame of its first request";
    bool drawn = false;
    // Each pass asks again, since the sprite has to arrive before its frame can be requested. The
    // loop stops at the first frame that shows the picture, and 400 waits of 5 ms allow at least
    // two seconds.
    for (int frame = 0; frame < 400 && !drawn; ++frame) {
        Sleep(5);
        begin();
        look_from_above(float(window_width), float(window_height));
        draw(item, primitive_kind_picture, false);
        got = read_back();
        shell->end_frame();
        drawn = near_colour(scene_pixel(got, -40, 20), palette_colour(sprite, 200));
    }
    EXPECT_TRUE(drawn) << "drawn once the sprite and then its frame have loaded";
    // The picture covers x -60 to -20 and y 0 to 40. Two points lie 2 units inside opposite
    // corners and four lie 4 units outside, one past each side, so a wrong size or position shows
    // up.
    EXPECT_TRUE(near_colour(scene_pixel(got, -58, 2), palette_colour(sprite, 200)));
    EXPECT_TRUE(near_colour(scene_pixel(got, -22, 38), palette_colour(sprite, 200)));
    EXPECT_TRUE(near_colour(scene_pixel(got, -64, 20), background));
    EXPECT_TRUE(near_colour(scene_pixel(got, -16, 20), background));
    EXPECT_TRUE(near_colour(scene_pixel(got, -40, 44), background));
    EXPECT_TRUE(near_colour(scene_pixel(got, -40, -4), background));
    EXPECT_EQ(opens, 2) << "the sprite and its frame, each once";
}

// Frame 1 is requested first by a world picture and held inside the loader's open. A screen
// picture of the same frame must then wait for that load, not skip the picture or read the file a
// second time.
TEST_F(picture_files, a_frame_queued_by_a_world_picture_is_waited_for_by_a_screen_picture)
{
    const sprite_fixture sprite = solid_sprite_fixture({40, 120});
    root.folder.write("two.spr", build_packed_sprite_file(sprite));
    start("enable_background_loader=1\n");
    // A screen picture of frame 0 loads the sprite at once, frame 1 not.
    auto first = picture_record<picture_primitive>("two.spr", picture_image_sprite_file, 0, 0);
    begin();
    draw(first, primitive_kind_picture);
    shell->end_frame();
    // The sprite file and frame 0. Frame 1 must still be unread here, or the world picture would
    // have nothing to hand to the loader.
    ASSERT_EQ(opens, 2);

    latch entered, released;
    loader_open_entered = &entered;
    loader_open_released = &released;
    // Set last, after both latch pointers, because the loader thread uses the pointers as soon as
    // it sees this flag.
    hold_loader_opens = true;
    auto world = picture_record<picture_primitive>("two.spr", picture_image_sprite_file, -60, 40, -20, 0, 1);
    auto screen = picture_record<picture_primitive>("two.spr", picture_image_sprite_file, 100, 60, 0, 0, 1);
    begin();
    look_from_above(float(window_width), float(window_height));
    draw(world, primitive_kind_picture, false);
    // The test goes on only when the loader is inside the open, so the screen picture meets a load
    // under way and not one still queued.
    ASSERT_TRUE(entered.wait()) << "the world picture handed frame 1 to the loader";
    std::atomic<bool> let_go{false};
    // The delay gives the draw below time to return early if it does not wait. let_go is set
    // before the latch opens, so a draw that did wait is sure to find it true. Clearing the hold
    // first keeps later opens from stopping.
    std::thread releaser([&] {
        Sleep(100);
        let_go = true;
        hold_loader_opens = false;
        released.open();
    });
    draw(screen, primitive_kind_picture);
    // Read directly after the draw, before read_back can use up the 100 ms and make a draw that
    // did not wait look as if it had.
    const bool waited = let_go;
    std::vector<uint32_t> got = read_back();
    // The thread uses locals by reference, so it is joined before they go. No assertion that
    // returns may stand between its start and this join: destroying an unjoined thread ends the
    // process.
    releaser.join();
    shell->end_frame();
    EXPECT_TRUE(waited) << "the screen picture returned while the loader still held its frame";
    target_image want = blank();
    composite(want, sprite_texels(sprite, 1), {100, 60, 16, 16, 0, 0, 16, 16});
    EXPECT_TRUE(same_pixels(want, got, 3)) << "the screen picture alone: the world one was dropped";

    begin();
    look_from_above(float(window_width), float(window_height));
    draw(world, primitive_kind_picture, false);
    got = read_back();
    shell->end_frame();
    EXPECT_TRUE(near_colour(scene_pixel(got, -40, 20), palette_colour(sprite, 120))) << "the next frame draws it";
    // The sprite file, frame 0 and frame 1. A fourth open would mean that the two requests for
    // frame 1 were not shared.
    EXPECT_EQ(opens, 3) << "frame 1 read once";
}

// Goes through two kinds of reset, a change of display mode and a lost device, with the files
// deleted beforehand, so the pictures have to come back from what is already in memory.
TEST_F(picture_files, after_a_device_reset_pictures_draw_without_reading_their_files_again)
{
    const sprite_fixture sprite = sample_sprite_fixture();
    root.folder.write("whole.spr", build_whole_sprite_file(sprite));
    root.folder.write("packed.spr", build_packed_sprite_file(sprite));
    const texels image = picture_texels(48, 40);
    root.folder.write("pattern.png", encode_png(image.pixels, 48, 40, true));
    start("enable_background_loader=0\n");
    auto whole = picture_record<picture_primitive>("whole.spr", picture_image_sprite_file, 0, 0, 0, 0, 1);
    auto packed = picture_record<picture_primitive>("packed.spr", picture_image_sprite_file, 60, 0, 0, 0, 1);
    auto png = picture_record<picture_primitive>("pattern.png", 0, 100, 60);
    // Captures by reference, so the records keep their handles from one call to the next and a
    // record assigned later is picked up. The expected image is rebuilt each time at the current
    // target size.
    auto draw_all = [&] {
        begin();
        draw(whole, primitive_kind_picture);
        draw(packed, primitive_kind_picture);
        draw(png, primitive_kind_picture);
        const std::vector<uint32_t> got = read_back();
        shell->end_frame();
        target_image want = blank();
        composite(want, sprite_texels(sprite, 1), {16, 8, 32, 16, 0, 0, 32, 16});
        composite(want, sprite_texels(sprite, 1), {76, 8, 32, 16, 0, 0, 32, 16});
        composite(want, image, {100, 60, 48, 40, 0, 0, 48, 40});
        return same_pixels(want, got, 3);
    };
    EXPECT_TRUE(draw_all()) << "before any reset";
    // One for the whole file, two for the packed file and its frame 1, one for the PNG. This shows
    // that everything is loaded before the files are deleted.
    ASSERT_EQ(opens, 1 + 2 + 1);
    for (const char* name : {"whole.spr", "packed.spr", "pattern.png"})
        ASSERT_TRUE(DeleteFileA(root.folder.file(name).c_str())) << name;
    opens = 0;

    ASSERT_TRUE(shell->set_display_mode(200, 150, false, true));
    ASSERT_EQ(target_width(), 200);
    EXPECT_TRUE(draw_all()) << "after a change of display mode";

    ASSERT_TRUE(shell->begin_frame(0, 0));
    // Scripted after begin_frame, so the loss is met when end_frame presents. The shell then has
    // to remember it in device_lost until a later frame.
    d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
    shell->end_frame();
    ASSERT_TRUE(the_shell.device_lost);
    // This answer says the device is back but needs a reset. The begin_frame inside draw_all has
    // to carry it out before the pictures can be drawn.
    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
    EXPECT_TRUE(draw_all()) << "after a lost device was reset";
    EXPECT_FALSE(the_shell.device_lost);
    // One reset for the display mode and one for the lost device; more would mean that a frame
    // reset the device without need.
    EXPECT_EQ(d3d().reset_parameters.size(), 2u);

    // A new record finds the loaded media by name.
    png = picture_record<picture_primitive>("pattern.png", 0, 100, 60);
    EXPECT_TRUE(draw_all()) << "a new record of a loaded image";
    EXPECT_EQ(opens, 0) << "nothing was read again";
}

}  // namespace
