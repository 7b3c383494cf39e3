// Render-target and lockable sprites through the shell on Wine's real
// Direct3D behind the Direct3D double: pictures drawn into a sprite and the
// sprite then drawn by name and read back from the back buffer, pixels
// written through lock_sprite, content across expiry and device loss, and
// the faults the double injects.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "include/primitive_records.h"
#include "include/space_obj_shell.h"
#include "include/sprite_records.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/d3dx_math.h"
#include "render/picture_scale.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/shell_object.h"
#include "sprite_font/lockable_sprite_media.h"
#include "sprite_font/render_target_sprite_media.h"
#include "sprite_font/sprite.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tests/win/render_target_reading.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"
#include "tools/mesh_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

// A 480 x 360 sprite exceeds this back buffer in both directions, which the larger sprite cases
// below depend on. The width is also the row stride of the pixels that read_back stores, and the
// expected screen positions are worked out for this size.
constexpr int window_width = 320;
constexpr int window_height = 240;
constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
// No channel is 0x00 or 0xFF, so a pixel left undrawn cannot pass for one of the pure colours
// above, nor for cleared black, within the small tolerances used by pixel_is.
constexpr uint32_t background = 0xFF336699;

// Row by row, top row first, without padding. The width is widened to size_t before the
// multiplication so that the product is not computed in int.
std::vector<uint32_t> solid(int w, int h, uint32_t colour)
{
    return std::vector<uint32_t>(size_t(w) * h, colour);
}

// Red, green (right), blue (below), white.
std::vector<uint32_t> quadrants(int w, int h)
{
    std::vector<uint32_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For odd sizes the halves round down, so the right and lower parts get the extra
            // column and row. With 7 x 3, columns 3 to 6 are right and rows 1 and 2 are below;
            // load_image_of_every_fixture relies on exactly that split.
            const bool right = x >= w / 2, below = y >= h / 2;
            out[size_t(y) * w + x] = below ? (right ? white : blue) : (right ? green : red);
        }
    return out;
}

// A screen picture is placed by its first corner alone in these tests and leaves x1 and y1 at 0.
// World pictures, as in both_kinds_as_world_pictures, pass both corners.
picture_primitive picture(const char* name, float x, float y, float x1 = 0, float y1 = 0)
{
    picture_primitive p = {};
    p.x0 = x;
    p.y0 = y;
    p.x1 = x1;
    p.y1 = y1;
    p.image_type = 0;
    // Copies at most one byte less than the field holds. The record was zeroed above, so a
    // terminator remains even when a long name is cut short.
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    return p;
}

uint32_t channel(uint32_t argb, int shift)
{
    return (argb >> shift) & 0xFF;
}

// A 16-bit pixel of the lockable format for an opaque pure colour.
uint16_t pixel16(D3DFORMAT format, uint32_t argb)
{
    // Narrowing drops the low bits of each channel: 0xFF becomes 31 in five bits or 63 in six.
    // Pure red is thus 0xF800 in R5G6B5 and, with the top bit set, 0xFC00 in the 1-5-5-5 formats.
    const uint32_t r = channel(argb, 16), g = channel(argb, 8), b = channel(argb, 0);
    if (format == D3DFMT_R5G6B5)
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    // The top bit is the alpha of A1R5G5B5 and is ignored in X1R5G5B5, so setting it makes one
    // value serve both formats as an opaque pixel.
    return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// The A8R8G8B8 colour of a 16-bit pixel, the alpha bit ignored.
uint32_t colour_of16(D3DFORMAT format, uint16_t p)
{
    // Copying the top bits into the vacated low ones makes the ends of the range meet: 31 widens
    // to 255, not 248, and 0 stays 0. A middle value such as 16 gives 128 | 4 = 132.
    auto widen5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
    auto widen6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
    if (format == D3DFMT_R5G6B5)
        return 0xFF000000u | widen5(p >> 11) << 16 | widen6((p >> 5) & 0x3F) << 8 | widen5(p & 0x1F);
    return 0xFF000000u | widen5((p >> 10) & 0x1F) << 16 | widen5((p >> 5) & 0x1F) << 8 | widen5(p & 0x1F);
}

// Base of the tests here. A test may set script, then calls start to bring up a shell on a new
// double, creates its sprites and runs frames as begin, draws, read_back, end_frame. pixel_is then
// looks at the last picture read back, which stays available after the frame has ended.
class drawable_sprites : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are global and tests change them, clear_background for one. Starting from a
        // fresh block keeps one test's values out of the next.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        // Installed before any start, because the shell must find the double when it looks up
        // Direct3D during initialize.
        win32.get_proc_address = get_proc_address_through_double;
        // The hook reads script when a double is made, not now, so a test can assign it between
        // SetUp and start. It captures this fixture, which is why TearDown clears the hook before
        // the fixture goes away.
        prepare_direct3d_double = [this](direct3d_double& made) {
            if (script)
                script(made.script);
        };
        picture_scale = {1.0f, 1.0f};
    }
    void TearDown() override
    {
        // The shell goes down while the window and the root folder still exist; both are members
        // and are destroyed only after TearDown.
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
        picture_scale = {1.0f, 1.0f};
    }

    // May be called several times in one test: each call shuts the running shell down and
    // initializes it again with a new config file. Counts taken from the double and media handles
    // obtained before a second start do not carry over to it.
    void start(const std::string& config = "")
    {
        the_shell.shutdown();
        // The caller's lines come before the common ones, so for a key given twice the caller's
        // value is the first in the file. The queries test relies on this: it passes
        // enable_32bits_color=0 ahead of the common 1 and asserts that the setting is 0.
        root.folder.write("config.ini", "[Client]\n" + config +
                                            "enable_background_loader=0\nenable_32bits_color=1\n"
                                            "use_compressed_texture_format=0\n");
        // Makes initialize choose the texture formats again. Without it a second start would keep
        // the choices made for the previous device, although the script may now deny those
        // formats.
        texture_formats_chosen = false;
        ASSERT_TRUE(shell->initialize(window.handle(), window_width, window_height, false));
        // A type of 0 would mean that render-target sprites were not registered, and the tests
        // that create type 3 sprites would have nothing to work on.
        ASSERT_NE(render_target_sprite_media_type, 0u);
    }
    void write_png(const char* name, const std::vector<uint32_t>& pixels, int w, int h)
    {
        root.folder.write(name, encode_png(pixels, uint32_t(w), uint32_t(h), true));
    }

    // The double made last, so after a second start this is the new device's. It is dereferenced
    // unchecked and needs a start before it.
    direct3d_double& d3d() { return *direct3d_double::latest(); }
    void fail_next(device_method method, HRESULT result = E_FAIL)
    {
        // Queues one result for one method. Another call to the same method in between would use
        // it up, so tests queue the failure right before the call it is meant for, after begin and
        // after other textures have been made.
        d3d().script.device.results[method].push_back(result);
    }

    // Opens a frame and paints the whole window in the background colour, so that pixels no later
    // draw touches have a known value. The ASSERT leaves only this helper when it fails; the
    // calling test goes on.
    void begin()
    {
        ASSERT_TRUE(shell->begin_frame(0, 0));
        const box_primitive box = {0, 0, 0, float(window_width), float(window_height), 0, background & 0xFFFFFF};
        shell->draw_primitives(1, &box, primitive_kind_box, true);
        mark = d3d().device_calls.size();
    }
    void draw(const picture_primitive& p) { shell->draw_primitives(1, &p, primitive_kind_picture, true); }
    void draw_into(const char* target, const std::vector<picture_primitive>& items, bool clear,
                   media_handle handle = 0, media_handle* cached = nullptr)
    {
        // The top bit of the kind asks for the sprite to be cleared before the items go in.
        // Without it the new items are added to what the sprite already shows.
        shell->draw_to_sprite(int32_t(items.size()), items.data(),
                              primitive_kind_picture | (clear ? 0x80000000u : 0u), target, handle, cached, 0);
    }

    // Draws wait in the render queue, so the queue is flushed before the back buffer is copied;
    // otherwise the last pictures could be absent from pixels. The tests call this before
    // end_frame.
    void read_back()
    {
        flush_render_queue();
        pixels = read_render_target(window_width, window_height);
    }
    ::testing::AssertionResult pixel_is(int x, int y, uint32_t want, int tolerance = 4) const
    {
        // There is no range check: x and y must lie inside the window, and read_back must have run
        // once.
        const uint32_t got = pixels[size_t(y) * window_width + x];
        // Alpha is not compared. With the default tolerance of 4 a wanted channel of 0x33 accepts
        // 0x2F to 0x37, which leaves room for rounding in blending and filtering.
        for (int shift : {16, 8, 0})
            if (std::abs(int(channel(got, shift)) - int(channel(want, shift))) > tolerance)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << (got & 0xFFFFFF) << ", not " << (want & 0xFFFFFF);
        return ::testing::AssertionSuccess();
    }
    // A w x h quadrant image drawn with its top-left at (x, y).
    void expect_quadrants(int x, int y, int w, int h, const char* what)
    {
        // Samples the centre of each quadrant, far from the seams where filtering may mix colours.
        // For 200 x 100 at (0, 0) these are (50, 25), (150, 25), (50, 75) and (150, 75).
        EXPECT_TRUE(pixel_is(x + w / 4, y + h / 4, red)) << what;
        EXPECT_TRUE(pixel_is(x + 3 * w / 4, y + h / 4, green)) << what;
        EXPECT_TRUE(pixel_is(x + w / 4, y + 3 * h / 4, blue)) << what;
        EXPECT_TRUE(pixel_is(x + 3 * w / 4, y + 3 * h / 4, white)) << what;
    }

    template <typename media>
    media* media_of(media_handle handle)
    {
        // An unchecked cast: the type named by the caller must be the one the handle's entry
        // really holds, and the handle must be an existing one.
        return static_cast<media*>(media_table[handle].media);
    }

    // The back buffer's reference count, as a probe.
    ULONG back_buffer_references()
    {
        // GetBackBuffer adds a reference of its own, which the last Release gives back while
        // returning what remains. Tests compare two of these counts, one before and one after a
        // draw into a sprite; a higher second count means that a reference to the host's target
        // was kept.
        IDirect3DSurface9* back = nullptr;
        if (FAILED(current_gpu->get_device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return 0;
        back->AddRef();
        back->Release();
        return back->Release();
    }

    // Present fails as lost, the device then asks for a reset: the next
    // begin_frame releases default-pool objects and resets.
    void lose_device()
    {
        // Only queues the results. The loss takes effect during the following frames: begin and
        // end_frame run into the failing Present, and the begin_frame after that does the reset.
        // Callers therefore follow this with begin, end_frame and one more begin_frame.
        fail_next(device_method::present, D3DERR_DEVICELOST);
        fail_next(device_method::test_cooperative_level, D3DERR_DEVICENOTRESET);
    }

    // Lets every media expire.
    void expire_everything()
    {
        // The period is multiplied by 1000 to match the clock, and another 1000 puts the clock
        // clearly beyond it; a period of 5 would advance it by 6000. Media not used since then are
        // past their guarantee when expire_media looks at them.
        frame_clock += float(settings.media_guarantee_period) * 1000.0f + 1000.0f;
        expire_media();
    }

    // Applied to each double made from now on, so it must be set before start and stays in force
    // for later starts until it is replaced.
    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    test_window window{window_width, window_height, false};
    shell_t* shell = CreateVistalShell();
    std::vector<uint32_t> pixels;
    size_t mark = 0;
};

// Type 3 makes render-target sprites and type 5 lockable ones. The test covers the options a
// sprite takes from its name, the reuse of known names, the refused types, and which sizes leave a
// sprite without a texture or an interface.
TEST_F(drawable_sprites, creation_by_type_and_name)
{
    start("ground_detail_level=1\nground_alpha_bits=1\n");
    // The prefix of this name is what makes the sprite take the two ground settings: detail level
    // 1 becomes mip_skip 1, alpha bits 1 is copied, and the content is kept across expiry.
    const media_handle ground = shell->create_sprite("_*PlaceGround*_1", 512, 512, 3);
    ASSERT_NE(ground, 0u);
    EXPECT_EQ(get_media_type(ground), render_target_sprite_media_type);
    auto* g = media_of<render_target_sprite_media_t>(ground);
    EXPECT_EQ(g->size[0], 512);
    EXPECT_EQ(g->mip_skip, 1u);
    EXPECT_EQ(g->alpha_bits, 1u);
    EXPECT_EQ(g->keep_content, 1);
    EXPECT_EQ(g->texture, nullptr) << "nothing is made on the device at creation";
    // Differs from the first name in case alone. It gets neither the detail level nor kept
    // content, so the prefix is compared with case and the two names belong to two sprites.
    const media_handle lower = shell->create_sprite("_*placeground*_1", 512, 512, 3);
    auto* l = media_of<render_target_sprite_media_t>(lower);
    EXPECT_EQ(l->mip_skip, 0u);
    EXPECT_EQ(l->keep_content, 0);
    EXPECT_EQ(shell->create_sprite("_*PlaceGround*_1", 64, 64, 3), ground) << "a known name, sizes ignored";
    EXPECT_EQ(g->size[0], 512);

    const media_handle lockable = shell->create_sprite("pixels", 100, 50, 5);
    EXPECT_EQ(get_media_type(lockable), lockable_sprite_media_type);
    EXPECT_EQ(shell->create_sprite("pixels", 8, 8, 5), lockable);
    // The same name with type 3 makes a second, separate sprite, so a look-up by name needs the
    // type as well.
    EXPECT_NE(shell->create_sprite("pixels", 8, 8, 3), lockable) << "names are per type";
    for (uint32_t type : {0u, 1u, 2u, 4u, 6u})
        EXPECT_EQ(shell->create_sprite("other", 8, 8, type), 0u) << "type " << type;
    EXPECT_EQ(shell->create_sprite(nullptr, 8, 8, 3), 0u);

    // Interfaces: a render target has one from creation, a lockable one only
    // with its texture.
    void* out = nullptr;
    // acquire_media can succeed and still hand out a null interface, as the bad lockable sprites
    // below show, so the result and the pointer are checked separately.
    ASSERT_TRUE(acquire_media(lower, true, &out));
    EXPECT_NE(out, nullptr);
    const media_handle empty = shell->create_sprite("empty", 0, 10, 3);
    ASSERT_TRUE(acquire_media(empty, true, &out));
    ASSERT_NE(out, nullptr);
    sprite_frame_t* frame = nullptr;
    ASSERT_TRUE(static_cast<sprite_t*>(out)->get_frame(0, true, &frame));
    EXPECT_EQ(frame->get_texture(), nullptr) << "a size of 0 never reaches the device";
    // One width of zero and two with the top bit set, which read as signed 32-bit values are
    // -2147483648 and -1. The height is valid in each case, so the width alone causes the refusal.
    for (uint32_t w : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        const std::string name = "bad lockable " + std::to_string(w);
        const media_handle bad = shell->create_sprite(name.c_str(), w, 10, 5);
        ASSERT_TRUE(acquire_media(bad, true, &out));
        // The pointer still held the empty sprite's interface on the first turn, so a null here
        // shows that acquire_media wrote it and did not merely leave it alone.
        EXPECT_EQ(out, nullptr) << w;
        sprite_lock_info info = {};
        EXPECT_EQ(shell->lock_sprite(name.c_str(), &info), nullptr) << w;
    }
    const media_handle huge = shell->create_sprite("huge", 100000, 100000, 5);
    ASSERT_TRUE(acquire_media(huge, true, &out));
    EXPECT_EQ(out, nullptr) << "larger than the device's largest texture";
}

// The canvas is drawn at (100, 100), so a picture at (10, 10) in it covers 110 to 125 on screen
// and one at (50, 20) covers 150 to 165 by 120 to 135. The sampled points (118, 118) and (157,
// 127) lie near the middle of those squares.
TEST_F(drawable_sprites, pictures_into_a_render_target_then_on_screen)
{
    write_png("red.png", solid(16, 16, red), 16, 16);
    write_png("green.png", solid(16, 16, green), 16, 16);
    start();
    const media_handle target = shell->create_sprite("canvas", 200, 100, 3);
    ASSERT_NE(target, 0u);

    for (int pass = 0; pass < 3; ++pass) {
        begin();
        // Taken before the draw into the sprite and compared right after it. That draw has to
        // fetch the current target to put it back, and a fetched surface carries a reference that
        // must be released.
        const ULONG references = back_buffer_references();
        // Pass 0 clears and draws red; pass 1 adds green over it; pass 2
        // clears again and draws green alone.
        if (pass == 0)
            draw_into("canvas", {picture("red.png", 10, 10)}, true);
        else
            draw_into("canvas", {picture("green.png", 50, 20)}, pass == 2);
        // The scale is a global that a draw into a reduced sprite changes, so it has to be 1 again
        // before pictures go to the screen.
        EXPECT_FLOAT_EQ(picture_scale.x, 1.0f);
        EXPECT_EQ(current_render_technique, 0u) << "left flushed";
        EXPECT_EQ(back_buffer_references(), references) << "the host's target released";
        draw(picture("canvas", 100, 100));
        read_back();
        shell->end_frame();
        // Red is gone only in pass 2, which cleared the canvas; in pass 1 it must survive under
        // the added green. Green is absent only in pass 0.
        EXPECT_TRUE(pixel_is(118, 118, pass == 2 ? background : red)) << pass;
        EXPECT_TRUE(pixel_is(157, 127, pass == 0 ? background : green)) << pass;
        // The point is (150, 50) in the canvas, which no picture covers. The background shows
        // there because the sprite's cleared pixels are transparent, not black.
        EXPECT_TRUE(pixel_is(250, 150, background)) << pass << ": cleared to transparent";
        EXPECT_TRUE(pixel_is(99, 118, background)) << pass;
        EXPECT_TRUE(pixel_is(5, 5, background)) << pass << ": nothing went to the back buffer";
    }

    // The host's own viewport is the device's again afterwards: every change
    // of target resets the device's, which must not drift from the cached one.
    begin();
    // A quarter of the window, unlike both the whole back buffer and the 200 x 100 canvas, so a
    // viewport left over from either would show up in the sizes below.
    const D3DVIEWPORT9 part = {0, 0, 160, 120, 0.0f, 1.0f};
    current_gpu->set_viewport(&part);
    draw_into("canvas", {picture("red.png", 10, 10)}, false);
    // The device is asked directly, next to the value cached by current_gpu. Checking the cache
    // alone would miss a device whose viewport was reset when the target changed.
    D3DVIEWPORT9 device_viewport = {};
    current_gpu->get_device()->GetViewport(&device_viewport);
    EXPECT_EQ(device_viewport.Width, 160u);
    EXPECT_EQ(device_viewport.Height, 120u);
    EXPECT_EQ(current_gpu->get_viewport()->Width, 160u);
    // Takes back the quarter viewport before the frame ends, so that the read-back in the next
    // part does not depend on it.
    const D3DVIEWPORT9 whole = {0, 0, window_width, window_height, 0.0f, 1.0f};
    current_gpu->set_viewport(&whole);
    shell->end_frame();

    // clear_render_target reads only its handle.
    begin();
    shell->clear_render_target(77, target, 88);
    draw(picture("canvas", 100, 100));
    read_back();
    shell->end_frame();
    // Pass 2 left green here and the later draw did not clear it, so the background at this point
    // comes from clear_render_target.
    EXPECT_TRUE(pixel_is(157, 127, background));
}

// Each draw uses a position of its own, so the place of a red square on screen tells which sprite
// received it. Sprite a is shown at (0, 100) and b at (100, 100): a square at (20, 0) appears
// around (28, 108) if it went into a and around (128, 108) if into b.
TEST_F(drawable_sprites, target_look_up_order_and_the_cached_handle)
{
    write_png("red.png", solid(16, 16, red), 16, 16);
    start();
    const media_handle a = shell->create_sprite("a", 64, 64, 3);
    const media_handle b = shell->create_sprite("b", 64, 64, 3);
    // A valid handle, but of a picture. It is used below as a target of the wrong type, both as
    // the explicit handle and as the cached one.
    const media_handle picture_handle = find_or_create_media(picture_sprite_media_type, "red.png", 0);
    begin();
    media_handle cached = 0;
    draw_into("a", {picture("red.png", 0, 0)}, true, 0, &cached);
    EXPECT_EQ(cached, a) << "found by name and written back";
    // The handle wins over the cache, the cache over the name.
    cached = a;
    // Handle, cache and name disagree here: the handle says b, the other two say a. The cache is
    // then overwritten with the handle that was used.
    draw_into("a", {picture("red.png", 20, 0)}, true, b, &cached);
    EXPECT_EQ(cached, b);
    cached = b;
    draw_into("a", {picture("red.png", 40, 0)}, false, picture_handle, &cached);
    EXPECT_EQ(cached, b) << "a handle of another type is passed over";
    // With no name and no handle the cached b is all there is to go by.
    draw_into(nullptr, {picture("red.png", 40, 20)}, false, 0, &cached);
    draw_into("a", {picture("red.png", 20, 20)}, false, 0, nullptr);
    media_handle stranger = picture_handle;
    draw_into("nobody", {picture("red.png", 0, 40)}, false, 0, &stranger);
    EXPECT_EQ(stranger, picture_handle) << "no target: nothing written";
    // Other kinds draw nothing.
    const box_primitive box = {0, 0, 0, 64, 64, 0, 0x00FF00};
    // The clear bit is set as well. The red squares already in a must survive, so the unsupported
    // kind has to be turned away before the clear, not just before the drawing.
    shell->draw_to_sprite(1, &box, primitive_kind_box | 0x80000000u, "a", 0, nullptr, 0);
    draw(picture("a", 0, 100));
    draw(picture("b", 100, 100));
    read_back();
    shell->end_frame();
    EXPECT_TRUE(pixel_is(8, 108, red)) << "a by name, written back";
    EXPECT_TRUE(pixel_is(28, 128, red)) << "a by name without a cache";
    // This is where the draw at (20, 0) would have shown had it followed the name or the cache
    // into a.
    EXPECT_TRUE(pixel_is(28, 108, background));
    EXPECT_TRUE(pixel_is(128, 108, red)) << "b by handle";
    EXPECT_TRUE(pixel_is(148, 108, red)) << "b by cached handle";
    EXPECT_TRUE(pixel_is(148, 128, red)) << "b by cached handle without a name";
}

// Detail level 1 halves 200 x 100 to 100 x 50, which rounds up to a 128 x 64 texture; the plain
// sprite rounds up to 256 x 128. Both must look the same on screen, although one fills its texture
// and the other covers only part of it.
TEST_F(drawable_sprites, a_halved_target_on_a_power_of_two_device)
{
    script = [](direct3d_script& s) { s.adapters[0].caps.texture_size_caps = D3DPTEXTURECAPS_POW2; };
    write_png("quads.png", quadrants(200, 100), 200, 100);
    start("ground_detail_level=1\n");
    const media_handle halved = shell->create_sprite("_*PlaceGround*_x", 200, 100, 3);
    const media_handle full = shell->create_sprite("full", 200, 100, 3);
    begin();
    draw_into("_*PlaceGround*_x", {picture("quads.png", 0, 0)}, true);
    draw_into("full", {picture("quads.png", 0, 0)}, true);
    auto* h = media_of<render_target_sprite_media_t>(halved);
    auto* f = media_of<render_target_sprite_media_t>(full);
    EXPECT_EQ(h->texture_size[0], 128);
    EXPECT_EQ(h->texture_size[1], 64);
    EXPECT_FLOAT_EQ(h->uv_extent[0], 1.0f);
    EXPECT_EQ(f->texture_size[0], 256);
    EXPECT_EQ(f->texture_size[1], 128);
    // 200 of 256 texels are used, and 200 / 256 = 0.78125. The halved sprite has 1 instead,
    // because pictures are scaled to reach the texture's edge.
    EXPECT_FLOAT_EQ(f->uv_extent[0], 0.78125f);
    draw(picture("_*PlaceGround*_x", 0, 0));
    draw(picture("full", 0, 120));
    read_back();
    shell->end_frame();
    // At 0.64 the 200 x 100 picture fills the 128 x 64 texture, which the
    // screen shows at 200 x 100 again.
    expect_quadrants(0, 0, 200, 100, "halved");
    // Just beyond the right edge at 200, and on the next line in the gap between the halved
    // sprite, which ends at row 100, and the full one, which starts at row 120. Unused texels or a
    // wrong scale would spill into these points.
    EXPECT_TRUE(pixel_is(205, 50, background));
    EXPECT_TRUE(pixel_is(100, 105, background));
    expect_quadrants(0, 120, 200, 100, "full size");
}

// Checks the global scale from the inside, at the moment items are submitted, since after the draw
// it is already back at 1.
TEST_F(drawable_sprites, picture_scale_during_the_draw)
{
    script = [](direct3d_script& s) { s.adapters[0].caps.texture_size_caps = D3DPTEXTURECAPS_POW2; };
    start("ground_detail_level=1\n");
    // A technique of its own sees the scale while the items are submitted.
    static std::vector<picture_scale_factors> seen;
    // The vector is static because the callbacks capture nothing and can reach only such storage.
    // It outlives the test, so a repeated run has to empty it first.
    seen.clear();
    const uint32_t spy = register_render_technique(
        [] { return true; }, [](const void*, uint32_t) { seen.push_back(picture_scale); }, [] {}, [] {});
    ASSERT_NE(spy, 0u);
    // Screen pictures now go to the spy, which records the scale and draws nothing. That is why
    // x.png need not exist.
    screen_picture_technique = spy;
    shell->create_sprite("_*PlaceGround*_s", 200, 100, 3);
    shell->create_sprite("plain", 200, 100, 3);
    begin();
    draw_into("_*PlaceGround*_s", {picture("x.png", 0, 0)}, false);
    draw_into("plain", {picture("x.png", 0, 0)}, false);
    shell->end_frame();
    ASSERT_EQ(seen.size(), 2u);
    // The factor is texture size over sprite size: 128 / 200 and 64 / 100 both give 0.64. The
    // plain sprite's 200 x 100 fits into its 256 x 128 texture unscaled and sees 1.
    EXPECT_FLOAT_EQ(seen[0].x, 0.64f);
    EXPECT_FLOAT_EQ(seen[0].y, 0.64f);
    EXPECT_FLOAT_EQ(seen[1].x, 1.0f);
    EXPECT_FLOAT_EQ(picture_scale.x, 1.0f);
}

// ---- Models drawn into a render target ------------------------------------

constexpr uint32_t ochre = 0xFFC8A050u, teal = 0xFF50A0C8u, yellow = 0xFFFFFF00u;
constexpr float model_half_side = 15.0f;

// Two squares of one model each, the near one of one texel colour and the
// far one of the other, overlapping by a quarter: wherever they meet the
// near one shows, whichever the technique draws last.
struct model_pair {
    // Measured from the sprite's top-left, x to the right and y down. The far square's centre is
    // 12 pixels further on in both directions.
    float u, v;  // the near square's centre in sprite pixels
    bool ochre_near;
};

// A square a placed model covers, in screen pixels.
struct screen_square {
    float x, y;  // centre
    uint32_t colour;

    // The distance to the nearest edge, positive inside the square and negative outside, measured
    // from the pixel's centre. For a centre of 160 and a half side of 15, pixel 174 gives 0.5 and
    // pixel 175 gives -0.5.
    float inside(int px, int py) const
    {
        return std::min(model_half_side - std::fabs(float(px) + 0.5f - x),
                        model_half_side - std::fabs(float(py) + 0.5f - y));
    }
};

// Adds model files and camera-facing helpers to the base. SetUp writes a mesh, a material and a
// texture for each colour, pair_records turns pairs into records with new models, and shows
// compares nearly the whole back buffer with the squares that should be there.
class sprite_models : public drawable_sprites {
protected:
    void SetUp() override
    {
        // The base comes first, because it checks the root folder into which the files below are
        // written.
        drawable_sprites::SetUp();
        std::filesystem::create_directories(root.folder.file("m/Texture"));
        for (const auto& [name, colour] : {std::pair{"ochre", ochre}, std::pair{"teal", teal}}) {
            root.folder.write(std::string("m/Texture/") + name + ".png", encode_png(solid(8, 8, colour), 8, 8, true));
            material_fixture material;
            material_fixture_material entry;
            entry.properties = {1001, 202};
            entry.textures.push_back({std::string(name) + ".png", {105}});
            material.materials.push_back(entry);
            root.folder.write(std::string("m/") + name + ".mat", build_material_file(material));
            // A mesh of its own for each colour: the technique orders its
            // draws by mesh, so one of each pair's orders is near first.
            const float h = model_half_side;
            mesh_fixture quad;
            // The square lies flat in the plane y = 0 and reaches 15 units to either side of its
            // centre, so seen from above at one unit a pixel it is 30 pixels wide. The two
            // triangles share the diagonal from corner 0 to corner 2.
            quad.vertices = {{-h, 0, -h, 0, 0}, {h, 0, -h, 1, 0}, {h, 0, h, 1, 1}, {-h, 0, h, 0, 1}};
            quad.indices = {0, 1, 2, 0, 2, 3};
            root.folder.write(std::string("m/") + name + ".msh", build_mesh_file(quad));
        }
    }
    void TearDown() override
    {
        // The models are held until here, even in tests that shut the shell down or start it again
        // before they end. The list is the one record of them, so it is emptied after the
        // releases.
        for (space_obj_shell_t* model : models)
            model->release();
        models.clear();
        drawable_sprites::TearDown();
    }

    space_obj_shell_t* placed_model(const char* colour)
    {
        space_obj_shell_t* model = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
        // The fixture keeps the reference and gives it up in TearDown; the returned pointer is
        // borrowed. The model is listed before its files are set, so it is released whatever
        // happens afterwards.
        models.push_back(model);
        model->set_resource((std::string("m/") + colour + ".msh").c_str());
        model->set_material((std::string("m/") + colour + ".mat").c_str());
        return model;
    }

    // The records of the pairs for a width x height sprite under a camera
    // of one scene unit a sprite pixel, looking down: scene (x, y) is
    // sprite pixel (width / 2 - x, height / 2 - y). Each near model stands
    // 20 above its far one.
    std::vector<object_primitive> pair_records(const std::vector<model_pair>& pairs, int width, int height)
    {
        // For a 200 x 100 sprite, a pair at (30, 40) puts the near model at scene (70, 10, 20) and
        // the far one, centred on pixel (42, 52), at (58, -2, 0).
        std::vector<object_primitive> records;
        auto record = [&](const char* colour, float u, float v, float z) {
            object_primitive r = {};
            r.x = float(width) / 2 - u;
            r.y = float(height) / 2 - v;
            r.z = z;
            r.object = placed_model(colour);
            records.push_back(r);
        };
        for (const model_pair& p : pairs) {
            // The near model is listed before the far one, so drawing in list order without a
            // depth test would put the far one on top. The squares are 30 wide and 12 apart, which
            // leaves an 18 x 18 overlap where this can be seen.
            record(p.ochre_near ? "ochre" : "teal", p.u, p.v, 20);
            record(p.ochre_near ? "teal" : "ochre", p.u + 12, p.v + 12, 0);
        }
        return records;
    }

    // Every pixel more than two from an edge (the screen's too, which the
    // background box covers only in part under multisampling): the near
    // squares' colours, then the far ones', then the box drawn after the
    // sprite, then the background.
    ::testing::AssertionResult shows(const std::vector<screen_square>& near_squares,
                                     const std::vector<screen_square>& far_squares, const RECT& box)
    {
        // inside counts compared pixels within a model and wrong the mismatches. Only the first
        // mismatch is kept as text, since one fault may spoil thousands of pixels.
        int inside = 0, wrong = 0;
        std::string first;
        for (int y = 3; y < window_height - 3; ++y)
            for (int x = 3; x < window_width - 3; ++x) {
                // Tests the lines on which the box's edges lie, over the whole screen and not just
                // along the box. This skips a few more pixels than necessary but no wanted colour
                // changes because of it.
                bool edge = std::abs(x - box.left) <= 2 || std::abs(x - box.right) <= 2 ||
                            std::abs(y - box.top) <= 2 || std::abs(y - box.bottom) <= 2;
                uint32_t want = x >= box.left && x < box.right && y >= box.top && y < box.bottom ? yellow : background;
                bool found = false;
                // The near squares are searched first and the first hit stays, so a pixel covered
                // by both squares wants the near colour. The search still runs to the end, because
                // a hidden far square's edge excludes its pixels too.
                for (const std::vector<screen_square>* squares : {&near_squares, &far_squares})
                    for (const screen_square& square : *squares) {
                        const float d = square.inside(x, y);
                        edge = edge || std::fabs(d) <= 2;
                        if (d > 0 && !found) {
                            want = square.colour;
                            found = true;
                        }
                    }
                if (edge)
                    continue;
                inside += found ? 1 : 0;
                if (!pixel_is(x, y, want, 10) && wrong++ == 0)
                    first = pixel_is(x, y, want, 10).message();
            }
        // Guards against an empty success: squares off the screen or lost among skipped edges
        // would leave nothing to compare. One square alone has about 26 x 26 = 676 pixels more
        // than two from its edge. With no squares given, the box and the background alone are
        // checked.
        if (!near_squares.empty() && inside < 400)
            return ::testing::AssertionFailure() << "only " << inside << " pixels inside the models";
        if (wrong)
            return ::testing::AssertionFailure() << wrong << " pixels wrong, first: " << first;
        return ::testing::AssertionSuccess();
    }

    IDirect3DSurface9* depth_in_force()
    {
        // GetDepthStencilSurface adds a reference, which is dropped at once. The result is
        // therefore good for comparing which surface is bound and must not be used as an owned
        // surface. It is null when no depth surface is set.
        IDirect3DSurface9* depth = nullptr;
        if (FAILED(current_gpu->get_device()->GetDepthStencilSurface(&depth)))
            return nullptr;
        depth->Release();
        return depth;
    }
    IDirect3DSurface9* target_in_force()
    {
        // As in depth_in_force, the reference is returned immediately and the pointer serves for
        // comparison alone.
        IDirect3DSurface9* target = nullptr;
        if (FAILED(current_gpu->get_device()->GetRenderTarget(0, &target)))
            return nullptr;
        target->Release();
        return target;
    }

    std::vector<space_obj_shell_t*> models;
};

struct sprite_model_case {
    const char* what;
    int width, height;
    bool antialias;
    std::vector<model_pair> pairs;
    // May be negative: a 480 x 360 sprite drawn at (-200, -150) brings its pixel (360, 280) to
    // (160, 130) on screen.
    int screen_x, screen_y;  // where the sprite's top-left is drawn
    // Textures of powers of two only: the image fills part of its texture.
    bool power_of_two = false;
};

class sprite_model_cases : public sprite_models, public ::testing::WithParamInterface<sprite_model_case> {};

// Placed models drawn with draw_to_sprite, then the sprite drawn on screen
// 1:1 as a picture: the models' colours exactly where they are, the near
// ones in front, nothing elsewhere; then a box drawn after the sprite lands
// where it should, because the host's target, depth surface and viewport
// are back. A sprite larger than the back buffer has the pairs beyond the
// back buffer's size; a multisampling device draws through the sprite's
// multisample surface.
TEST_P(sprite_model_cases, models_into_a_sprite_then_on_screen)
{
    const sprite_model_case& c = GetParam();
    if (c.power_of_two)
        script = [](direct3d_script& s) { s.adapters[0].caps.texture_size_caps = D3DPTEXTURECAPS_POW2; };
    start(c.antialias ? "antialias=1\n" : "");
    // The adapter has the last word on multisampling, so the setting in force is examined after
    // start, and the case is skipped where antialias=1 had no effect.
    const device_settings& in_force = *current_gpu->get_device_settings();
    if (c.antialias && in_force.multisample_type == D3DMULTISAMPLE_NONE)
        GTEST_SKIP() << "this adapter offers no multisampling";
    const media_handle handle = shell->create_sprite("models", uint32_t(c.width), uint32_t(c.height), 3);
    auto* sprite = media_of<render_target_sprite_media_t>(handle);
    void* interface_out = nullptr;
    // texture_size is read just below, before the first draw, so the sprite is acquired here
    // first.
    ASSERT_TRUE(acquire_media(handle, true, &interface_out));
    // A 200-pixel width becomes 256 on the power-of-two device and stays 200 otherwise, so the
    // texture is wider than the sprite in that case alone.
    EXPECT_EQ(sprite->texture_size[0] > c.width, c.power_of_two);
    // Decided by the texture, not by the sprite, since the depth surface has to cover the whole
    // target. 480 x 360 exceeds 320 x 240, while the power-of-two case with 256 x 128 still fits.
    const bool larger = sprite->texture_size[0] > int(in_force.back_buffer_width) ||
                        sprite->texture_size[1] > int(in_force.back_buffer_height);
    std::vector<object_primitive> records = pair_records(c.pairs, c.width, c.height);
    std::vector<screen_square> near_squares, far_squares;
    for (const model_pair& p : c.pairs) {
        // With the sprite at (40, 60), the pair at (30, 40) is expected at (70, 100) for the near
        // square and (82, 112) for the far one.
        const float x = float(c.screen_x) + p.u, y = float(c.screen_y) + p.v;
        near_squares.push_back({x, y, p.ochre_near ? ochre : teal});
        far_squares.push_back({x + 12, y + 12, p.ochre_near ? teal : ochre});
    }
    // Clear of the squares in every case of the suite: the lowest one is centred on row 162 and
    // ends at 177. A larger sprite reaches to (280, 210) and is drawn over part of the box
    // afterwards, so its transparent pixels must let the yellow through.
    const RECT box = {250, 190, 310, 230};
    const box_primitive box_record = {float(box.left), float(box.top), 0, float(box.right), float(box.bottom), 0,
                                      yellow & 0xFFFFFF};

    const size_t depth_surfaces = d3d().count(device_method::create_depth_stencil_surface);
    // Twice, then again after the device was lost and reset.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The sprite now has its textures and surfaces from two frames. Direct3D 9 refuses a reset
        // while default-pool objects exist, so the begin_frame that must succeed here also proves
        // that they were all released.
        if (frame == 2) {
            lose_device();
            begin();
            shell->end_frame();
            ASSERT_TRUE(shell->begin_frame(0, 0)) << "reset with no default-pool surface left";
            shell->end_frame();
        }
        begin();
        // Copied rather than kept as a pointer, because the cached viewport it points to may
        // change during the draw.
        const D3DVIEWPORT9 host_viewport = *current_gpu->get_viewport();
        IDirect3DSurface9* host_target = target_in_force();
        IDirect3DSurface9* host_depth = depth_in_force();
        ASSERT_NE(host_depth, nullptr);
        const ULONG references = back_buffer_references();
        // The camera spans the sprite's size, not the window's, so that one scene unit is one
        // sprite pixel as pair_records assumes.
        look_from_above(float(c.width), float(c.height));
        shell->draw_to_sprite(int32_t(records.size()), records.data(), primitive_kind_model, "models", 0, nullptr,
                              0);
        EXPECT_EQ(current_render_technique, 0u) << "left flushed";
        EXPECT_EQ(target_in_force(), host_target);
        EXPECT_EQ(depth_in_force(), host_depth);
        EXPECT_EQ(back_buffer_references(), references);
        D3DVIEWPORT9 device_viewport = {};
        current_gpu->get_device()->GetViewport(&device_viewport);
        // Both the cached viewport and the device's own are compared, as either could be left at
        // the sprite's size.
        for (const D3DVIEWPORT9 viewport : {*current_gpu->get_viewport(), device_viewport}) {
            EXPECT_EQ(viewport.Width, host_viewport.Width);
            EXPECT_EQ(viewport.Height, host_viewport.Height);
        }
        // Drawn straight to the back buffer right after the sprite. If the target, depth surface
        // or viewport had not come back, the box would be missing or clipped.
        shell->draw_primitives(1, &box_record, primitive_kind_box, true);
        draw(picture("models", float(c.screen_x), float(c.screen_y)));
        read_back();
        shell->end_frame();
        EXPECT_TRUE(shows(near_squares, far_squares, box));
    }

    // The extra surface exists in the multisampled cases and in no others: it is what the models
    // are drawn into before the copy to the texture.
    EXPECT_EQ(sprite->multisample_surface != nullptr, c.antialias);
    const std::vector<device_call> made = d3d().calls_of(device_method::create_depth_stencil_surface);
    // A sprite that fits uses the host's depth surface, so nothing is created for it. A larger one
    // creates a surface in frame 0, reuses it in frame 1 and needs a new one after the reset
    // before frame 2.
    ASSERT_EQ(made.size(), depth_surfaces + (larger ? 2 : 0)) << "one kept for reuse, one after the reset";
    for (size_t i = depth_surfaces; i < made.size(); ++i) {
        EXPECT_GE(made[i].args[0], uintptr_t(sprite->texture_size[0]));
        EXPECT_GE(made[i].args[1], uintptr_t(sprite->texture_size[1]));
        EXPECT_EQ(made[i].args[2], in_force.depth_stencil_format);
        EXPECT_EQ(made[i].args[3], in_force.multisample_type) << "sampled as the target is";
        EXPECT_EQ(made[i].args[4], in_force.multisample_quality);
    }

    // Nothing outlives the device.
    direct3d_double* double_made = &d3d();
    // Keeps the double itself alive beyond the shutdown, so that its record of the real device's
    // reference counts can still be read. A last count of 0 means that the real device was freed.
    double_made->AddRef();
    the_shell.shutdown();
    ASSERT_FALSE(double_made->real_device_releases.empty());
    EXPECT_EQ(double_made->real_device_releases.back(), 0u);
    double_made->Release();
}

// Each case has one pair with ochre in front and one with teal. In the larger sprites both pairs
// lie beyond 320 x 240, where a viewport or depth surface of the back buffer's size would cut them
// off; the negative screen position brings them into view.
INSTANTIATE_TEST_SUITE_P(
    sizes_and_sampling, sprite_model_cases,
    ::testing::Values(
        sprite_model_case{"within_the_back_buffer", 200, 100, false, {{30, 40, true}, {120, 40, false}}, 40, 60},
        sprite_model_case{"larger_than_the_back_buffer", 480, 360, false, {{360, 280, true}, {430, 300, false}},
                          -200, -150},
        sprite_model_case{"multisampled", 200, 100, true, {{30, 40, true}, {120, 40, false}}, 40, 60},
        sprite_model_case{"multisampled_larger_than_the_back_buffer", 480, 360, true,
                          {{360, 280, true}, {430, 300, false}}, -200, -150},
        sprite_model_case{"part_of_a_power_of_two_texture", 200, 100, false, {{30, 40, true}, {150, 50, false}}, 40,
                          60, true}),
    [](const ::testing::TestParamInfo<sprite_model_case>& info) { return std::string(info.param.what); });

// One depth surface serves every sprite larger than the back buffer: a
// wide and then a tall sprite make it at least as large as both, and from
// then on neither makes another; models in the far corner of each show.
TEST_F(sprite_models, one_depth_surface_grows_to_serve_every_larger_sprite)
{
    start();
    struct sprite_corner {
        const char* name;
        int width, height;
    };
    // The wide sprite exceeds the back buffer in width alone, the tall one in height alone. A
    // surface sized just for the current sprite would have to be made again at each change between
    // them.
    const sprite_corner wide = {"wide", 480, 200}, tall = {"tall", 200, 360};
    const size_t surfaces = d3d().count(device_method::create_depth_stencil_surface);
    for (const sprite_corner* sprite : {&wide, &tall, &wide, &tall}) {
        SCOPED_TRACE(sprite->name);
        // In the second round this finds the sprites made in the first, since the names are known
        // by then.
        shell->create_sprite(sprite->name, uint32_t(sprite->width), uint32_t(sprite->height), 3);
        // The near centre is 40 pixels from the right and bottom edges: (440, 160) in the wide
        // sprite. The far square is centred on (452, 172) and ends at (467, 187), still inside 480
        // x 200.
        const float u = float(sprite->width) - 40, v = float(sprite->height) - 40;
        std::vector<object_primitive> records = pair_records({{u, v, true}}, sprite->width, sprite->height);
        begin();
        look_from_above(float(sprite->width), float(sprite->height));
        shell->draw_to_sprite(int32_t(records.size()), records.data(), primitive_kind_model, sprite->name, 0,
                              nullptr, 0);
        // The corner drawn at screen (200, 150).
        draw(picture(sprite->name, 200 - u, 150 - v));
        read_back();
        shell->end_frame();
        // The empty box makes no pixel want yellow, and the lines around its edges fall into the
        // outer three pixels that shows leaves out anyway.
        EXPECT_TRUE(shows({{200, 150, ochre}}, {{212, 162, teal}}, RECT{0, 0, 0, 0}));
    }
    const std::vector<device_call> made = d3d().calls_of(device_method::create_depth_stencil_surface);
    // The first wide and the first tall draw create one surface each; the second round creates
    // none. The last surface must cover the width of one and the height of the other, 480 x 360 or
    // more.
    ASSERT_EQ(made.size(), surfaces + 2);
    EXPECT_GE(made.back().args[0], 480u);
    EXPECT_GE(made.back().args[1], 360u);
}

// What the device refuses for models in a sprite draws nothing into it and
// leaves the host's drawing as it was: the depth surface of a sprite larger
// than the back buffer (not asked for again until the next reset), the
// multisample surface (not asked for again), and the copy out of it.
TEST_F(sprite_models, refused_surfaces_draw_nothing_into_the_sprite)
{
    start();
    shell->create_sprite("large", 480, 360, 3);
    std::vector<object_primitive> records = pair_records({{360, 280, true}}, 480, 360);
    // The sprite is drawn at (-200, -150), so the near centre (360, 280) lands on (160, 130) and
    // the far one on (172, 142).
    const std::vector<screen_square> near_squares = {{160, 130, ochre}}, far_squares = {{172, 142, teal}};
    const RECT box = {20, 20, 60, 60};
    const box_primitive box_record = {20, 20, 0, 60, 60, 0, yellow & 0xFFFFFF};
    // Runs one complete frame and checks that the host's state is intact. The before callback
    // comes after begin and right in front of the draw, so a failure queued there meets the
    // sprite's request and not the frame's own work.
    auto frame = [&](const std::function<void()>& before) {
        begin();
        IDirect3DSurface9* host_depth = depth_in_force();
        const ULONG references = back_buffer_references();
        look_from_above(480, 360);
        before();
        shell->draw_to_sprite(int32_t(records.size()), records.data(), primitive_kind_model, "large", 0, nullptr, 0);
        EXPECT_EQ(depth_in_force(), host_depth);
        EXPECT_EQ(back_buffer_references(), references);
        EXPECT_EQ(current_gpu->get_viewport()->Width, uint32_t(window_width));
        shell->draw_primitives(1, &box_record, primitive_kind_box, true);
        draw(picture("large", -200, -150));
        read_back();
        shell->end_frame();
    };
    const size_t surfaces = d3d().count(device_method::create_depth_stencil_surface);
    // Counted ahead of the first frame, so the comparison below covers the clear as well as the
    // two draws that came to nothing.
    const size_t targets = d3d().count(device_method::set_render_target);
    // Cleared first, so that what shows is what the draw left.
    frame([&] {
        shell->clear_render_target(0, find_media(render_target_sprite_media_type, "large"), 0);
        fail_next(device_method::create_depth_stencil_surface, D3DERR_OUTOFVIDEOMEMORY);
    });
    EXPECT_TRUE(shows({}, {}, box)) << "refused";
    // No failure is queued now, so the surface could be created. Nothing appears all the same, and
    // the creation count stays at one more than before, because the refusal is remembered until
    // the reset.
    frame([] {});
    EXPECT_TRUE(shows({}, {}, box)) << "not asked for again";
    EXPECT_EQ(d3d().count(device_method::create_depth_stencil_surface), surfaces + 1);
    EXPECT_EQ(d3d().count(device_method::set_render_target), targets) << "the target was never switched";
    // The reset forgets the refusal: the next frame asks a second time, gets its surface and shows
    // the models.
    lose_device();
    begin();
    shell->end_frame();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    frame([] {});
    EXPECT_TRUE(shows(near_squares, far_squares, box)) << "asked for again after the reset";
    EXPECT_EQ(d3d().count(device_method::create_depth_stencil_surface), surfaces + 2);

    // A new shell on a new double with multisampling. The counts taken above belong to the old
    // device, so new ones are taken below.
    start("antialias=1\n");
    if (current_gpu->get_device_settings()->multisample_type == D3DMULTISAMPLE_NONE)
        GTEST_SKIP() << "this adapter offers no multisampling";
    const media_handle refused = shell->create_sprite("ms refused", 128, 64, 3);
    records = pair_records({{40, 30, true}}, 128, 64);
    begin();
    const ULONG references = back_buffer_references();
    look_from_above(128, 64);
    fail_next(device_method::create_render_target);
    const size_t multisample_surfaces = d3d().count(device_method::create_render_target);
    const size_t switches = d3d().count(device_method::set_render_target);
    // The first draw uses up the queued failure. The second would succeed if it asked again, so a
    // creation count higher by exactly one shows that it did not.
    for (int i = 0; i < 2; ++i)
        shell->draw_to_sprite(int32_t(records.size()), records.data(), primitive_kind_model, "ms refused", 0,
                              nullptr, 0);
    EXPECT_EQ(d3d().count(device_method::create_render_target), multisample_surfaces + 1);
    EXPECT_EQ(d3d().count(device_method::set_render_target), switches);
    EXPECT_EQ(media_of<render_target_sprite_media_t>(refused)->surface_failed, 1);
    EXPECT_EQ(back_buffer_references(), references);
    // The copy out of the multisample surface failing.
    shell->create_sprite("ms copy", 128, 64, 3);
    // Here the multisample surface is created and drawn into, and the failure comes only when it
    // is copied to the sprite's texture. The host's target must be restored on this path too.
    fail_next(device_method::stretch_rect);
    shell->draw_to_sprite(int32_t(records.size()), records.data(), primitive_kind_model, "ms copy", 0, nullptr, 0);
    EXPECT_EQ(back_buffer_references(), references);
    shell->draw_primitives(1, &box_record, primitive_kind_box, true);
    read_back();
    shell->end_frame();
    // Neither sprite was drawn on screen, so anything besides the box and the background would be
    // models that landed in the back buffer.
    EXPECT_TRUE(shows({}, {}, box)) << "nothing reached the back buffer";
}

TEST_F(drawable_sprites, a_failed_target_draws_nothing_and_keeps_the_host_target)
{
    write_png("red.png", solid(16, 16, red), 16, 16);
    start();
    shell->create_sprite("t", 64, 64, 3);
    begin();
    draw(picture("red.png", 200, 200));  // the picture's texture exists
    // Carries out the queued picture now, so its texture is created before the failure is queued.
    // Otherwise the picture's own CreateTexture could take the failure meant for the target.
    flush_render_queue();
    // The target's texture is refused once: the flag keeps it from being
    // asked for again, and pictures turn clearing of the back buffer on.
    fail_next(device_method::create_texture);
    const size_t creations = d3d().count(device_method::create_texture);
    const ULONG references = back_buffer_references();
    draw_into("t", {picture("red.png", 0, 0)}, true);
    EXPECT_EQ(settings.clear_background, 1);
    draw_into("t", {picture("red.png", 0, 0)}, true);
    // The address is merely something non-null to pass as a model record. The test counts on the
    // refused target ending the call before the records are read.
    shell->draw_to_sprite(1, &references, primitive_kind_model, "t", 0, nullptr, 0);
    // Three draws, two of pictures and one of models, but a single request for the texture.
    EXPECT_EQ(d3d().count(device_method::create_texture), creations + 1) << "not retried";
    EXPECT_EQ(back_buffer_references(), references);
    shell->end_frame();

    // A target that cannot be set: nothing drawn, the host's target stays.
    shell->create_sprite("u", 64, 64, 3);
    // Set back to 0, so that the next part can tell whether a failing SetRenderTarget turns
    // clearing on as a refused texture does.
    settings.clear_background = 0;
    begin();
    fail_next(device_method::set_render_target);
    draw_into("u", {picture("red.png", 0, 0)}, true);
    EXPECT_EQ(settings.clear_background, 0) << "the texture exists";
    EXPECT_EQ(back_buffer_references(), references);
    draw(picture("red.png", 100, 100));
    read_back();
    EXPECT_TRUE(pixel_is(108, 108, red)) << "the host's target still takes draws";
    // The picture was meant for (0, 0) in the sprite. Red here would mean that it went to the back
    // buffer after the target could not be set.
    EXPECT_TRUE(pixel_is(8, 8, background));
    shell->end_frame();
}

// One sprite keeps its content and a plain one does not. On expiry the kept one's pixels are
// copied into backup and its texture is released; the next use makes a new texture, puts the copy
// back and drops it. The test goes through this cycle with a device loss or a failure at different
// steps.
TEST_F(drawable_sprites, kept_content_across_expiry_and_device_loss)
{
    write_png("red.png", solid(16, 16, red), 16, 16);
    start("ground_detail_level=0\n");
    const media_handle kept = shell->create_sprite("_*PlaceGround*_k", 64, 64, 3);
    const media_handle lost = shell->create_sprite("plain", 64, 64, 3);
    auto* k = media_of<render_target_sprite_media_t>(kept);
    auto* p = media_of<render_target_sprite_media_t>(lost);
    // Draws both sprites, so both are in use again afterwards, but checks only the kept one's
    // pixel at (8, 8).
    auto draw_both_and_look = [&](const char* when, bool kept_shows) {
        begin();
        draw(picture("_*PlaceGround*_k", 0, 0));
        draw(picture("plain", 100, 0));
        read_back();
        shell->end_frame();
        EXPECT_EQ(pixel_is(8, 8, red), kept_shows) << when;
    };
    begin();
    draw_into("_*PlaceGround*_k", {picture("red.png", 0, 0)}, true);
    draw_into("plain", {picture("red.png", 0, 0)}, true);
    shell->end_frame();

    // GetRenderTargetData is how the content leaves the device, so its count tells how many
    // sprites were saved at expiry.
    const size_t copies = d3d().count(device_method::get_render_target_data);
    expire_everything();
    EXPECT_EQ(d3d().count(device_method::get_render_target_data), copies + 1) << "only the kept sprite is copied";
    EXPECT_NE(k->backup, nullptr);
    EXPECT_EQ(p->backup, nullptr);
    EXPECT_EQ(k->texture, nullptr);
    draw_both_and_look("after expiry", true);
    EXPECT_EQ(k->backup, nullptr) << "used once";

    // Expired, then the device lost and reset before the next use: the
    // unused copy survives the loss.
    expire_everything();
    // The copy survives the reset because GetRenderTargetData writes into system memory, which a
    // lost device does not take away.
    ASSERT_NE(k->backup, nullptr);
    lose_device();
    begin();
    shell->end_frame();
    ASSERT_TRUE(shell->begin_frame(0, 0)) << "recovered";
    shell->end_frame();
    EXPECT_EQ(d3d().count(device_method::reset), 1u);
    EXPECT_NE(k->backup, nullptr);
    draw_both_and_look("expired, then lost", true);

    // A loss with the texture in use: no copy, the interface stays and a
    // new texture comes on first use.
    lose_device();
    begin();
    shell->end_frame();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    // This time the texture was in use when the device went, so nothing had been copied and the
    // content is gone. The sprite remains usable, though: the next draw into it creates a texture.
    EXPECT_EQ(k->texture, nullptr);
    EXPECT_EQ(k->backup, nullptr);
    void* out = nullptr;
    ASSERT_TRUE(acquire_media(kept, true, &out));
    EXPECT_NE(out, nullptr);
    begin();
    draw_into("_*PlaceGround*_k", {picture("red.png", 0, 0)}, true);
    EXPECT_NE(k->texture, nullptr);
    shell->end_frame();

    // The copy at expiry failing: nothing kept.
    fail_next(device_method::get_render_target_data);
    // With the copy failing, the sprite still expires, but backup must stay null. Keeping it would
    // later put undefined pixels back as if they were the content.
    expire_everything();
    EXPECT_EQ(k->backup, nullptr) << "a failed copy holds no content";

    // The restore failing: the copy is kept and put back at the next use.
    begin();
    draw_into("_*PlaceGround*_k", {picture("red.png", 0, 0)}, true);
    shell->end_frame();
    expire_everything();
    ASSERT_NE(k->backup, nullptr);
    fail_next(device_method::update_texture);
    ASSERT_TRUE(acquire_media(kept, true, &out));
    // A texture is handed out even though its content could not be restored. The backup has to
    // remain, because the next use is the one that puts the red back.
    EXPECT_NE(k->get_texture(), nullptr);
    EXPECT_NE(k->backup, nullptr) << "kept for a retry";
    draw_both_and_look("restored at the retry", true);
    EXPECT_EQ(k->backup, nullptr);

    // New content wins over a copy not yet put back.
    expire_everything();
    ASSERT_NE(k->backup, nullptr);
    // The restore is refused, so the copy would still be waiting after the clear if clearing did
    // not discard it. Put back later, it would bring the old red over the cleared sprite.
    fail_next(device_method::update_texture);
    begin();
    shell->clear_render_target(0, kept, 0);
    shell->end_frame();
    EXPECT_EQ(k->backup, nullptr);
    draw_both_and_look("cleared after expiry", false);
}

// One device situation: the texture formats denied, the format that should be chosen as a result,
// and whether lockable sprites use managed textures or a shadow copy that is uploaded.
struct lockable_case {
    const char* what;
    std::set<D3DFORMAT> refused;
    D3DFORMAT format;
    bool managed;
};

class lockable_sprites : public drawable_sprites, public ::testing::WithParamInterface<lockable_case> {};

// Writes the quadrant pattern into the sprite through lock_sprite.
void write_quadrants(shell_t* shell, const char* name, D3DFORMAT format, uint32_t* pitch_seen = nullptr)
{
    // The ASSERTs leave only this function when they fail; the calling test continues.
    sprite_lock_info info = {};
    void* bits = shell->lock_sprite(name, &info);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(info.bits, bits);
    // Code 2 stands for R5G6B5, and 1 covers both 1-5-5-5 formats, with or without alpha.
    ASSERT_EQ(info.pixel_format, format == D3DFMT_R5G6B5 ? 2u : 1u);
    const std::vector<uint32_t> colours = quadrants(int(info.width), int(info.height));
    for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x) {
            const uint16_t p = pixel16(format, colours[y * info.width + x]);
            // Rows are info.pitch bytes apart, which may be more than two bytes per visible pixel:
            // a 100-pixel row takes 200 bytes, but the texture behind it can be 128 wide. Stepping
            // by the width would slant the picture.
            std::memcpy(static_cast<uint8_t*>(bits) + y * info.pitch + x * 2, &p, 2);
        }
    if (pitch_seen)
        *pitch_seen = uint32_t(info.pitch);
    shell->unlock_sprite(name, 0);
}

// Writes the pattern, draws it, and expects it to come through expiry and a device loss without
// being written again. The counts of UpdateTexture show when pixels are uploaded: once after a
// change in the shadowed mode and not at all in the managed one.
TEST_P(lockable_sprites, written_drawn_and_kept_across_expiry_and_loss)
{
    const lockable_case& c = GetParam();
    script = [&](direct3d_script& s) {
        s.adapters[0].caps.texture_size_caps = D3DPTEXTURECAPS_POW2;
        if (!c.refused.empty())
            s.adapters[0].format_rules.push_back(deny_formats(c.refused, D3DRTYPE_TEXTURE));
    };
    start(c.managed ? "use_managed_texture_for_lockable_sprites=1\n" : "");
    // The format is chosen during start from what the script leaves allowed, so this confirms that
    // the case tests the format it names.
    ASSERT_EQ(lockable_sprite_format, c.format);
    const media_handle handle = shell->create_sprite("lock", 100, 50, 5);
    void* out = nullptr;
    ASSERT_TRUE(acquire_media(handle, true, &out));
    ASSERT_NE(out, nullptr);
    sprite_frame_t* frame = nullptr;
    ASSERT_TRUE(static_cast<sprite_t*>(out)->get_frame(0, true, &frame));
    // 100 x 50 rounds up to 128 x 64, and 100 / 128 and 50 / 64 are both 0.78125. The lock still
    // reports the sprite's own 100 x 50.
    EXPECT_EQ(frame->get_texture_size()[0], 128);
    EXPECT_EQ(frame->get_texture_size()[1], 64);
    EXPECT_FLOAT_EQ(frame->get_uv_extent()[0], 0.78125f);
    EXPECT_FLOAT_EQ(frame->get_uv_extent()[1], 0.78125f);
    sprite_lock_info info = {};
    ASSERT_NE(shell->lock_sprite("lock", &info), nullptr);
    EXPECT_EQ(info.width, 100u);
    EXPECT_EQ(info.height, 50u);
    shell->unlock_sprite("lock", 0);

    auto draw_and_look = [&](const char* when) {
        begin();
        draw(picture("lock", 10, 10));
        read_back();
        shell->end_frame();
        expect_quadrants(10, 10, 100, 50, when);
        // The sprite ends at column 109 and row 59, while its texture would reach to 137 and 73.
        // These two points lie in between and would show the unused texels if the texture were
        // drawn whole.
        EXPECT_TRUE(pixel_is(112, 30, background)) << when;
        EXPECT_TRUE(pixel_is(60, 62, background)) << when;
    };
    // Two locks before a draw: one upload.
    write_quadrants(shell, "lock", c.format);
    write_quadrants(shell, "lock", c.format);
    const size_t uploads = d3d().count(device_method::update_texture);
    draw_and_look("written");
    EXPECT_EQ(d3d().count(device_method::update_texture), uploads + (c.managed ? 0 : 1));
    draw_and_look("unchanged");
    EXPECT_EQ(d3d().count(device_method::update_texture), uploads + (c.managed ? 0 : 1)) << "no change, no upload";

    // The pixels were last written before this point. Seeing the quadrants after the expiry and
    // again after the reset means that they were kept outside the lost texture.
    expire_everything();
    draw_and_look("after expiry");
    lose_device();
    begin();
    shell->end_frame();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    EXPECT_EQ(d3d().count(device_method::reset), 1u);
    draw_and_look("after the device was lost");

    if (!c.managed) {
        // A refused upload (the pixels still locked, say) is tried again at
        // the next use.
        write_quadrants(shell, "lock", c.format);
        auto* media = media_of<shadowed_lockable_sprite_media_t>(handle);
        fail_next(device_method::update_texture);
        // Asking for the texture is what triggers the upload. It fails here, yet a texture is
        // still returned, and dirty stays 1 so that the next use tries again.
        EXPECT_NE(frame->get_texture(), nullptr);
        EXPECT_EQ(media->dirty, 1) << "still to be uploaded";
        // Taken after the failed attempt, so the single further call is the retry during the draw.
        const size_t before = d3d().count(device_method::update_texture);
        draw_and_look("the upload retried");
        EXPECT_EQ(d3d().count(device_method::update_texture), before + 1);
        EXPECT_EQ(media->dirty, 0);
    }
}

// The denied set grows from case to case, which shows the order of preference: X1R5G5B5, then
// A1R5G5B5, then R5G6B5. Each format runs with a shadow copy and with a managed texture.
INSTANTIATE_TEST_SUITE_P(
    formats, lockable_sprites,
    ::testing::Values(lockable_case{"x1r5g5b5_shadowed", {}, D3DFMT_X1R5G5B5, false},
                      lockable_case{"x1r5g5b5_managed", {}, D3DFMT_X1R5G5B5, true},
                      lockable_case{"a1r5g5b5_shadowed", {D3DFMT_X1R5G5B5}, D3DFMT_A1R5G5B5, false},
                      lockable_case{"a1r5g5b5_managed", {D3DFMT_X1R5G5B5}, D3DFMT_A1R5G5B5, true},
                      lockable_case{"r5g6b5_shadowed", {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}, D3DFMT_R5G6B5, false},
                      lockable_case{"r5g6b5_managed", {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}, D3DFMT_R5G6B5, true}),
    [](const ::testing::TestParamInfo<lockable_case>& info) { return std::string(info.param.what); });

TEST_F(drawable_sprites, no_lockable_format_refuses_the_type)
{
    script = [](direct3d_script& s) {
        s.adapters[0].format_rules.push_back(
            deny_formats({D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5}, D3DRTYPE_TEXTURE));
    };
    write_png("red.png", solid(4, 4, red), 4, 4);
    start();
    EXPECT_EQ(lockable_sprite_media_type, 0u);
    // Filled with recognisable values, so that a failed lock that still wrote to the record would
    // be noticed.
    sprite_lock_info info = {1, 2, 3, 4, nullptr};
    EXPECT_EQ(shell->lock_sprite("x", &info), nullptr);
    EXPECT_EQ(info.width, 1u) << "untouched";
    // The file exists and is a valid picture, so the null result comes from the missing 16-bit
    // format that load_image shares with lockable sprites.
    EXPECT_EQ(shell->load_image("red.png", 0), nullptr) << "no format for the pixels";
}

TEST_F(drawable_sprites, lock_look_ups_create_nothing)
{
    start();
    // Locking and unlocking look a name up but must not register it. An unchanged table size shows
    // that no entry was added for the unknown name.
    const size_t entries = media_table.size();
    sprite_lock_info info = {};
    EXPECT_EQ(shell->lock_sprite("never made", &info), nullptr);
    shell->unlock_sprite("never made", 0);
    EXPECT_EQ(media_table.size(), entries);
    shell->create_sprite("made", 8, 8, 5);
    EXPECT_EQ(shell->lock_sprite("made", nullptr), nullptr) << "a null record locks nothing";
    ASSERT_NE(shell->lock_sprite("made", &info), nullptr) << "so the sprite is not left locked";
    shell->unlock_sprite("made", 0);
}

TEST_F(drawable_sprites, load_image_of_every_fixture)
{
    start();
    const D3DFORMAT format = lockable_sprite_format;
    ASSERT_NE(format, D3DFMT_UNKNOWN);
    // Leaves the top bit out of the comparisons when it is not a colour bit; in R5G6B5 all sixteen
    // bits count.
    const uint16_t colour_mask = format == D3DFMT_R5G6B5 ? 0xFFFF : 0x7FFF;
    for (const image_fixture& f : image_fixtures()) {
        root.folder.write(f.name, std::string(f.bytes.begin(), f.bytes.end()));
        loaded_image* image = shell->load_image(f.name.c_str(), 0);
        ASSERT_NE(image, nullptr) << f.name;
        EXPECT_EQ(image->width, f.expected.width) << f.name;
        EXPECT_EQ(image->height, f.expected.height) << f.name;
        // A fixture counts as compressed if its format is a DXT one or if it carries a tolerance
        // of its own, as lossy files do.
        const bool compressed = dxt_number(f.expected.info.Format) != 0 || f.tolerance > 0;
        // Five bits keep eight within a step of 8.25; DXT and JPEG lose more.
        const int tolerance = 9 + int(f.tolerance) + (compressed ? 24 : 0);
        int wrong = 0;
        // Indexed straight through width times height, since the pixels are packed without row
        // padding. The loop stops after three bad pixels to keep a broken fixture from flooding
        // the log.
        for (uint32_t i = 0; i < image->width * image->height && wrong < 3; ++i) {
            const uint32_t want = f.expected.pixels[i];
            // A format without alpha keeps the colour under any alpha; a
            // compressed one may not.
            if (compressed && (want >> 24) < 0xFF)
                continue;
            const uint32_t got = colour_of16(format, image->pixels[i]);
            for (int shift : {16, 8, 0})
                if (std::abs(int(channel(got, shift)) - int(channel(want, shift))) > tolerance) {
                    ++wrong;
                    ADD_FAILURE() << f.name << " pixel " << i << ": " << std::hex << got << " for " << want;
                    // One report for each pixel, even if several of its channels are off.
                    break;
                }
        }
        shell->free_image(image);
    }
    // Freeing null has to be accepted without effect.
    shell->free_image(nullptr);

    // Odd widths are packed without padding.
    write_png("odd.png", quadrants(7, 3), 7, 3);
    loaded_image* odd = shell->load_image("odd.png", 0);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->width, 7u);
    // Rows 1 and 2 are the lower half.
    EXPECT_EQ(uint16_t(odd->pixels[7] & colour_mask), uint16_t(pixel16(format, blue) & colour_mask))
        << "row 1 starts right after row 0's seven pixels";
    EXPECT_EQ(uint16_t(odd->pixels[20] & colour_mask), uint16_t(pixel16(format, white) & colour_mask));
    EXPECT_EQ(uint16_t(odd->pixels[6] & colour_mask), uint16_t(pixel16(format, green) & colour_mask));
    shell->free_image(odd);

    EXPECT_EQ(shell->load_image("missing.png", 0), nullptr);
    EXPECT_EQ(shell->load_image(nullptr, 0), nullptr);
    // The eight-byte signature is correct, so the file is recognised as a PNG and fails only at
    // the text where the first chunk should be.
    root.folder.write("corrupt.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
    EXPECT_EQ(shell->load_image("corrupt.png", 0), nullptr);
    // A PNG header claiming 65535 x 65535 and nothing more.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height as big-endian 0x0000FFFF, then eight bits a channel with alpha. At four
    // bytes a pixel this would be more than 17 billion bytes, beyond what a 32-bit size can hold.
    const std::vector<uint8_t> header = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 8, 6, 0, 0, 0};
    const std::vector<uint8_t> chunk = png_chunk("IHDR", header);
    png.insert(png.end(), chunk.begin(), chunk.end());
    root.folder.write("huge.png", std::string(png.begin(), png.end()));
    // The claimed size must be rejected from the header alone; an unchanged count shows that no
    // surface was requested for it.
    const size_t surfaces = d3d().count(device_method::create_offscreen_plain_surface);
    EXPECT_EQ(shell->load_image("huge.png", 0), nullptr);
    EXPECT_EQ(d3d().count(device_method::create_offscreen_plain_surface), surfaces) << "refused before any surface";
}

// Both kinds drawn by name as world pictures: seen from above, one scene
// unit a pixel, scene y up the screen.
TEST_F(drawable_sprites, both_kinds_as_world_pictures)
{
    write_png("red.png", solid(16, 16, red), 16, 16);
    start();
    shell->create_sprite("world lockable", 100, 50, 5);
    write_quadrants(shell, "world lockable", lockable_sprite_format);
    shell->create_sprite("world target", 64, 64, 3);
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 100), look_at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &look_at, &up);
    D3DXMatrixOrthoLH(&projection, float(window_width), float(window_height), 1, 1000);
    // Looking down from +z with +y up in a left-handed view makes scene x run to the left on
    // screen. The points therefore go through the current screen matrix, which includes the view
    // and projection set in the loop, rather than being converted by hand.
    auto scene_is = [&](float x, float y, uint32_t want) {
        const D3DXVECTOR3 scene(x, y, 0);
        D3DXVECTOR3 screen;
        D3DXVec3TransformCoord(&screen, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix()));
        return pixel_is(int(std::floor(screen.x)), int(std::floor(screen.y)), want, 8)
               << " at scene (" << x << ", " << y << ")";
    };
    // World pictures wait for nothing: the first frame may only start them.
    for (int frame = 0; frame < 2; ++frame) {
        begin();
        draw_into("world target", {picture("red.png", 0, 0)}, true);
        // Set before the world pictures are queued, since the camera decides where those appear,
        // and after the draw into the sprite, which places its picture in sprite pixels.
        current_gpu->set_view_matrix(&view);
        current_gpu->set_projection_matrix(&projection);
        // The lockable picture spans 100 x 50 scene units, its own size in pixels, and the
        // target's picture 64 x 64. The final false marks both as world pictures, unlike the draw
        // helper, which passes true.
        const picture_primitive items[2] = {picture("world lockable", -140, -90, -40, -40),
                                            picture("world target", 20, 20, 84, 84)};
        shell->draw_primitives(2, items, primitive_kind_picture, false);
        read_back();
        shell->end_frame();
    }
    // The first corner takes the top-left texel.
    EXPECT_TRUE(scene_is(-115, -78, red));
    EXPECT_TRUE(scene_is(-65, -78, green));
    EXPECT_TRUE(scene_is(-115, -52, blue));
    EXPECT_TRUE(scene_is(-65, -52, white));
    EXPECT_TRUE(scene_is(-145, -65, background));
    // Eight units in from the corner at (20, 20), the middle of the 16 x 16 red picture. The point
    // after it is 50 units in, where the target was cleared and left empty.
    EXPECT_TRUE(scene_is(28, 28, red)) << "the drawn part of the target";
    EXPECT_TRUE(scene_is(70, 70, background)) << "its transparent rest";
}

// The format tables are indexed by the number of alpha bits wanted, 0 to 8. An entry may offer
// more alpha than asked for but not less, and entry 0 must have none.
TEST_F(drawable_sprites, render_target_formats_by_alpha_bits)
{
    start();
    EXPECT_EQ(format_alpha_bits(render_target_texture_formats[0]), 0u)
        << "no alpha wanted: none paid for, " << render_target_texture_formats[0];
    EXPECT_EQ(format_color_bits(render_target_texture_formats[0]), 8u);
    EXPECT_GE(format_alpha_bits(render_target_texture_formats[8]), 8u);
    EXPECT_GE(format_alpha_bits(render_target_texture_formats[1]), 1u);
    for (int bits = 0; bits <= 8; ++bits)
        EXPECT_NE(render_target_surface_formats[bits], D3DFMT_UNKNOWN) << bits;

    // A multisampling device whose surfaces convert into no texture falls
    // back to the plain lists.
    script = [](direct3d_script& s) {
        format_conversion_rule none;
        s.adapters[0].format_conversion_rules.push_back(none);
    };
    start("antialias=1\n");
    // An if rather than a skip, because the last part of the test has to run on adapters without
    // multisampling too.
    if (current_gpu->get_device_settings()->multisample_type != D3DMULTISAMPLE_NONE) {
        EXPECT_GE(format_alpha_bits(render_target_texture_formats[8]), 8u);
        EXPECT_NE(render_target_surface_formats[8], D3DFMT_UNKNOWN);
    }

    // A device with no render-target textures: every sprite's texture is
    // refused, once, and pictures into it turn clearing on.
    script = [](direct3d_script& s) {
        format_rule no_targets;
        no_targets.resource_type = D3DRTYPE_TEXTURE;
        no_targets.usage = D3DUSAGE_RENDERTARGET;
        no_targets.outside = true;
        s.adapters[0].format_rules.push_back(no_targets);
    };
    write_png("red.png", solid(4, 4, red), 4, 4);
    start();
    // With no render-target texture format the whole table is unknown, yet creating a sprite still
    // gives a handle. The refusal shows up at the first draw, in texture_failed.
    for (int bits = 0; bits <= 8; ++bits)
        EXPECT_EQ(render_target_texture_formats[bits], D3DFMT_UNKNOWN) << bits;
    const media_handle handle = shell->create_sprite("nowhere", 64, 64, 3);
    begin();
    draw_into("nowhere", {picture("red.png", 0, 0)}, true);
    shell->end_frame();
    EXPECT_EQ(media_of<render_target_sprite_media_t>(handle)->texture_failed, 1);
    EXPECT_EQ(settings.clear_background, 1);
}

// The queries on a generated sprite file in both colour modes and on a
// picture: sizes, frame placement and the alpha of single texels.
TEST_F(drawable_sprites, queries_on_sprite_files_and_pictures)
{
    const sprite_fixture fixture = sample_sprite_fixture();
    root.folder.write("s.spr", build_whole_sprite_file(fixture));
    write_png("p.png", solid(48, 40, red), 48, 40);
    for (bool bits32 : {true, false}) {
        start(bits32 ? "" : "enable_32bits_color=0\n");
        ASSERT_EQ(settings.enable_32bits_color, bits32 ? 1 : 0);
        const char* mode = bits32 ? "32-bit" : "16-bit";
        // Expected to grow by one in both modes, which also means that the name from the first
        // round is no longer in the table after the second start.
        const size_t entries = media_table.size();
        sprite_info info = {};
        ASSERT_TRUE(shell->get_sprite_info("s.spr", &info, 1)) << mode;
        EXPECT_EQ(media_table.size(), entries + 1) << "made under the name at first request";
        void* out = nullptr;
        ASSERT_TRUE(acquire_media(find_media(sprite_media_type, "s.spr"), true, &out));
        auto* sprite = static_cast<sprite_t*>(out);
        EXPECT_EQ(info.frame_count, 4u);
        // Goes through int64_t because converting a floating-point value straight to uint16_t is
        // undefined when it is out of range; this way it is cut down to its low sixteen bits.
        EXPECT_EQ(info.frame_interval, uint16_t(int64_t(sprite->get_frame_interval())));
        EXPECT_EQ(info.canvas_width, 64u);
        EXPECT_EQ(info.canvas_height, 32u);
        EXPECT_EQ(info.anchor_x, 32u);
        EXPECT_EQ(info.anchor_y, 30u);
        EXPECT_EQ(info.info_word, 0x1234u);
        // A failed query must leave the caller's record as it was, so it is filled with values
        // that the sample sprite does not report.
        sprite_info untouched = {9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(shell->get_sprite_info("missing.spr", &untouched, 1));
        EXPECT_EQ(untouched.frame_count, 9u);
        EXPECT_FALSE(shell->get_sprite_info("s.spr", nullptr, 1));
        EXPECT_FALSE(shell->get_sprite_info(nullptr, &untouched, 1));

        int32_t offset[2] = {7, 7}, size[2] = {7, 7};
        ASSERT_TRUE(shell->get_frame_info("s.spr", 2, offset, size, 1));
        EXPECT_EQ(offset[0], -4);
        EXPECT_EQ(offset[1], 2);
        EXPECT_EQ(size[0], 300);
        EXPECT_EQ(size[1], 3);
        // The neighbours of the valid frames 0 to 3. The offset is set to 7 before each call to
        // show that a refusal writes nothing.
        for (int32_t frame : {-1, 4}) {
            offset[0] = 7;
            EXPECT_FALSE(shell->get_frame_info("s.spr", frame, offset, size, 1)) << frame;
            EXPECT_EQ(offset[0], 7);
        }
        EXPECT_FALSE(shell->get_frame_info("s.spr", 0, nullptr, size, 1));
        EXPECT_FALSE(shell->get_frame_info("s.spr", 0, offset, nullptr, 1));

        // Texels of frame 1 (32 x 16 at (16, 8)) and of frame 2, which hangs
        // off the canvas's left edge.
        for (size_t frame : {size_t(1), size_t(2)}) {
            // Positions passed to get_pixel_alpha are canvas positions, so a frame's own offset is
            // added to each texel. Frame 2 starts at x = -4, which makes its first four columns
            // negative positions that still have to be answered.
            const sprite_fixture_frame& f = fixture.frames[frame];
            const std::vector<uint32_t> texels = expected_sprite_pixels(fixture, frame, bits32);
            int wrong = 0;
            for (int v = 0; v < f.height; ++v)
                for (int u = 0; u < f.width; u += (frame == 2 ? 7 : 1)) {
                    const uint32_t t = texels[size_t(v) * f.width + u];
                    // The raw alpha is expected, not one scaled to 255: in 16-bit mode it is the
                    // top four bits of the texel, so 0xF000 gives 15.
                    const int32_t want = int32_t(bits32 ? t >> 24 : t >> 12);
                    const int32_t got =
                        shell->get_pixel_alpha("s.spr", int32_t(frame), f.x + u, f.y + v, 1);
                    if (got != want && wrong++ < 3)
                        ADD_FAILURE() << mode << " frame " << frame << " texel (" << u << ", " << v << "): " << got
                                      << ", not " << want;
                }
            EXPECT_EQ(shell->get_pixel_alpha("s.spr", int32_t(frame), f.x - 1, f.y, 1), 0) << "left of it";
            EXPECT_EQ(shell->get_pixel_alpha("s.spr", int32_t(frame), f.x, f.y - 1, 1), 0) << "above it";
        }
        sprite_frame_t* one = nullptr;
        ASSERT_TRUE(sprite->get_frame(1, true, &one));
        // The limit is the texture's size, which may be larger than the frame's. Frame 1 starts at
        // (16, 8), so adding the texture's size to that gives the first position beyond it.
        const int32_t* texture_size = one->get_texture_size();
        EXPECT_EQ(shell->get_pixel_alpha("s.spr", 1, 16 + texture_size[0], 8, 1), 0) << "past the texture";
        EXPECT_EQ(shell->get_pixel_alpha("s.spr", 1, 16, 8 + texture_size[1], 1), 0) << "below the texture";
        EXPECT_EQ(shell->get_pixel_alpha("s.spr", 4, 20, 10, 1), 0) << "frame count";
        EXPECT_EQ(shell->get_pixel_alpha("s.spr", -1, 20, 10, 1), 0);

        // A picture: one frame, the image's size, 255 inside its texture.
        ASSERT_TRUE(shell->get_sprite_info("p.png", &info, 0));
        EXPECT_EQ(info.frame_count, 1u);
        EXPECT_EQ(info.frame_interval, 1u);
        EXPECT_EQ(info.canvas_width, 48u);
        EXPECT_EQ(info.canvas_height, 40u);
        EXPECT_EQ(info.info_word, 1u);
        ASSERT_TRUE(shell->get_frame_info("p.png", 0, offset, size, 7));
        EXPECT_EQ(offset[0], 0);
        EXPECT_EQ(size[0], 48);
        EXPECT_EQ(size[1], 40);
        EXPECT_FALSE(shell->get_frame_info("p.png", 1, offset, size, 0));
        ASSERT_TRUE(acquire_media(find_media(picture_sprite_media_type, "p.png"), true, &out));
        sprite_frame_t* image = nullptr;
        ASSERT_TRUE(static_cast<sprite_t*>(out)->get_frame(0, true, &image));
        const int32_t* image_texture = image->get_texture_size();
        // A picture answers 255 without regard to its content, up to the last texel of its texture
        // and not just of the 48 x 40 image. One texel further, or at a negative position, the
        // answer is 0.
        EXPECT_EQ(shell->get_pixel_alpha("p.png", 0, 0, 0, 0), 255);
        EXPECT_EQ(shell->get_pixel_alpha("p.png", 0, image_texture[0] - 1, image_texture[1] - 1, 0), 255);
        EXPECT_EQ(shell->get_pixel_alpha("p.png", 0, image_texture[0], 0, 0), 0);
        EXPECT_EQ(shell->get_pixel_alpha("p.png", 0, 0, image_texture[1], 0), 0);
        EXPECT_EQ(shell->get_pixel_alpha("p.png", 0, -1, 0, 0), 0);
        EXPECT_EQ(shell->get_pixel_alpha("missing.png", 0, 0, 0, 0), 0);
    }
}

}  // namespace
