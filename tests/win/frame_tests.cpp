// Whole frames through the shell on Wine's real Direct3D: boxes and lines
// on screen and in the world, read back from the render target.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/primitive_records.h"
#include "platform/d3dx_math.h"
#include "platform/function_cast.h"
#include "render/render_technique_registry.h"
#include "shell/frame_statistics.h"
#include "shell/shell_object.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/scripted_counter.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

// Channels are held as int so that expected values can be worked out in place: a blend such as 255
// * 127 + 128 * 128 would not fit a byte.
struct rgb {
    int r, g, b;
};

class frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // settings is shared by all tests in the process. Resetting it here stops values that one
        // test took from its config file from reaching the next.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
    }
    void TearDown() override
    {
        // This runs while the fixture's window still exists, since members are destroyed only
        // after TearDown. A test may already have shut the shell down itself, so shutdown has to
        // accept being called again.
        the_shell.shutdown();
        // The hook is global too. Left set, it would go on changing the presentation parameters in
        // later tests.
        prepare_direct3d_double = nullptr;
    }

    // Writes the given keys under [Client] and only then initializes the shell, so the file is in
    // place before start-up. Each entry in config needs its own newline. The size matches the
    // window and the surface that pixel reads back, so coordinates in the tests are back buffer
    // pixels.
    void start(const std::string& config = "")
    {
        root.folder.write("config.ini", "[Client]\n" + config);
        ASSERT_TRUE(shell->initialize(window.handle(), 160, 120, false));
    }

    // Draws what is queued, then reads one pixel of the back buffer.
    rgb pixel(int x, int y)
    {
        // Primitives are only queued until this flush. Everything submitted since the previous
        // pixel call is therefore drawn together, and a second call with nothing new queued just
        // reads the same picture again.
        flush_render_queue();
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        rgb value = {-1, -1, -1};
        // A render target cannot be locked directly in general, so it is copied to a system memory
        // surface first. Direct3D wants that surface to have the same size and format as the
        // target. The chain stops at the first failure, leaving later pointers null for the checks
        // below.
        if (SUCCEEDED(current_gpu->get_render_target(&target)) &&
            current_gpu->create_offscreen_plain_surface(160, 120, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy) &&
            current_gpu->get_render_target_data(target, copy)) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Pitch is the row length in bytes and may exceed 160 * 4, so the row offset comes
                // from it and not from the width. With a pitch of 640, pixel (80, 60) is element
                // 60 * 640 / 4 + 80 = 9680.
                const uint32_t c = static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x];
                value = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        // Getting the render target added a reference. Keeping it would hold the back buffer alive
        // past the shell's shutdown.
        if (target)
            target->Release();
        return value;
    }

    // Compares channel by channel with some slack, because blending on the device may round
    // differently from the integer sums in the tests. The text in what tells apart failures that
    // come from the same loop.
    static void expect_near(rgb got, rgb want, const char* what, int tolerance = 3)
    {
        EXPECT_NEAR(got.r, want.r, tolerance) << what;
        EXPECT_NEAR(got.g, want.g, tolerance) << what;
        EXPECT_NEAR(got.b, want.b, tolerance) << what;
    }

    // Queues the boxes in pixel coordinates, or in world coordinates when screen is false. The
    // vector ends with this call, before pixel flushes, so draw_primitives must be done with the
    // records by the time it returns.
    void boxes(std::vector<box_primitive> items, bool screen = true)
    {
        shell->draw_primitives(static_cast<int32_t>(items.size()), items.data(), primitive_kind_box, screen);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    // Tests that replace win32 entries do not put them back themselves.
    seam_guard guard;
    host_root root;
    test_window window{160, 120};
    shell_t* shell = CreateVistalShell();
};

TEST_F(frames, box_transparency_levels_blend_over_the_background)
{
    start();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    expect_near(pixel(80, 60), {0, 0, 0}, "cleared to black");
    boxes({{0, 0, 0, 160, 120, 0, 0x00808080}});
    // The top byte of a box colour is a transparency level, not an alpha: 0 is opaque and larger
    // values let more through, up to 0x1F.
    const uint32_t levels[] = {0x00, 0x08, 0x10, 0x18, 0x1F, 0x20};
    std::vector<box_primitive> stripes;
    for (int i = 0; i < 6; ++i)
        stripes.push_back({float(i * 20), 0, 0, float(i * 20 + 20), 40, 0, (levels[i] << 24) | 0xFF0000});
    boxes(stripes);
    for (int i = 0; i < 6; ++i) {
        // Level 0x10 gives 255 - 128 = 127, and 0x1F gives 7, nearly invisible. Level 0x20 gives
        // -1, which the mask turns into 255, so the scale wraps round to opaque.
        const int alpha = (255 - 8 * int(levels[i])) & 0xFF;
        // Ordinary source-over blending on the grey of 128. At alpha 127, red is (255 * 127 + 128
        // * 128) / 255 = 191, and green and blue are 128 * 128 / 255 = 64.
        const rgb want = {(255 * alpha + 128 * (255 - alpha)) / 255, (128 * (255 - alpha)) / 255,
                          (128 * (255 - alpha)) / 255};
        expect_near(pixel(i * 20 + 10, 20), want, "stripe");
    }
    expect_near(pixel(80, 80), {128, 128, 128}, "the background box");
    shell->end_frame();
}

TEST_F(frames, submission_order_across_techniques)
{
    start();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    boxes({{20, 20, 0, 140, 100, 0, 0x00FF0000}});
    const line_primitive line = {0, 60, 0, 160, 60, 0, 0xFF00FF00, 0xFF00FF00};
    shell->draw_primitives(1, &line, primitive_kind_line, true);
    boxes({{20, 20, 0, 140, 100, 0, 0x100000FF}});  // half-transparent blue on top of both
    // This is the first flush, so box, line and box are all waiting in the queue together. Drawing
    // both boxes before the line would leave pure green here, and drawing the line first would
    // lose the green under the red box.
    const rgb on_line = pixel(80, 60);
    expect_near(on_line, {0, 128, 127}, "the line under the second box", 4);
    expect_near(pixel(80, 40), {128, 0, 127}, "the first box under the second", 4);
    shell->end_frame();
}

TEST_F(frames, screen_lines_and_frames)
{
    start();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    const line_primitive fade = {0, 10, 0, 160, 10, 0, 0xFFFFFFFF, 0xFF000000};
    shell->draw_primitives(1, &fade, primitive_kind_line, true);
    // The colour runs from white at x 0 to black at x 160, so about 239 is expected at x 10, 127
    // in the middle and 16 at x 150. The limits are loose because only the direction and the blend
    // matter.
    const rgb left = pixel(10, 10);
    const rgb right = pixel(150, 10);
    EXPECT_GT(left.r, 200) << "white end";
    EXPECT_LT(right.r, 40) << "black end";
    EXPECT_GT(pixel(80, 10).r, 100);
    EXPECT_LT(pixel(80, 10).r, 160) << "the colour is interpolated";
    expect_near(pixel(80, 30), {0, 0, 0}, "off the line");

    const frame_primitive frame = {40, 40, 0, 120, 100, 0, 0xFF00FFFF, 0};
    shell->draw_primitives(1, &frame, primitive_kind_frame, true);
    expect_near(pixel(80, 40), {0, 255, 255}, "top side");
    expect_near(pixel(120, 70), {0, 255, 255}, "right side");
    expect_near(pixel(80, 100), {0, 255, 255}, "bottom side");
    expect_near(pixel(40, 70), {0, 255, 255}, "left side");
    expect_near(pixel(80, 70), {0, 0, 0}, "inside the frame");
    shell->end_frame();
}

TEST_F(frames, world_boxes_and_lines_under_a_camera)
{
    start();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    // The game's camera: the eye on the +y side, 30 degrees above the ground,
    // z up. On a 160 x 120 unit view of the ground plane scene x runs to the
    // right (screen x = 80 + x) and scene y down the screen at half scale
    // (sin 30 degrees: screen y = 60 + y / 2).
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 6200.0f, 3579.57f), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, 160, 120, 0.1f, 10000);
    // Both matrices are set before any world primitive is queued or flushed.
    current_gpu->set_view_matrix(&view);
    current_gpu->set_projection_matrix(&projection);

    // One quadrant only and not square, so that a mirrored axis or swapped
    // axes put it elsewhere: screen x 90 to 150, y 20 to 50.
    boxes({{10, -80, 0, 70, -20, 0, 0x0000FF00}}, false);
    struct probe {
        int x, y;
        bool green;
        const char* what;
    };
    const probe probes[] = {
        {120, 35, true, "the middle of the box"},
        {94, 24, true, "near its scene corner (10, -80)"},
        {146, 46, true, "near its scene corner (70, -20)"},
        {86, 35, false, "left of x 10"},
        {154, 35, false, "right of x 70"},
        {120, 16, false, "beyond y -80"},
        {120, 54, false, "beyond y -20"},
        {40, 35, false, "where a mirrored x would put it"},
        {120, 85, false, "where a mirrored y would put it"},
        {30, 80, false, "where swapped axes would put it"},
    };
    for (const probe& p : probes)
        expect_near(pixel(p.x, p.y), p.green ? rgb{0, 255, 0} : rgb{0, 0, 0}, p.what);

    // Screen x 20 to 100 on row 70; a mirrored x would light 60 to 140.
    const line_primitive across = {-60, 20, 0, 20, 20, 0, 0xFFFF00FF, 0xFFFF00FF};
    shell->draw_primitives(1, &across, primitive_kind_line, false);
    // The line falls on y 70, a boundary where rasterization may choose either neighbouring row,
    // so a hit on row 69 or 70 counts.
    auto lit = [&](int x) {
        const rgb a = pixel(x, 69), b = pixel(x, 70);
        return (a.r > 200 && a.b > 200) || (b.r > 200 && b.b > 200);
    };
    EXPECT_TRUE(lit(30)) << "the world line near its start";
    EXPECT_TRUE(lit(90)) << "the world line near its end";
    EXPECT_FALSE(lit(130)) << "past the line's end";
    expect_near(pixel(30, 50), {0, 0, 0}, "where a mirrored y would put the line");
    shell->end_frame();
}

TEST_F(frames, clearing_the_background_is_a_setting)
{
    // Wine drops the back buffer at a present with the module's DISCARD swap
    // effect; COPY keeps it, as drivers commonly do in a window, so what the
    // next begin_frame leaves of the last frame can be read back.
    win32.get_proc_address = get_proc_address_through_double;
    prepare_direct3d_double = [](direct3d_double& d3d) {
        d3d.script.rewrite_presentation = [](D3DPRESENT_PARAMETERS& parameters) {
            parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        };
    };
    struct clear_case {
        const char* config;
        DWORD flags;
        rgb want;
        const char* what;
    };
    // Ground alpha bits would turn clearing on whatever the file says.
    const clear_case cases[] = {
        {"ground_alpha_bits=0\nclear_background=0\n", D3DCLEAR_ZBUFFER, {255, 0, 0},
         "depth only: the last frame's colour stays"},
        {"ground_alpha_bits=0\nclear_background=1\n", D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, {0, 0, 0},
         "colour cleared to black"},
    };
    for (const clear_case& c : cases) {
        start(c.config);
        ASSERT_TRUE(shell->begin_frame(0, 0));
        // With clearing off, the colour under this first frame is not guaranteed, so the pixel
        // tested lies inside the box.
        boxes({{40, 30, 0, 120, 90, 0, 0x00FF0000}});
        expect_near(pixel(80, 60), {255, 0, 0}, "the box of the first frame");
        shell->end_frame();
        // Fetched after start, because each pass through the loop initializes the shell again.
        direct3d_double& d3d = *direct3d_double::latest();
        // Drops the calls recorded during start-up and the first frame, so the single clear
        // counted below belongs to the second begin_frame.
        d3d.device_calls.clear();
        ASSERT_TRUE(shell->begin_frame(0, 0));
        expect_near(pixel(80, 60), c.want, c.what);
        const std::vector<device_call> clears = d3d.calls_of(device_method::clear);
        ASSERT_EQ(clears.size(), 1u) << c.what;
        // The indices follow the parameters of IDirect3DDevice9::Clear: count, rectangles, flags,
        // colour, depth, stencil. Flags are therefore 2 and depth is 4.
        EXPECT_EQ(clears[0].args[2], c.flags) << c.what;
        EXPECT_EQ(clears[0].float_arg(4), 1.0f) << "depth cleared to the far plane";
        shell->end_frame();
        the_shell.shutdown();
    }
}

TEST_F(frames, batches_larger_than_the_vertex_buffer_still_draw_every_item)
{
    start("max_batched_quad_count=10\n");  // 1280 bytes: 16 screen boxes per batch
    ASSERT_TRUE(shell->begin_frame(0, 0));
    std::vector<box_primitive> many;
    // The 48 boxes make exactly three batches of 16. Each has its own colour, with red up to 210
    // and green up to 200, so a box that is lost, repeated or misplaced between batches shows up.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            many.push_back({float(x * 20), float(y * 20), 0, float(x * 20 + 20), float(y * 20 + 20), 0,
                            uint32_t(30 * x) << 16 | uint32_t(40 * y) << 8 | 0xFF});
    boxes(many);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            expect_near(pixel(x * 20 + 10, y * 20 + 10), {30 * x, 40 * y, 255}, "every box of 48");
    shell->end_frame();
}

TEST_F(frames, a_huge_batch_setting_still_draws)
{
    start("max_batched_quad_count=100000000\n");  // a buffer of 12.8 GB, were it not capped
    ASSERT_TRUE(shell->begin_frame(0, 0));
    boxes({{0, 0, 0, 160, 120, 0, 0x0000FF00}});
    const line_primitive line = {0, 60, 0, 160, 60, 0, 0xFFFF0000, 0xFFFF0000};
    shell->draw_primitives(1, &line, primitive_kind_line, true);
    expect_near(pixel(80, 30), {0, 255, 0}, "the box");
    expect_near(pixel(80, 60), {255, 0, 0}, "the line");
    shell->end_frame();
}

TEST_F(frames, routing_ignores_what_it_must)
{
    start();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    // White over the whole screen, so if one of the rejected calls drew anything, the black check
    // would catch it.
    const box_primitive box = {0, 0, 0, 160, 120, 0, 0x00FFFFFF};
    shell->draw_primitives(0, &box, primitive_kind_box, true);
    shell->draw_primitives(-1, &box, primitive_kind_box, true);
    shell->draw_primitives(1, nullptr, primitive_kind_box, true);
    shell->draw_primitives(1, &box, 7, true);
    shell->draw_primitives(1, &box, 19, true);
    expect_near(pixel(80, 60), {0, 0, 0}, "nothing drawn");
    // The low 16 bits still hold the box kind, so this call must draw.
    shell->draw_primitives(1, &box, 0x10000 | primitive_kind_box, true);
    expect_near(pixel(80, 60), {255, 255, 255}, "the high 16 bits of the kind are ignored");
    shell->end_frame();
}

TEST_F(frames, the_frame_clock_and_the_statistics_count)
{
    win32.query_performance_counter = scripted_query_counter;
    win32.query_performance_frequency = scripted_query_frequency;
    scripted_counter.QuadPart = 5000;
    start("show_statistics=1\n");
    EXPECT_EQ(frame_clock, 0.0f) << "0 until the first frame";
    // Empties the text, which the loop below waits on, and starts the counting afresh.
    frame_statistics = fps_statistics();
    int frame = 0;
    auto run_frame = [&] {
        // Frames are 20 ms apart and the first reads the starting value 5000, so frame 3 reads
        // 5060 and the clock shows 60.
        scripted_counter.QuadPart = 5000 + 20 * frame;
        ASSERT_TRUE(shell->begin_frame(0, 0));
        EXPECT_EQ(frame_clock, float(20 * frame));
        shell->end_frame();
        ++frame;
    };
    while (frame_statistics.text[0] == 0 && frame < 100)
        run_frame();
    // Frame index 25 comes at 500 ms, which is not yet more than 500. Index 26 at 520 ms triggers
    // the update, and counting from 0 that makes 27 frames.
    ASSERT_EQ(frame, 27) << "the first period counts the frame that started the clock";
    const std::string first = frame_statistics.text;
    for (int more = 1; more <= 25; ++more)
        run_frame();
    EXPECT_EQ(frame_statistics.text, first) << "500 ms after the update is not more than 500 ms";
    // The last update was at 520 ms and this frame is at 1040 ms: 26 frames in 520 ms is 50 per
    // second.
    run_frame();
    EXPECT_STREQ(frame_statistics.text, "FPS: 50") << "the 26th frame after an update, 520 ms later";
}

HWND placement_window_seen = nullptr;
int sleeps = 0;
BOOL WINAPI minimised_placement(HWND window, WINDOWPLACEMENT* placement)
{
    placement_window_seen = window;
    placement->showCmd = SW_SHOWMINIMIZED;
    return TRUE;
}
// Returns at once, so the test does not really wait, and counts only requests for 50 ms.
VOID WINAPI counted_sleep(DWORD milliseconds)
{
    if (milliseconds == 50)
        ++sleeps;
}

TEST_F(frames, a_minimised_window_sleeps_and_still_draws)
{
    win32.get_window_placement = minimised_placement;
    win32.sleep = counted_sleep;
    // Reset before start, so the expected count of one also covers any 50 ms sleep during
    // initialize.
    sleeps = 0;
    start();
    EXPECT_TRUE(shell->begin_frame(0, 0));
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(placement_window_seen, window.handle());
    shell->end_frame();
}

TEST_F(frames, a_second_start_up_draws_again)
{
    start();
    // The second start uses the same window and configuration, so whatever the first run released
    // must be built anew for the box to appear.
    the_shell.shutdown();
    start();
    ASSERT_TRUE(shell->begin_frame(0, 0));
    boxes({{0, 0, 0, 160, 120, 0, 0x00FF00FF}});
    expect_near(pixel(80, 60), {255, 0, 255}, "boxes after a second initialize");
    shell->end_frame();
}

}  // namespace
