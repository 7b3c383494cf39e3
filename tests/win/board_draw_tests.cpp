// Boards through the shell on Wine's real Direct3D: description files from
// the board generator, pictures from generated PNG files, both read through
// the reference host library; pixels read back from the render target.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "effect/effect_instance.h"
#include "model/board.h"
#include "model/board_instance.h"
#include "model/model_shell.h"
#include "platform/d3dx_math.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/object_camera.h"
#include "shell/shell_object.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tests/win/render_target_reading.h"
#include "tools/board_fixtures.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"
#include "tools/mesh_fixtures.h"

namespace {

// Under look_from_above(160, 120) one scene unit covers one pixel of this target. Tests that pass
// 16 x 12 or 1600 x 1200 get ten pixels a unit, or ten units a pixel.
constexpr int target_width = 160;
constexpr int target_height = 120;
// Colours are 0xRRGGBB with no alpha, as the pixel checks compare them. The picture helpers add an
// opaque alpha themselves.
constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF, yellow = 0xFFFF00,
                   black = 0;

// Four quadrants of 8 x 8 texels: red, green (right), blue (below), white.
std::vector<uint8_t> quadrant_png()
{
    // Four different corners show a picture that is mirrored or turned, which a single colour
    // would hide.
    std::vector<uint32_t> pixels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[size_t(y) * 16 + x] = 0xFF000000u | (y < 8 ? (x < 8 ? red : green) : (x < 8 ? blue : white));
    return encode_png(pixels, 16, 16, false);
}

std::vector<uint8_t> solid_png(uint32_t colour)
{
    return encode_png(std::vector<uint32_t>(64, 0xFF000000u | colour), 8, 8, false);
}

// g_OpenIniFile counted, by name.
open_ini_file_function real_open_ini_file = nullptr;
// Atomic because the background loader can open a description on its own thread while the test's
// thread reads the count.
std::atomic<int> ini_opens{0};
std::atomic<DWORD> ini_open_thread{0};

// Counts and notes the thread, then passes the call on, so descriptions still load. It needs
// real_open_ini_file to be set before it is installed, which start() sees to.
host_ini_file* VISTAL3_CDECL counted_open_ini_file(const char* name, uint32_t a, uint32_t b)
{
    ++ini_opens;
    ini_open_thread = GetCurrentThreadId();
    return real_open_ini_file(name, a, b);
}

// All camera fields stay 0, so a record made here does not ask for an own camera. The object is an
// untyped pointer, which lets tests pass null, released or foreign ones.
object_primitive object_record(void* object, float x = 0, float y = 0, float z = 0)
{
    object_primitive record = {};
    record.x = x;
    record.y = y;
    record.z = z;
    record.object = object;
    return record;
}

// The top byte holds the alpha, so 0x55FFFFFF gives 85.
uint32_t alpha_of_tint(uint32_t tint)
{
    return tint >> 24;
}

// What reaches the object technique, while a test records it.
struct object_submission {
    const void* item;  // null: a flush of the technique
    uint32_t extra;
};
// Global because the technique's entries are plain function pointers and carry no object to record
// into.
std::vector<object_submission> object_submissions;

void record_object_submission(const void* item, uint32_t extra)
{
    object_submissions.push_back({item, extra});
}

// A null item marks the flush in the same list as the submissions, so that tests can check its
// place in the order.
void record_object_flush()
{
    object_submissions.push_back({nullptr, 0});
}

// The object technique's submissions recorded instead of queued.
class object_submissions_recorded {
public:
    // Swaps the table's two entries for the recorders and keeps the old technique to put back.
    // While one of these lives, nothing sent to the object technique is drawn, so tests keep it in
    // the narrowest scope that covers their draws.
    object_submissions_recorded() : saved(render_techniques.at(object_technique))
    {
        object_submissions.clear();
        render_techniques[object_technique].submit = record_object_submission;
        render_techniques[object_technique].flush = record_object_flush;
    }
    ~object_submissions_recorded() { render_techniques[object_technique] = saved; }

private:
    render_technique saved;
};

// Every test runs in the same order: write the files, start(), create objects, then per frame
// begin(), the camera, draw() and end(). The checks read the pixels that end() stored, so they may
// follow the frame.
class boards : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global and would otherwise carry over from the test before, as would
        // the count of opened descriptions.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        ini_opens = 0;
    }
    void TearDown() override
    {
        // Objects go back to their pools while the shell is still up. A test that releases one
        // itself has to take it out of created first.
        for (space_obj_shell_t* object : created)
            object->release();
        the_shell.shutdown();
        // Cleared only after the shutdown, because counted_open_ini_file calls through this
        // pointer as long as something may still load.
        real_open_ini_file = nullptr;
    }

    void start(const std::string& config = "enable_background_loader=0\n")
    {
        // Written before initialize so that the settings are there when it runs. The caller's
        // lines come first and replace the default argument as a whole, so a test that passes its
        // own must name the loader setting too.
        root.folder.write("config.ini", "[Client]\n" + config +
                                            "clear_background=1\nenable_32bits_color=1\n"
                                            "use_compressed_texture_format=0\n");
        // This flag is global and outlives a test, so it is cleared before a shell is initialised
        // again.
        texture_formats_chosen = false;
        ASSERT_TRUE(shell->initialize(window.handle(), target_width, target_height, false));
        ASSERT_NE(board_media_type, 0u);
        // The counter goes in after initialize, so whatever that opens is not counted and
        // ini_opens stands for descriptions alone.
        real_open_ini_file = g_OpenIniFile;
        g_OpenIniFile = counted_open_ini_file;
    }

    void write_board(const std::string& name, const board_fixture& board)
    {
        root.folder.write(name, board_description_text(board));
    }

    // Creates the object and leaves its release to TearDown. The cast gives null when the shell
    // returned an object of another class, which the tests check.
    board_instance_t* board(const char* name)
    {
        space_obj_shell_t* object = shell->create_space_object(primitive_kind_board, name, 0, 0);
        created.push_back(object);
        return dynamic_cast<board_instance_t*>(object);
    }

    void begin() { ASSERT_TRUE(shell->begin_frame(0, 0)); }
    void end()
    {
        // The pixels are taken while the frame is still open; they stay in the fixture for checks
        // after end_frame.
        read_back();
        shell->end_frame();
    }
    // The records are not const because the shell writes scene points back into them under an own
    // camera.
    void draw(std::vector<object_primitive>& records, uint32_t kind = primitive_kind_board, bool screen = false)
    {
        shell->draw_primitives(static_cast<int32_t>(records.size()), records.data(), kind, screen);
    }

    void read_back()
    {
        // Draws are only queued until now. Without the flush the target would lack whatever is
        // still waiting in the queue.
        flush_render_queue();
        pixels = read_render_target(target_width, target_height);
    }
    ::testing::AssertionResult pixel_is(int x, int y, uint32_t want, int tolerance = 8) const
    {
        // Checked before the index is formed, so that a point projected off the target fails with
        // a message and does not read outside the vector.
        if (x < 0 || y < 0 || x >= target_width || y >= target_height)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is off the target";
        const uint32_t got = pixels[size_t(y) * target_width + x];
        // Red, green and blue are compared one by one, each within the tolerance, which leaves
        // room for filtering and rounding. The alpha in the top byte is ignored.
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << (got & 0xFFFFFF) << ", not " << want;
        return ::testing::AssertionSuccess();
    }
    // The pixel of a scene point under the camera in force.
    static void scene_pixel(float x, float y, float z, int* px, int* py)
    {
        // The screen matrix already leads to pixels, so rounding down gives the pixel that
        // contains the point.
        const D3DXVECTOR3 scene(x, y, z);
        D3DXVECTOR3 screen;
        D3DXVec3TransformCoord(&screen, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix()));
        *px = int(std::floor(screen.x));
        *py = int(std::floor(screen.y));
    }
    ::testing::AssertionResult scene_is(float x, float y, float z, uint32_t want) const
    {
        int px, py;
        scene_pixel(x, y, z, &px, &py);
        return pixel_is(px, py, want) << " at scene (" << x << ", " << y << ", " << z << ")";
    }
    bool lit(int x, int y) const
    {
        // A pixel counts as lit when a channel reaches 32: 0x1F1F1F is still dark, 0x200000 is
        // lit. Places off the target count as unlit, so a board that touches the border passes the
        // outer half of its edge check.
        return x >= 0 && y >= 0 && x < target_width && y < target_height &&
               (pixels[size_t(y) * target_width + x] & 0xE0E0E0) != 0;
    }
    // A quadrant picture lying flat as a board of half-width s centred at
    // (x, y, z): texel row 0 runs along y - s. Its edges within two pixels.
    void expect_board_at(float x, float y, float z, float s, const char* what)
    {
        // Half of s from the centre is the middle of each quadrant, as far as possible from the
        // edges and from the seams where filtering mixes colours.
        const float h = s / 2;
        EXPECT_TRUE(scene_is(x - h, y - h, z, red)) << what;
        EXPECT_TRUE(scene_is(x + h, y - h, z, green)) << what;
        EXPECT_TRUE(scene_is(x - h, y + h, z, blue)) << what;
        EXPECT_TRUE(scene_is(x + h, y + h, z, white)) << what;
        // Two opposite corners give the rectangle. The minimum and maximum are taken because the
        // camera may turn scene y over on the screen.
        int ax, ay, bx, by;
        scene_pixel(x - s, y - s, z, &ax, &ay);
        scene_pixel(x + s, y + s, z, &bx, &by);
        const int left = std::min(ax, bx), right = std::max(ax, bx), top = std::min(ay, by),
                  bottom = std::max(ay, by), mx = (left + right) / 2, my = (top + bottom) / 2;
        // Each edge is probed two pixels inside and two outside, on the line through the middle of
        // the other axis. This catches a wrong size that the four quadrant samples would let
        // through.
        EXPECT_TRUE(lit(left + 2, my) && !lit(left - 2, my)) << what << ": left edge at " << left;
        EXPECT_TRUE(lit(right - 2, my) && !lit(right + 2, my)) << what << ": right edge at " << right;
        EXPECT_TRUE(lit(mx, top + 2) && !lit(mx, top - 2)) << what << ": top edge at " << top;
        EXPECT_TRUE(lit(mx, bottom - 2) && !lit(mx, bottom + 2)) << what << ": bottom edge at " << bottom;
    }
    // Works because the target is cleared to black, by clear_background=1 in the configuration;
    // alpha is left out of the comparison.
    bool nothing_drawn() const
    {
        for (uint32_t p : pixels)
            if ((p & 0xFFFFFF) != 0)
                return false;
        return true;
    }

    // Members are destroyed in reverse order, so the guard, declared first, outlasts the folder
    // and the window.
    seam_guard guard;
    host_root root;
    test_window window{target_width, target_height};
    shell_t* shell = CreateVistalShell();
    // Objects that TearDown releases. Effects have another interface and do not fit here, so their
    // tests release them by hand.
    std::vector<space_obj_shell_t*> created;
    std::vector<uint32_t> pixels;
};

TEST_F(boards, a_square_of_the_picture_centred_at_the_instance)
{
    root.folder.write("quad.png", quadrant_png());
    write_board("sized.ini", {true, true, "20", "quad.png"});
    // No size is given here, so the board takes the default. The size is a half-width: 20 makes a
    // square 40 units across, the default 3 one of 6.
    write_board("default.ini", {false, true, "", "quad.png"});
    start();
    struct board_case {
        // The default board is small, so its view is 16 x 12: at ten pixels a unit its half-width
        // of 3 covers 30 pixels. At x = 1 it reaches from -2 to 4, well inside the view.
        const char* name;
        float view_width, view_height;
        float x, y, z, size;
    } cases[] = {
        {"sized.ini", 160, 120, 10, -5, 0, 20},
        {"sized.ini", 160, 120, -40, 20, 30, 20},
        {"default.ini", 16, 12, 1, 0.5f, 0, 3},
    };
    for (const board_case& c : cases) {
        SCOPED_TRACE(c.name);
        board_instance_t* placed = board(c.name);
        ASSERT_NE(placed, nullptr);
        begin();
        look_from_above(c.view_width, c.view_height);
        std::vector<object_primitive> records = {object_record(placed, c.x, c.y, c.z)};
        draw(records);
        end();
        expect_board_at(c.x, c.y, c.z, c.size, c.name);
        EXPECT_EQ(placed->position[0], c.x) << "the record's position is the board's";
        EXPECT_EQ(placed->position[2], c.z);
    }
    // Three boards were drawn from two names; the second "sized.ini" uses what the first one
    // loaded.
    EXPECT_EQ(ini_opens, 2) << "one read per description";
}

TEST_F(boards, instances_of_one_name_share_one_media_and_the_screen_flag_changes_nothing)
{
    root.folder.write("quad.png", quadrant_png());
    write_board("shared.ini", {true, true, "10", "quad.png"});
    start();
    board_instance_t* first = board("shared.ini");
    board_instance_t* second = board("shared.ini");
    ASSERT_NE(first, second);
    // Two separate instances hold the same handle, which is also the one the media table finds by
    // name. Nothing has been read so far, as loading waits for the first draw.
    EXPECT_EQ(first->board, second->board);
    EXPECT_EQ(first->board, find_media(board_media_type, "shared.ini"));
    EXPECT_EQ(ini_opens, 0) << "naming reads nothing";
    for (bool screen : {false, true}) {
        begin();
        look_from_above(160, 120);
        // A null object between two good ones must be skipped without ending the loop, or the
        // second board would be missing.
        std::vector<object_primitive> records = {object_record(first, -40, 0), object_record(nullptr, 0, 0),
                                                 object_record(second, 40, 10)};
        // The added 0x30000 lies above the low 16 bits, which alone select the kind, so the
        // records are still drawn as boards.
        draw(records, primitive_kind_board | 0x30000, screen);
        end();
        expect_board_at(-40, 0, 0, 10, "first");
        expect_board_at(40, 10, 0, 10, "second");
    }
    // Two instances in two frames, and the description was still opened only once.
    EXPECT_EQ(ini_opens, 1);
}

TEST_F(boards, descriptions_and_pictures_that_draw_nothing)
{
    root.folder.write("quad.png", quadrant_png());
    write_board("no_picture.ini", {true, true, "0.5", ""});
    write_board("missing_picture.ini", {true, true, "10", "absent.png"});
    write_board("nan.ini", {true, true, "nan", "quad.png"});
    write_board("infinite.ini", {true, true, "-inf", "quad.png"});
    start();
    struct nothing_case {
        // Tells a failed description from a failed picture. A missing file or a size that is not
        // finite leaves no board at all; a missing picture leaves a board that loads and has
        // nothing to show.
        const char* name;
        bool has_interface;
    } cases[] = {
        {"absent.ini", false},
        {"nan.ini", false},
        {"infinite.ini", false},
        {"no_picture.ini", true},
        {"missing_picture.ini", true},
    };
    for (const nothing_case& c : cases) {
        SCOPED_TRACE(c.name);
        board_instance_t* placed = board(c.name);
        // The second frame meets the result of a load that has already failed, which takes another
        // path than the first request and must draw nothing as well.
        for (int frame = 0; frame < 2; ++frame) {
            begin();
            look_from_above(16, 12);
            std::vector<object_primitive> records = {object_record(placed)};
            draw(records);
            end();
            EXPECT_TRUE(nothing_drawn()) << "frame " << frame;
        }
        void* out = nullptr;
        // The return value and the pointer say different things: true means that loading has
        // ended, and a null pointer that it ended without a board.
        EXPECT_TRUE(acquire_media(placed->board, false, &out)) << "ready, loaded at once";
        EXPECT_EQ(out != nullptr, c.has_interface);
        if (out) {
            EXPECT_EQ(get_media_type(static_cast<board_t*>(out)->get_picture()), picture_sprite_media_type);
        }
    }
    void* out = nullptr;
    ASSERT_TRUE(acquire_media(find_media(board_media_type, "no_picture.ini"), false, &out));
    // The size was read although the picture is empty, so the description itself was accepted.
    EXPECT_EQ(static_cast<board_t*>(out)->get_size(), 0.5f);
    EXPECT_EQ(static_cast<board_t*>(out)->get_picture(), find_media(picture_sprite_media_type, ""))
        << "the empty name's picture, which never loads";
}

TEST_F(boards, the_loader_brings_a_board_on_a_later_frame_without_blocking)
{
    root.folder.write("quad.png", quadrant_png());
    write_board("late.ini", {true, true, "20", "quad.png"});
    // Replaces the default argument, so that loading runs on the loader's thread and not within
    // the draw.
    start("enable_background_loader=1\n");
    board_instance_t* placed = board("late.ini");
    int frames = 0;
    bool drawn = false;
    // Bounded, so that a loader that never delivers ends in a failed assertion and not in a hang.
    // With 10 ms of sleep between frames this allows some three seconds.
    while (!drawn && frames < 300) {
        begin();
        look_from_above(160, 120);
        std::vector<object_primitive> records = {object_record(placed, 0, 0)};
        draw(records);
        end();
        // The middle of the red quadrant: with a half-width of 20 and the board at the origin it
        // lies at (-10, -10).
        drawn = scene_is(-10, -10, 0, red);
        if (frames == 0) {
            EXPECT_TRUE(nothing_drawn()) << "the first frame only asks the loader";
        }
        ++frames;
        if (!drawn)
            Sleep(10);
    }
    ASSERT_TRUE(drawn) << "after " << frames << " frames";
    expect_board_at(0, 0, 0, 20, "from the loader");
    // The board is asked for in every frame while it loads, and those repeated requests must not
    // start a second read.
    EXPECT_EQ(ini_opens, 1);
    EXPECT_NE(ini_open_thread, GetCurrentThreadId()) << "read on the loader thread";
}

TEST_F(boards, after_expiry_the_description_is_read_again_with_the_same_picture)
{
    root.folder.write("quad.png", quadrant_png());
    write_board("kept.ini", {true, true, "20", "quad.png"});
    start();
    board_instance_t* placed = board("kept.ini");
    media_handle picture = 0;
    // Each round draws, which loads the description, and then lets it expire, so the next round
    // has to load it again. Three rounds show that the cycle repeats and does not merely work
    // once.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        begin();
        look_from_above(160, 120);
        std::vector<object_primitive> records = {object_record(placed, 5, 5)};
        draw(records);
        end();
        expect_board_at(5, 5, 0, 20, "drawn");
        // One more read per round proves that the board on the screen came from a new load and was
        // not left over.
        EXPECT_EQ(ini_opens, round + 1);
        void* out = nullptr;
        ASSERT_TRUE(acquire_media(placed->board, false, &out));
        ASSERT_NE(out, nullptr);
        if (round == 0)
            picture = static_cast<board_t*>(out)->get_picture();
        // The handle must survive the board's unloading. A new one in each round would mean a
        // second entry for the same picture.
        EXPECT_EQ(static_cast<board_t*>(out)->get_picture(), picture);
        // Past the guarantee period: the next frame's expiry unloads it.
        frame_clock += float(settings.media_guarantee_period) * 1000.0f + 1000.0f;
        // The clock was moved by the guarantee period in milliseconds plus one second, so the
        // board is past its time whenever in the frame it was last used.
        expire_media();
        EXPECT_EQ(media_table[placed->board].media->state, uint32_t(task_state_idle));
    }
}

// The host's camera: eye and target in its axes (second coordinate up).
object_primitive camera_record(void* object, float x, float y)
{
    // A z of 999 is not a depth the camera produces here, so a test can tell from it whether the
    // record was written or left alone.
    object_primitive first = object_record(object, x, y, 999);
    first.own_camera = object_own_camera;
    first.flags = object_camera_sized;
    first.width = 160;
    first.height = 120;
    first.target_x = 0;
    first.target_y = 10;
    first.target_z = 0;
    first.eye_x = 0;
    first.eye_y = 510;
    // In the scene the eye is (0, -1, 510) and the target (0, 0, 10), almost straight down. The
    // one unit of offset matters: with 0 the view would be parallel to the up axis and the camera
    // refused.
    first.eye_z = 1;
    return first;
}

TEST_F(boards, own_camera_places_boards_at_screen_points_and_writes_them_back)
{
    root.folder.write("yellow.png", solid_png(yellow));
    root.folder.write("quad.png", quadrant_png());
    write_board("yellow.ini", {true, true, "6", "yellow.png"});
    write_board("big.ini", {true, true, "200", "quad.png"});
    start();
    board_instance_t* first = board("yellow.ini");
    board_instance_t* second = board("yellow.ini");
    board_instance_t* before = board("big.ini");
    board_instance_t* after = board("big.ini");
    begin();
    // Ten scene units a pixel, far from the one-to-one scale of the record's camera. A board drawn
    // under the wrong camera would come out ten times too large or too small.
    look_from_above(1600, 1200);
    const D3DXMATRIX host_view = *current_gpu->get_view_matrix();
    const D3DXMATRIX host_projection = *current_gpu->get_projection_matrix();
    // Queued under the host's camera: drawn under it, not under the call's.
    std::vector<object_primitive> queued_before = {object_record(before, -500, 300)};
    // Still waiting in the queue when the next call changes the camera, so that call has to flush
    // it first.
    draw(queued_before);
    std::vector<object_primitive> records = {camera_record(first, 100, 40), object_record(second, 30, 100)};
    // Only the first record's camera fields count.
    records[1].own_camera = 7;
    records[1].width = 1;
    draw(records);
    // The host's camera is back in force.
    EXPECT_EQ(std::memcmp(current_gpu->get_view_matrix(), &host_view, sizeof(D3DMATRIX)), 0);
    EXPECT_EQ(std::memcmp(current_gpu->get_projection_matrix(), &host_projection, sizeof(D3DMATRIX)), 0);
    std::vector<object_primitive> queued_after = {object_record(after, 500, -300)};
    draw(queued_after);
    end();
    expect_board_at(-500, 300, 0, 200, "queued before the call");
    expect_board_at(500, -300, 0, 200, "queued after the call");
    // y counted from the bottom, offset by the target's 10: (100, 120 - 30)
    // and (30, 120 - 90).
    const int points[2][2] = {{100, 90}, {30, 30}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int px = points[i][0], py = points[i][1];
        EXPECT_TRUE(pixel_is(px, py, yellow));
        // The half-width of 6 covers 6 pixels at this scale, so 3 away is still inside and 9 away
        // is outside.
        EXPECT_TRUE(pixel_is(px - 3, py + 3, yellow));
        EXPECT_TRUE(pixel_is(px + 9, py, black)) << "12 scene units, 12 pixels across";
        EXPECT_TRUE(pixel_is(px, py - 9, black));
    }
    // The scene points came back into the records and into the boards, and
    // project onto those pixels under the record's camera.
    D3DXMATRIX view, projection;
    // The record's camera built again by hand with the host's axes already turned into the
    // scene's, so this check does not lean on the shell's own conversion.
    const D3DXVECTOR3 eye(0, -1, 510), at(0, 0, 10), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, 160, 120, 0.1f, 100000.0f);
    const D3DVIEWPORT9 viewport = *current_gpu->get_viewport();
    board_instance_t* placed[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Exact equality: the record and the board receive the same computed point, with no second
        // calculation between them.
        EXPECT_EQ(records[i].x, placed[i]->position[0]);
        EXPECT_EQ(records[i].y, placed[i]->position[1]);
        EXPECT_EQ(records[i].z, placed[i]->position[2]);
        const D3DXVECTOR3 scene(records[i].x, records[i].y, records[i].z);
        D3DXVECTOR3 screen;
        D3DXVec3Project(&screen, &scene, &viewport, &projection, &view, nullptr);
        // The way back: the scene points are projected under the hand-made camera and must meet
        // the pixels the host asked for.
        EXPECT_NEAR(screen.x, points[i][0], 1e-2);
        EXPECT_NEAR(screen.y, points[i][1], 1e-2);
    }
}

TEST_F(boards, models_under_an_own_camera_keep_their_records)
{
    start();
    space_obj_shell_t* object = shell->create_space_object(0x1000C, "ignored", 0, 0);
    created.push_back(object);
    model_shell_t* model = dynamic_cast<model_shell_t*>(object);
    ASSERT_NE(model, nullptr);
    begin();
    look_from_above(160, 120);
    std::vector<object_primitive> records = {camera_record(model, 100, 40)};
    // Same camera and point as for boards, but for this kind the shell keeps the host's values in
    // the record and moves only the model.
    draw(records, primitive_kind_model);
    end();
    EXPECT_EQ(records[0].x, 100.0f);
    EXPECT_EQ(records[0].y, 40.0f);
    EXPECT_EQ(records[0].z, 999.0f);
    // The model went where a board at the same point goes.
    board_instance_t* placed = board("absent.ini");
    std::vector<object_primitive> boards_records = {camera_record(placed, 100, 40)};
    begin();
    draw(boards_records);
    end();
    EXPECT_EQ(model->position[0], placed->position[0]);
    EXPECT_EQ(model->position[1], placed->position[1]);
    EXPECT_EQ(model->position[2], placed->position[2]);
    // Guards the three equalities above, which would also hold if both objects had simply taken
    // the record's raw coordinates.
    EXPECT_NE(model->position[2], 999.0f);
}

// A camera of a call that cannot be built, or screen points that cannot
// be unprojected: every object keeps its position and every record what
// the host gave it, the objects are drawn where they are, and the host's
// camera is in force afterwards.
TEST_F(boards, an_own_camera_that_cannot_be_built_leaves_objects_and_records_as_they_were)
{
    root.folder.write("yellow.png", solid_png(yellow));
    root.folder.write("quad.png", quadrant_png());
    write_board("yellow.ini", {true, true, "6", "yellow.png"});
    write_board("big.ini", {true, true, "20", "quad.png"});
    start();
    // Two boards in one call: the second record must stay untouched as well, though only the first
    // one carries the broken camera.
    board_instance_t* placed[2] = {board("yellow.ini"), board("yellow.ini")};
    board_instance_t* after = board("big.ini");
    effect_instance_shell_t* made = shell->create_effect_instance("spark.eff");
    _effect_instance_shell_t* effect = live_effect_instance(made);
    ASSERT_NE(effect, nullptr);
    space_obj_shell_t* model_object = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
    created.push_back(model_object);
    model_shell_t* model = live_model(model_object);
    ASSERT_NE(model, nullptr);
    struct refused_case {
        const char* what;
        // Spoils the first record of a call. The same change is made for boards, effects and
        // models, so each kind meets each failure.
        void (*camera)(object_primitive& first);
        bool own_viewport;
        uint32_t viewport_width, viewport_height;
        // True in the last row, where the record's 160 x 120 gives a valid camera and only the
        // viewport of height 0 stops the points. Objects and records must come through that later
        // failure unchanged too.
        bool camera_built;  // only the points fail
    } cases[] = {
        {"width 0", [](object_primitive& f) { f.width = 0; }, false, 0, 0, false},
        {"height 0", [](object_primitive& f) { f.height = 0; }, false, 0, 0, false},
        {"the eye on its target",
         [](object_primitive& f) {
             f.eye_x = f.target_x;
             f.eye_y = f.target_y;
             f.eye_z = f.target_z;
         },
         false, 0, 0, false},
        {"a view along the up axis", [](object_primitive& f) { f.eye_z = f.target_z; }, false, 0, 0, false},
        {"the viewport's size, of width 0", [](object_primitive& f) { f.flags = 0; }, true, 0, 120, false},
        {"points in a viewport of height 0", [](object_primitive&) {}, true, 160, 0, true},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The positions are set again for every row, so that a move made by one case cannot hide
        // or cause a failure in the next. They differ from all the records' coordinates.
        placed[0]->set_position(0, 0, 0);
        placed[1]->set_position(30, 20, 0);
        effect->position[0] = 11;
        effect->position[1] = 12;
        effect->position[2] = 13;
        model->set_position(21, 22, 23);
        begin();
        look_from_above(160, 120);
        const D3DXMATRIX host_view = *current_gpu->get_view_matrix();
        const D3DXMATRIX host_projection = *current_gpu->get_projection_matrix();
        const D3DVIEWPORT9 host_viewport = *current_gpu->get_viewport();
        std::vector<object_primitive> board_records = {camera_record(placed[0], 100, 40),
                                                       object_record(placed[1], 30, 100, 777)};
        std::vector<object_primitive> effect_records = {camera_record(made, 100, 40)};
        std::vector<object_primitive> model_records = {camera_record(model_object, 100, 40)};
        for (std::vector<object_primitive>* records : {&board_records, &effect_records, &model_records})
            c.camera((*records)[0]);
        // Copied after the camera was spoiled and before the draws, so the comparison below shows
        // the shell's writes and not the test's own.
        const std::vector<object_primitive> given[3] = {board_records, effect_records, model_records};
        if (c.own_viewport) {
            // Starts from the host's viewport and changes only the size, which leaves the position
            // and the depth range valid.
            D3DVIEWPORT9 empty = host_viewport;
            empty.Width = c.viewport_width;
            empty.Height = c.viewport_height;
            current_gpu->set_viewport(&empty);
        }
        draw(board_records, primitive_kind_board);
        draw(effect_records, primitive_kind_effect);
        draw(model_records, primitive_kind_model);
        EXPECT_EQ(std::memcmp(current_gpu->get_view_matrix(), &host_view, sizeof(D3DMATRIX)), 0);
        EXPECT_EQ(std::memcmp(current_gpu->get_projection_matrix(), &host_projection, sizeof(D3DMATRIX)), 0);
        // The viewport has to be whole again before the last board is drawn, or the check that the
        // host's camera works would fail for the test's own empty viewport.
        current_gpu->set_viewport(&host_viewport);
        // Under the host's camera again.
        std::vector<object_primitive> queued_after = {object_record(after, -40, 0)};
        draw(queued_after);
        end();
        expect_board_at(-40, 0, 0, 20, "drawn after the call");
        const std::vector<object_primitive>* written[3] = {&board_records, &effect_records, &model_records};
        // Compares whole records, so a change in any field is found, not only in x, y and z.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::memcmp(written[k]->data(), given[k].data(), given[k].size() * sizeof(object_primitive)), 0)
                << "records of kind " << k << " not written";
        // The objects must not have moved either: the boards stay at (0, 0, 0) and (30, 20, 0),
        // not at the host's screen points (100, 40) and (30, 100).
        EXPECT_EQ(placed[0]->position[0], 0.0f);
        EXPECT_EQ(placed[0]->position[2], 0.0f);
        EXPECT_EQ(placed[1]->position[0], 30.0f);
        EXPECT_EQ(placed[1]->position[1], 20.0f);
        EXPECT_EQ(placed[1]->position[2], 0.0f);
        EXPECT_EQ(effect->position[0], 11.0f);
        EXPECT_EQ(effect->position[1], 12.0f);
        EXPECT_EQ(effect->position[2], 13.0f);
        EXPECT_EQ(model->position[0], 21.0f);
        EXPECT_EQ(model->position[1], 22.0f);
        EXPECT_EQ(model->position[2], 23.0f);
        // (An empty viewport of the host's shows nothing of its own.)
        if (!c.camera_built && !c.own_viewport) {
            EXPECT_TRUE(scene_is(0, 0, 0, yellow)) << "drawn where it was, under the host's camera";
            EXPECT_TRUE(scene_is(30, 20, 0, yellow));
            // Halfway between the two boards. Both have a half-width of 6 and end well before this
            // point, so light here would mean a board drawn somewhere else.
            EXPECT_TRUE(scene_is(15, 10, 0, black)) << "nowhere else";
        }
    }
    made->release();
}

TEST_F(boards, released_foreign_and_other_class_objects_are_skipped)
{
    root.folder.write("quad.png", quadrant_png());
    write_board("quad.ini", {true, true, "20", "quad.png"});
    start();
    board_instance_t* placed = board("quad.ini");
    space_obj_shell_t* object = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
    created.push_back(object);
    model_shell_t* model = dynamic_cast<model_shell_t*>(object);
    // Released before the frame: its pointer names a pooled object.
    board_instance_t* released = board("quad.ini");
    // The test releases this one itself. Left in the list, it would be released again in TearDown.
    created.pop_back();
    released->release();
    // Memory that was never an object of the shell. It is all zero, so a position written through
    // the pointer would be seen if it reached the word checked below.
    int on_the_stack[16] = {};
    begin();
    look_from_above(160, 120);
    std::vector<object_primitive> foreign = {object_record(on_the_stack, 30, 30, 30), object_record(released, 0, 0, 0)};
    draw(foreign, primitive_kind_board);
    // Live objects under the wrong kind: being alive is not enough, the object has to belong to
    // the kind that the call names.
    std::vector<object_primitive> as_models = {object_record(placed, 30, 30, 30)};
    draw(as_models, primitive_kind_model);
    std::vector<object_primitive> as_boards = {object_record(model, 30, 30, 30)};
    draw(as_boards, primitive_kind_board);
    end();
    EXPECT_TRUE(nothing_drawn());
    EXPECT_EQ(placed->position[0], 0.0f) << "a board given as a model is not placed";
    EXPECT_EQ(model->position[0], 0.0f) << "a model given as a board is not placed";
    EXPECT_EQ(on_the_stack[0], 0) << "a foreign pointer is not written through";
}

TEST_F(boards, create_space_object_by_kind)
{
    start();
    space_obj_shell_t* model = shell->create_space_object(0x1000C, "x", 0, 0);
    ASSERT_NE(dynamic_cast<model_shell_t*>(model), nullptr) << "kind in the low 16 bits";
    model->release();
    // The pool hands back the object released last, so the same address returns. It is released
    // again on the next line, so neither creation is left for TearDown.
    EXPECT_EQ(shell->create_space_object(primitive_kind_model, nullptr, 0, 0), model) << "pooled, last in first out";
    model->release();
    board_instance_t* placed = board("named.ini");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->board, find_media(board_media_type, "named.ini"));
    EXPECT_NE(placed->board, 0u);
    EXPECT_EQ(ini_opens, 0);
    // Neighbouring values and two with high bits. 0x1000D has 13 in its low half and 0x120000 has
    // 0, and neither of those is a kind that can be created.
    for (uint32_t kind : {0u, 1u, 3u, 13u, 17u, 19u, 0x1000Du, 0x120000u})
        EXPECT_EQ(shell->create_space_object(kind, "named.ini", 0, 0), nullptr) << kind;
}

TEST_F(boards, effects_are_placed_written_back_and_queued_whatever_the_screen_flag)
{
    start();
    effect_instance_shell_t* made[2] = {shell->create_effect_instance("spark.eff"),
                                        shell->create_effect_instance("spark.eff")};
    _effect_instance_shell_t* effects[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(made[i], nullptr);
        effects[i] = live_effect_instance(made[i]);
        ASSERT_NE(effects[i], nullptr);
        // The file was never written. Creating the instance only names the media, so the handle
        // exists and can be compared although nothing could load.
        EXPECT_EQ(effects[i]->effect, find_media(effect_media_type, "spark.eff"));
    }
    space_obj_shell_t* model = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
    created.push_back(model);
    struct camera_case {
        bool own_camera;
        uint8_t flags;
        // The screen flag is set both with and without an own camera; the expected places below do
        // not depend on it.
        bool screen;
    } cases[] = {{false, 0, false}, {false, 0, true}, {true, object_camera_sized, false}, {true, 0, true}};
    for (const camera_case& c : cases) {
        SCOPED_TRACE(c.own_camera);
        SCOPED_TRACE(int(c.flags));
        begin();
        look_from_above(160, 120);
        const D3DXMATRIX host_view = *current_gpu->get_view_matrix();
        std::vector<object_primitive> records = {object_record(made[0], 100, 40, 7), object_record(made[1], 30, 90, 8),
                                                 object_record(model, 5, 5, 5)};
        if (c.own_camera) {
            records[0] = camera_record(made[0], 100, 40);
            // With flags 0 the camera takes its size from the viewport and not from the record,
            // the other source of a size.
            records[0].flags = c.flags;
        }
        // The test works out the expected points with the same functions the shell offers, from
        // the first record as it was before the call.
        screen_placement placement = {};
        placement.viewport = *current_gpu->get_viewport();
        placement.back_buffer_width = target_width;
        placement.back_buffer_height = target_height;
        placement.target_y = records[0].target_y;
        if (c.own_camera) {
            ASSERT_TRUE(build_own_camera(records[0], placement.viewport, &placement.view, &placement.projection));
        }
        const std::vector<object_primitive> given = records;
        {
            object_submissions_recorded recorded;
            draw(records, primitive_kind_effect | 0x20000, c.screen);
            // Under an own camera the call flushes at its end.
            if (c.own_camera && !object_submissions.empty() && !object_submissions.back().item)
                object_submissions.pop_back();
            ASSERT_EQ(object_submissions.size(), 2u) << "the model given as an effect is skipped";
            for (int i = 0; i < 2; ++i) {
                // The technique receives the address of the effect_instance_t part of the object,
                // so the cast must be made before pointers are compared.
                EXPECT_EQ(object_submissions[i].item, static_cast<const effect_instance_t*>(effects[i]));
                EXPECT_EQ(object_submissions[i].extra, 1u);
            }
        }
        EXPECT_EQ(std::memcmp(current_gpu->get_view_matrix(), &host_view, sizeof(D3DMATRIX)), 0);
        end();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // Without an own camera the record already holds scene coordinates, so the expected
            // point is the given one and the record must come back as it was.
            D3DXVECTOR3 want(given[i].x, given[i].y, given[i].z);
            if (c.own_camera) {
                // The effects' y rule adds the target's y and does not flip.
                ASSERT_TRUE(screen_point_to_scene(placement, primitive_kind_effect, given[i].x, given[i].y, &want));
            }
            EXPECT_EQ(effects[i]->position[0], want.x);
            EXPECT_EQ(effects[i]->position[1], want.y);
            EXPECT_EQ(effects[i]->position[2], want.z);
            EXPECT_EQ(records[i].x, want.x) << "written back under an own camera";
            EXPECT_EQ(records[i].y, want.y);
            EXPECT_EQ(records[i].z, want.z);
        }
        if (c.own_camera) {
            D3DXVECTOR3 as_board;
            ASSERT_TRUE(screen_point_to_scene(placement, primitive_kind_board, 100, 40, &as_board));
            // For y = 40 and a target of 10 the board's rule gives 120 - 30 = 90 and the effect's
            // 40 + 10 = 50. That is 40 pixels, or about 40 scene units, so the limit of 10
            // separates them clearly.
            EXPECT_GT(std::fabs(as_board.y - effects[0]->position[1]), 10.0f) << "not the boards' mirrored y";
        }
        EXPECT_EQ(records[2].x, 5.0f) << "the skipped record is left alone";
    }
    // Released, foreign and model objects given as effects are skipped.
    made[1]->release();
    // Larger than a single position, and all zero, so that the call can be seen to leave its start
    // alone.
    int on_the_stack[32] = {};
    std::vector<object_primitive> skipped = {object_record(made[1], 1, 2, 3), object_record(on_the_stack, 1, 2, 3),
                                             object_record(model, 1, 2, 3)};
    // An effect given as a model or a board is skipped too.
    std::vector<object_primitive> effect_as_other = {object_record(made[0], 1, 2, 3)};
    begin();
    {
        object_submissions_recorded recorded;
        draw(skipped, primitive_kind_effect);
        draw(effect_as_other, primitive_kind_model);
        draw(effect_as_other, primitive_kind_board);
        // Checked inside the scope, with not even a flush recorded: a call whose objects are all
        // skipped sends nothing to the technique.
        EXPECT_TRUE(object_submissions.empty());
    }
    end();
    EXPECT_EQ(on_the_stack[0], 0);
    EXPECT_NE(effects[0]->position[0], 1.0f) << "not placed as another kind";
    // A null name still gives an object, the one just released. Its effect is the media of the
    // empty name, as the next line checks through the same object.
    EXPECT_EQ(shell->create_effect_instance(nullptr), made[1]) << "pooled, last in first out, never null";
    EXPECT_EQ(effects[1]->effect, find_media(effect_media_type, ""));
    made[0]->release();
    made[1]->release();
}

// A 10 x 10 quad of one texel colour, lying flat, as a placed model moving
// 15 units a frame: the snapshots it leaves fade from the oldest, over the
// black background.
TEST_F(boards, a_moving_model_leaves_a_fading_trail)
{
    constexpr uint32_t texel = 0xFFC8A050u;
    std::filesystem::create_directories(root.folder.file("m/Texture"));
    root.folder.write("m/Texture/skin.png", encode_png(std::vector<uint32_t>(64, texel), 8, 8, true));
    material_fixture material;
    material_fixture_material entry;
    entry.properties = {1001, 202};
    entry.textures.push_back({"skin.png", {105}});
    material.materials.push_back(entry);
    root.folder.write("m/skin.mat", build_material_file(material));
    mesh_fixture quad;
    // The corners vary in x and z and keep y at 0, ten units each way. At 15 units a step this
    // leaves gaps of 5 between neighbouring snapshots.
    quad.vertices = {{-5, 0, -5, 0, 0}, {5, 0, -5, 1, 0}, {5, 0, 5, 1, 1}, {-5, 0, 5, 0, 1}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    root.folder.write("m/quad.msh", build_mesh_file(quad));
    start();
    space_obj_shell_t* object = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
    created.push_back(object);
    model_shell_t* model = live_model(object);
    ASSERT_NE(model, nullptr);
    object->set_resource("m/quad.msh");
    object->set_material("m/skin.mat");
    object->set_option(space_obj_option_trail, 1, 0);
    object->set_option(space_obj_option_trail_timing, 10, 3);
    std::vector<object_primitive> records = {object_record(object)};
    auto frame = [&](int k) {
        begin();
        look_from_above(160, 120);
        // The clock moves 16 a frame and the timing option is 10, so each frame is late enough to
        // leave a snapshot.
        frame_clock = 1000.0f + 16.0f * float(k);
        // Frames 0 to 4 put the model at -45, -30, -15, 0 and 15.
        records[0].x = -45.0f + 15.0f * float(k);
        draw(records, primitive_kind_model);
        end();
    };
    for (int k = 0; k <= 4; ++k)
        frame(k);
    // Five frames left five snapshots and only four are kept, so the one at -45 is gone.
    ASSERT_EQ(model->trail.size(), 4u);
    // Snapshots at -30, -15, 0 and 15 with alphas 0, 63, 127 and 191; the
    // newest lies over the model itself.
    const auto scaled = [&](int alpha) {
        // The colour over black at a given alpha, channel by channel. At 63 the red 0xC8 = 200
        // becomes 200 * 63 / 255 = 49.
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= uint32_t(((texel >> shift) & 0xFF) * alpha / 255) << shift;
        return out;
    };
    EXPECT_TRUE(scene_is(-45, 0, 4, black)) << "dropped";
    EXPECT_TRUE(scene_is(-30, 0, 4, black)) << "the oldest is invisible";
    EXPECT_TRUE(scene_is(-15, 0, 4, scaled(63)));
    EXPECT_TRUE(scene_is(0, 0, 4, scaled(127)));
    // The newest snapshot has the model's own place and colour, so blending it over the model
    // changes nothing and the full colour remains.
    EXPECT_TRUE(scene_is(15, 0, 4, texel & 0xFFFFFF));
    EXPECT_TRUE(scene_is(-15, 2, 4, scaled(63)));
    // The snapshot at -30 ends at -25 and the one at -15 begins at -20, so -22 lies in the gap
    // between them.
    EXPECT_TRUE(scene_is(-22, 0, 4, black)) << "snapshots apart";

    // The shell's switch: only the model is drawn, its snapshots are kept.
    EXPECT_EQ(shell->set_option(shell_option_trails, 0, 0), 0u);
    frame(5);
    EXPECT_EQ(model->trail.size(), 4u);
    // Frame 5 puts the model at 30. The places at 0 and 15, lit a frame ago, are black now
    // although the trail still holds its four entries.
    EXPECT_TRUE(scene_is(30, 0, 4, texel & 0xFFFFFF));
    EXPECT_TRUE(scene_is(0, 0, 4, black));
    EXPECT_TRUE(scene_is(15, 0, 4, black));
    shell->set_option(shell_option_trails, 1, 0);
}

// The order of a trail's submissions: a model is flushed before its
// snapshots (the model itself drawn under them), an effect is not; both
// oldest first, models with extra 0 and effects with extra 1.
TEST_F(boards, trail_snapshots_follow_their_object_oldest_first)
{
    start();
    space_obj_shell_t* object = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
    created.push_back(object);
    model_shell_t* model = live_model(object);
    effect_instance_shell_t* made = shell->create_effect_instance("spark.eff");
    _effect_instance_shell_t* effect = live_effect_instance(made);
    ASSERT_NE(effect, nullptr);
    object->set_option(space_obj_option_trail, 1, 0);
    object->set_option(space_obj_option_trail_timing, 10, 10);
    made->set_option(effect_option_trail, 1, 0);
    made->set_option(effect_option_trail_timing, 10, 10);
    std::vector<object_primitive> model_records = {object_record(object)};
    std::vector<object_primitive> effect_records = {object_record(made)};
    for (int k = 0; k < 3; ++k) {
        begin();
        frame_clock = 500.0f + 16.0f * float(k);
        // Lives until the end of the loop's body, so end() runs under the recorder too. Both lists
        // are copied before that, and whatever end() records is dropped when the next recorder
        // starts.
        object_submissions_recorded recorded;
        draw(model_records, primitive_kind_model);
        const std::vector<object_submission> of_model = object_submissions;
        object_submissions.clear();
        draw(effect_records, primitive_kind_effect, true);
        const std::vector<object_submission> of_effect = object_submissions;
        end();
        SCOPED_TRACE(k);
        ASSERT_EQ(model->trail.size(), size_t(k + 1));
        // The model itself, the flush and k + 1 snapshots make k + 3 entries; for an effect there
        // is no flush, which leaves k + 2.
        ASSERT_EQ(of_model.size(), size_t(k + 3));
        EXPECT_EQ(of_model[0].item, static_cast<const model_t*>(model));
        EXPECT_EQ(of_model[1].item, nullptr) << "flushed before the snapshots";
        ASSERT_EQ(of_effect.size(), size_t(k + 2)) << "no flush for an effect's trail";
        EXPECT_EQ(of_effect[0].item, static_cast<const effect_instance_t*>(effect));
        for (int i = 0; i <= k; ++i) {
            // The technique is given pointers into the trail itself, so the addresses show both
            // which snapshot was sent and in what order.
            EXPECT_EQ(of_model[size_t(i) + 2].item, &model->trail[size_t(i)]);
            EXPECT_EQ(of_model[size_t(i) + 2].extra, 0u);
            EXPECT_EQ(of_effect[size_t(i) + 1].item, &effect->trail[size_t(i)]);
            EXPECT_EQ(of_effect[size_t(i) + 1].extra, 1u);
        }
    }
    // After the third frame the effect has three snapshots, and the one at index 1 has alpha 255 *
    // 1 / 3 = 85.
    EXPECT_EQ(alpha_of_tint(effect->trail[1].tint), 85u);
    made->release();
}

}  // namespace
