// Pictures, oriented pictures and wipes through the shell on Wine's real
// Direct3D, seen through the Direct3D double: pixels read back from the
// render target, and the draws and states the device received. The sprites
// are fakes with textures of known texels.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/render_state_sets.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/d3dx_math.h"
#include "platform/function_cast.h"
#include "render/picture_scale.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/shell_object.h"
#include "sprite_font/sprite.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/fake_sprites.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tests/win/render_target_reading.h"

namespace {

// The target is exactly 80 by 60 cells of 2 x 2 pixels, which the grid tests rely on, and
// look_from_the_front uses the same 160 x 120 as its view size. Changing either number moves the
// expected pixels throughout the tests.
constexpr int target_width = 160;
constexpr int target_height = 120;

// Colours are packed as alpha, red, green, blue from the top byte down, so the leading FF makes
// each of these opaque.
constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;

struct rgb {
    int r, g, b;
};

// Drops the alpha byte, so every pixel comparison built on this looks at red, green and blue
// alone. Passing 0 as the wanted colour therefore means black, whatever alpha the target holds.
rgb rgb_of(uint32_t c)
{
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// A frame's texels in four quadrants: red, green (right), blue (below),
// white.
std::vector<uint32_t> quadrant_pixels(int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Halves are split by integer division: in a 16 x 16 frame columns 0 to 7 are left and
            // 8 to 15 right. Four distinct colours make a flip, a turn or a wrong source rectangle
            // show up as the wrong colour in a known place.
            const bool right = x >= width / 2, below = y >= height / 2;
            pixels[size_t(y) * width + x] = below ? (right ? white : blue) : (right ? green : red);
        }
    return pixels;
}

fake_frame_description frame_of(int32_t width, int32_t height, std::vector<uint32_t> pixels, int32_t ox = 0,
                                int32_t oy = 0)
{
    // The offset is where the frame sits inside its sprite's canvas, so a frame may be smaller
    // than the canvas and start away from its top-left corner.
    fake_frame_description frame;
    frame.width = width;
    frame.height = height;
    frame.pixels = std::move(pixels);
    frame.offset_x = ox;
    frame.offset_y = oy;
    return frame;
}

fake_sprite_description sprite_of(int32_t canvas_w, int32_t canvas_h, std::vector<fake_frame_description> frames,
                                  int32_t ax = 0, int32_t ay = 0)
{
    // The canvas size is separate from the frame sizes, and the anchor is given in canvas texels.
    // Tests use a canvas larger than the frame to tell placement by canvas from placement by
    // frame.
    fake_sprite_description sprite;
    sprite.canvas_width = canvas_w;
    sprite.canvas_height = canvas_h;
    sprite.anchor_x = ax;
    sprite.anchor_y = ay;
    sprite.frames = std::move(frames);
    return sprite;
}

template <typename record>
record picture_record(const char* name, float x0, float y0, float x1 = 0, float y1 = 0, int16_t frame = 0,
                      uint32_t image_type = picture_image_sprite_file)
{
    // Zeroing the whole record leaves the media handle at 0, which makes the first draw look the
    // sprite up by name, and leaves flags, placement and heights at 0 unless the test sets them.
    record r = {};
    // Works for any record type that begins with a picture_primitive, as the clipped, cornered and
    // oriented ones used here must. A record with another layout would have the wrong bytes filled
    // in.
    picture_primitive& head = reinterpret_cast<picture_primitive&>(r);
    head.x0 = x0;
    head.y0 = y0;
    head.x1 = x1;
    head.y1 = y1;
    head.frame = frame;
    head.image_type = image_type;
    // Copies at most one byte less than the field holds; since the record was zeroed, the last
    // byte stays 0 and the name is terminated even when it is cut short.
    std::strncpy(head.name, name, sizeof(head.name) - 1);
    return r;
}

picture_primitive picture(const char* name, float x0, float y0, float x1 = 0, float y1 = 0, int16_t frame = 0,
                          uint32_t image_type = picture_image_sprite_file)
{
    return picture_record<picture_primitive>(name, x0, y0, x1, y1, frame, image_type);
}

// Seen from the front: from the scene's -y, z up on screen.
void look_from_the_front()
{
    D3DXMATRIX view, projection;
    // The eye is 100 units out along -y, inside the depth range of 1 to 1000 used below, and z is
    // up, so a picture standing on a line of constant y is seen face on.
    const D3DXVECTOR3 eye(0, -100, 0), look_at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &look_at, &up);
    // The view is as many units wide and high as the target has pixels, so one scene unit covers
    // one pixel and there is no shrinking with distance.
    D3DXMatrixOrthoLH(&projection, 160, 120, 1, 1000);
    current_gpu->set_view_matrix(&view);
    current_gpu->set_projection_matrix(&projection);
}

oriented_picture_primitive oriented(const char* name, float ox, float oy, float tx, float ty, float distance,
                                    float side)
{
    // The square's side travels in the record's x1 while the other rectangle values stay 0. Its
    // centre lies at the given distance from the origin towards the target: origin (100, 100),
    // target (100, 0) and distance 50 put it at (100, 50), and a side of 20 then reaches from (90,
    // 40) to (110, 60).
    auto item = picture_record<oriented_picture_primitive>(name, 0, 0, side, 0);
    item.origin_x = ox;
    item.origin_y = oy;
    item.target_x = tx;
    item.target_y = ty;
    item.distance = distance;
    return item;
}

// One draw as the device received it, with the states in force.
struct seen_draw {
    // For a draw without indices, draws() puts the start vertex in min_index and leaves
    // base_vertex, vertex_count and start_index at 0.
    bool indexed;
    uintptr_t texture;
    uint32_t primitive_type;
    int32_t base_vertex;
    uint32_t min_index, vertex_count, start_index, primitive_count;
    // Whole copies of the state tables at the moment of the draw, so a later change of state does
    // not alter what an earlier draw is seen to have used.
    std::map<uint32_t, uint32_t> render_states;
    std::map<uint32_t, uint32_t> sampler_states;
};

class pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are global and would otherwise carry over from the test before.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        // Both hooks must be in place before start(), since the device is made while the shell
        // initializes and the double has to be in between by then.
        win32.get_proc_address = get_proc_address_through_double;
        // The script is looked at when a device is made, not here, so a test may assign it at any
        // point before its start() and may change it between two starts.
        prepare_direct3d_double = [this](direct3d_double& made) {
            if (script)
                script(made.script);
        };
        fake_sprite_descriptions.clear();
        fake_sprite_creations.clear();
        fake_sprite_loads.clear();
        // The scale is a global that one test changes; it is set to 1 here and again in TearDown,
        // so a test that stops half way does not scale the pictures of the next.
        picture_scale = {1.0f, 1.0f};
    }
    void TearDown() override
    {
        // Shuts down even when the test has already done so itself, as the address-mode test does
        // at the end of each round, so shutdown has to bear being called twice.
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
        picture_scale = {1.0f, 1.0f};
    }

    // Image files and sprite files both become fakes; render-target and
    // lockable sprites stay refused unless a test says otherwise.
    void start(const std::string& config = "enable_background_loader=0\n")
    {
        // The configuration has to be on disk before initialize is called. Clearing the background
        // is switched on for every test, which is what lets them expect black wherever nothing was
        // drawn. Passing another config replaces the default, so the background loader line must
        // then be repeated.
        root.folder.write("config.ini", "[Client]\nclear_background=1\n" + config);
        ASSERT_TRUE(shell->initialize(window.handle(), target_width, target_height, false));
        // Set after initialize, so that the fake types take the place of whatever start-up left in
        // these globals. Two separate registrations keep sprite files and image files
        // distinguishable by the type of their handles.
        sprite_media_type = register_fake_sprite_type();
        picture_sprite_media_type = register_fake_sprite_type();
        ASSERT_NE(sprite_media_type, 0u);
        // With type 0 an image file cannot resolve to a render-target or lockable sprite and falls
        // through to the picture sprite type. A test that wants one of these types must set it
        // after start().
        render_target_sprite_media_type = 0;
        lockable_sprite_media_type = 0;
    }

    // Asks for the newest double each time, because a second start() makes a new device and a kept
    // reference would point at the old one's log.
    direct3d_double& d3d() { return *direct3d_double::latest(); }

    void begin()
    {
        // A failed assertion here returns from begin() only, not from the calling test.
        ASSERT_TRUE(shell->begin_frame(0, 0));
        // Taken after begin_frame, so that draws made while opening the frame are not counted as
        // the test's own. Moving it again in mid-frame starts the count afresh.
        mark = d3d().device_calls.size();
    }

    template <typename record>
    void draw(const std::vector<record>& records, uint32_t kind, bool screen = true)
    {
        // Handles resolved during the draw end up in the vector's own records. A caller that
        // builds a temporary vector keeps its original record unresolved, and the name is looked
        // up again at the next draw.
        shell->draw_primitives(static_cast<int32_t>(records.size()), records.data(), kind, screen);
    }
    void draw(const picture_primitive& record, uint32_t kind = primitive_kind_picture, bool screen = true)
    {
        // The record goes by address, not as a copy, because the shell writes the resolved handle
        // back into it. Tests read that handle afterwards and reuse it by drawing the same record
        // again, so the object passed must not itself be const.
        shell->draw_primitives(1, &record, kind, screen);
    }
    void box(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        // The top byte is cleared, and the tests still expect a solid box, so the alpha of the
        // colour passed here has no effect.
        const box_primitive b = {x0, y0, 0, x1, y1, 0, colour & 0xFFFFFF};
        shell->draw_primitives(1, &b, primitive_kind_box, true);
    }

    // Draws what is queued and reads the whole render target.
    void read_back()
    {
        // Drawing only queues work, so without the flush the target would be read before the
        // pictures reached it. The pixels are kept until the next read_back(), and at() and the
        // helpers built on it look at that copy.
        flush_render_queue();
        pixels = read_render_target(target_width, target_height);
    }
    rgb at(int x, int y) const
    {
        // Keeps the index inside the pixel buffer when a test computes a point beyond the target's
        // edge, and gives a value that stands out in the failure message.
        if (x < 0 || y < 0 || x >= target_width || y >= target_height)
            return {-1, -1, -1};
        return rgb_of(pixels[size_t(y) * target_width + x]);
    }
    ::testing::AssertionResult pixel_is(int x, int y, uint32_t want, int tolerance = 3) const
    {
        // Each channel is compared by itself, so a pixel passes only when red, green and blue are
        // all within the tolerance. Alpha plays no part.
        const rgb got = at(x, y), w = rgb_of(want);
        if (std::abs(got.r - w.r) <= tolerance && std::abs(got.g - w.g) <= tolerance &&
            std::abs(got.b - w.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g
                                             << ", " << got.b << "), not (" << w.r << ", " << w.g << ", " << w.b
                                             << ")";
    }
    // The scene point's pixel under the view and projection in force.
    static void scene_pixel(float x, float y, float z, int* px, int* py)
    {
        // The matrix is read at the moment of the call, so a check on a scene point belongs in the
        // same frame as its drawing, before the test sets up another view.
        const D3DXVECTOR3 scene(x, y, z);
        D3DXVECTOR3 screen;
        // The matrix takes a scene point straight to target pixels, and rounding down then names
        // the pixel that contains it: 100.7 lies in pixel 100.
        D3DXVec3TransformCoord(&screen, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix()));
        *px = int(std::floor(screen.x));
        *py = int(std::floor(screen.y));
    }
    ::testing::AssertionResult scene_near(float x, float y, float z, uint32_t want, int tolerance = 6) const
    {
        int px, py;
        // The scene coordinates are added to the message because the pixel alone does not tell
        // which check of a test went wrong.
        scene_pixel(x, y, z, &px, &py);
        return pixel_is(px, py, want, tolerance) << " at scene (" << x << ", " << y << ", " << z << ")";
    }

    // A quadrant frame drawn size x size with its top-left at (x, y): each
    // quadrant's centre.
    void expect_quadrant_colours(int x, int y, int size, const char* what)
    {
        // Centres lie at one and three quarters of the size: for 16 that is 4 and 12 pixels in
        // from the top-left. Sizes should be multiples of 4, as the division drops any remainder.
        const int q = size / 4;
        EXPECT_TRUE(pixel_is(x + q, y + q, red)) << what;
        EXPECT_TRUE(pixel_is(x + 3 * q, y + q, green)) << what;
        EXPECT_TRUE(pixel_is(x + q, y + 3 * q, blue)) << what;
        EXPECT_TRUE(pixel_is(x + 3 * q, y + 3 * q, white)) << what;
    }
    // The same alone on the target: also the pixels two off each side, and
    // its exact edges.
    void expect_quadrants_at(int x, int y, int size, const char* what)
    {
        // For size 16 at (44, 48) the picture owns columns 44 to 59, so column 42 and column 61
        // must be empty, and so must column 43 and column 60 by the edge checks further down.
        const int q = size / 4;
        expect_quadrant_colours(x, y, size, what);
        EXPECT_TRUE(pixel_is(x - 2, y + 2 * q, 0)) << what << ": left of it";
        EXPECT_TRUE(pixel_is(x + size + 1, y + 2 * q, 0)) << what << ": right of it";
        EXPECT_TRUE(pixel_is(x + 2 * q, y - 2, 0)) << what << ": above it";
        EXPECT_TRUE(pixel_is(x + 2 * q, y + size + 1, 0)) << what << ": below it";
        // The edges are exact: point sampling on pixel centres.
        EXPECT_TRUE(pixel_is(x, y, red)) << what << ": first pixel";
        EXPECT_TRUE(pixel_is(x - 1, y, 0)) << what << ": the pixel before";
        // The far edge is exclusive: a picture at x with this size ends at pixel x + size - 1. A
        // shift of half a pixel in the vertices would show here as a missing or an extra column.
        EXPECT_TRUE(pixel_is(x + size - 1, y + size - 1, white)) << what << ": last pixel";
        EXPECT_TRUE(pixel_is(x + size, y + size - 1, 0)) << what << ": the pixel after";
    }

    // The draws since begin(), with the texture and states in force at each.
    std::vector<seen_draw> draws() const
    {
        // Replays the device's whole call log rather than the part since begin(), because a state
        // or texture set in an earlier frame is still in force and may not be set again. Only
        // draws at or after the mark are reported.
        std::vector<seen_draw> out;
        uintptr_t texture = 0;
        // From Direct3D's defaults, which creation and reset put in force.
        std::map<uint32_t, uint32_t> render_states, sampler_states;
        // Without these starting values a state the device was never told about would be absent
        // from the maps, and at() would throw on it.
        for (const render_state_field& field : render_state_fields) {
            if (field.group == render_state_group_render)
                render_states[field.state] = default_render_state_set.*field.value;
            else if (field.group == render_state_group_sampler)
                sampler_states[field.state] = default_render_state_set.*field.value;
        }
        const std::vector<device_call>& calls = direct3d_double::latest()->device_calls;
        for (size_t i = 0; i < calls.size(); ++i) {
            const device_call& call = calls[i];
            switch (call.method) {
            case device_method::set_texture:
                // Follows stage 0 only; a texture bound to another stage must not be mistaken for
                // the picture's.
                if (call.args[0] == 0)
                    texture = call.args[1];
                break;
            case device_method::set_render_state:
                render_states[uint32_t(call.args[0])] = uint32_t(call.args[1]);
                break;
            case device_method::set_sampler_state:
                // Sampler 0 only, to match the texture stage followed above.
                if (call.args[0] == 0)
                    sampler_states[uint32_t(call.args[1])] = uint32_t(call.args[2]);
                break;
            case device_method::draw_indexed_primitive:
                // The logged arguments keep Direct3D's order: type, base vertex, lowest index,
                // vertex count, start index, primitive count. The fields of seen_draw are laid out
                // in that order after the texture, so neither can be rearranged alone.
                if (i >= mark)
                    out.push_back({true, texture, uint32_t(call.args[0]), int32_t(call.args[1]),
                                   uint32_t(call.args[2]), uint32_t(call.args[3]), uint32_t(call.args[4]),
                                   uint32_t(call.args[5]), render_states, sampler_states});
                break;
            case device_method::draw_primitive:
                // This call carries just a type, a start vertex and a primitive count, so the
                // fields with no counterpart are filled with 0.
                if (i >= mark)
                    out.push_back({false, texture, uint32_t(call.args[0]), 0, uint32_t(call.args[1]), 0, 0,
                                   uint32_t(call.args[2]), render_states, sampler_states});
                break;
            default:
                break;
            }
        }
        return out;
    }

    // The texture a fake sprite's frame ended up with.
    IDirect3DTexture9* texture_of(const char* name, uint32_t frame = 0)
    {
        // Searches under the sprite file type alone, so it finds sprites drawn as sprite files and
        // not those drawn as image files. It looks up without creating, so the sprite has to have
        // been drawn first.
        const media_handle handle = find_media(sprite_media_type, name);
        void* out = nullptr;
        if (!acquire_media(handle, true, &out) || !out)
            return nullptr;
        sprite_frame_t* f = nullptr;
        if (!static_cast<sprite_t*>(out)->get_frame(frame, true, &f) || !f)
            return nullptr;
        // Compared by address with the texture that draws() recorded.
        return f->get_texture();
    }

    // Empty by default, in which case the double keeps its ordinary behaviour.
    std::function<void(direct3d_script&)> script;
    // Declared ahead of the folder, the window and the shell pointer, so it is constructed before
    // them and destroyed after them.
    seam_guard guard;
    host_root root;
    test_window window{target_width, target_height};
    shell_t* shell = CreateVistalShell();
    std::vector<uint32_t> pixels;
    // Index into the device's call log where the current test frame begins.
    size_t mark = 0;
};

TEST_F(pictures, screen_placing_anchored_raw_default_and_stretched)
{
    // A 16 x 16 frame at (4, 8) of a 32 x 32 canvas anchored at (16, 24).
    fake_sprite_descriptions["hero.spr"] = sprite_of(32, 32, {frame_of(16, 16, quadrant_pixels(16, 16), 4, 8)}, 16, 24);
    start();
    // left, top and size describe the visible frame, not the canvas, in target pixels.
    struct placing_case {
        const char* name;
        uint8_t placement;
        uint32_t kind;
        float x1, y1;
        int left, top, size;
    };
    // All cases draw at (40, 40). By offset the frame starts at 40 + 4 and 40 + 8; anchored it
    // starts at 40 - 16 + 4 = 28 and 40 - 24 + 8 = 24; raw ignores both. Stretched over 64 pixels
    // the canvas of 32 doubles. With an anchor the offset doubles too: 40 - 32 + 8 = 16 across and
    // 40 - 48 + 16 = 8 down.
    const placing_case cases[] = {
        {"by the frame offset", 0, primitive_kind_picture, 0, 0, 44, 48, 16},
        {"anchored", picture_anchored, primitive_kind_picture, 0, 0, 28, 24, 16},
        {"raw", picture_raw_position, primitive_kind_picture, 0, 0, 40, 40, 16},
        // Twice the canvas: twice the frame, the offset unscaled.
        {"stretched", 0, primitive_kind_stretched_picture, 104, 104, 44, 48, 32},
        {"stretched and anchored", picture_anchored, primitive_kind_stretched_picture, 104, 104, 16, 8, 32},
    };
    for (const placing_case& c : cases) {
        // Each case gets a frame of its own, so the cleared background lets the checks just
        // outside the picture find black.
        begin();
        picture_primitive p = picture("hero.spr", 40, 40, c.x1, c.y1);
        p.placement = c.placement;
        draw(p, c.kind);
        read_back();
        expect_quadrants_at(c.left, c.top, c.size, c.name);
        shell->end_frame();
    }
}

TEST_F(pictures, screen_source_rectangle_tiles_and_picture_scale)
{
    fake_sprite_descriptions["tile.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    start();

    begin();
    // Kinds 4 and 5 on screen: the green quadrant alone, at its own size.
    auto clipped = picture_record<clipped_picture_primitive>("tile.spr", 20, 20);
    // The rectangle is left, top, right, bottom in texels with the far sides exclusive, so 8 to 16
    // across and 0 to 8 down is the top-right quadrant, drawn 8 x 8.
    clipped.source = {8, 0, 16, 8};
    draw(std::vector<clipped_picture_primitive>{clipped}, primitive_kind_clipped_picture);
    auto cornered = picture_record<cornered_picture_primitive>("tile.spr", 60, 20);
    cornered.source = {0, 8, 8, 16};
    // A corner far outside the target: if the screen path used the record's own corners, the blue
    // square would be pulled out of shape.
    cornered.corner_top_right[0] = 500;
    draw(std::vector<cornered_picture_primitive>{cornered}, primitive_kind_cornered_picture);
    read_back();
    // The step of 7 visits 20 and 27, the first and last pixel of the 8 drawn, so the four corners
    // are checked.
    for (int y = 20; y < 28; y += 7)
        for (int x = 20; x < 28; x += 7)
            EXPECT_TRUE(pixel_is(x, y, green)) << "the source rectangle's corner pixels";
    EXPECT_TRUE(pixel_is(28, 24, 0));
    EXPECT_TRUE(pixel_is(24, 28, 0));
    EXPECT_TRUE(pixel_is(63, 23, blue)) << "kind 5 on screen draws as kind 4";
    EXPECT_TRUE(pixel_is(68, 23, 0));
    shell->end_frame();

    begin();
    // 40 wide: two whole copies across, the partial third left out.
    picture_primitive across = picture("tile.spr", 10, 10, 50, 26);
    // Both directions are asked for, but 26 - 10 leaves room for a single row of 16. Across, 40 /
    // 16 gives two whole copies, at 10 and 26, and a third would begin at 42.
    across.flags = picture_tile_across | picture_tile_down;
    draw(across);
    picture_primitive down = picture("tile.spr", 100, 10, 116, 60);
    // A height of 50 holds three copies of 16, at 10, 26 and 42, ending at 58. The width is that
    // of one copy.
    down.flags = picture_tile_down;
    draw(down);
    read_back();
    expect_quadrant_colours(10, 10, 16, "first copy across");
    EXPECT_TRUE(pixel_is(8, 14, 0));
    EXPECT_TRUE(pixel_is(30, 14, red)) << "second copy across";
    EXPECT_TRUE(pixel_is(38, 22, white)) << "second copy across";
    EXPECT_TRUE(pixel_is(44, 14, 0)) << "no partial third copy";
    expect_quadrant_colours(100, 10, 16, "first copy down");
    EXPECT_TRUE(pixel_is(104, 8, 0));
    EXPECT_TRUE(pixel_is(104, 30, red)) << "second copy down";
    EXPECT_TRUE(pixel_is(112, 54, white)) << "third copy down";
    EXPECT_TRUE(pixel_is(104, 62, 0)) << "no fourth copy";
    shell->end_frame();

    begin();
    // At half scale the three copies of 32 over 100 cover half of it.
    picture_scale = {0.5f, 0.5f};
    fake_sprite_descriptions["wide.spr"] = sprite_of(32, 32, {frame_of(32, 32, quadrant_pixels(32, 32))});
    // The count comes from unscaled sizes: 100 / 32 gives 3 copies. Scaled by half, they start at
    // 50, 66 and 82, each 16 wide, and end at 98, which is why pixel 100 must be black.
    picture_primitive scaled = picture("wide.spr", 100, 100, 200, 132);
    scaled.flags = picture_tile_across;
    draw(scaled);
    read_back();
    // Put back only after read_back(), so the scale stays the same from the queuing of the picture
    // to its drawing.
    picture_scale = {1.0f, 1.0f};
    expect_quadrant_colours(50, 50, 16, "first copy at half scale");
    EXPECT_TRUE(pixel_is(48, 54, 0));
    EXPECT_TRUE(pixel_is(54, 67, 0)) << "half as high";
    EXPECT_TRUE(pixel_is(66 + 4, 54, red)) << "second copy";
    EXPECT_TRUE(pixel_is(82 + 12, 62, white)) << "third copy";
    EXPECT_TRUE(pixel_is(100, 54, 0)) << "three copies counted before the scale";
    shell->end_frame();
}

TEST_F(pictures, screen_tint_and_alpha)
{
    fake_sprite_descriptions["tint.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    // The left half is red at alpha 0x80 and the right half white at alpha 0. The white would be
    // plain to see if texels of alpha 0 were drawn as solid.
    std::vector<uint32_t> alphas(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            alphas[y * 16 + x] = x < 8 ? 0x80FF0000u : 0x00FFFFFFu;
    fake_sprite_descriptions["alpha.spr"] = sprite_of(16, 16, {frame_of(16, 16, alphas)});
    start();
    begin();
    picture_primitive tinted = picture("tint.spr", 10, 10);
    tinted.flags = picture_has_colour;
    // The tint multiplies the texel channel by channel: white becomes green, green stays green,
    // and red has nothing in common with green and turns black.
    tinted.colour = 0xFF00FF00;
    draw(tinted);
    picture_primitive untinted = picture("tint.spr", 40, 10);
    untinted.colour = 0xFF00FF00;
    draw(untinted);
    // The blue must be queued before the translucent pictures, which blend with whatever is in the
    // target when they are drawn.
    box(70, 0, 160, 40, 0x0000FF);
    picture_primitive half = picture("tint.spr", 80, 10);
    half.flags = picture_has_colour;
    // A white tint leaves the colours alone, so only its alpha acts. Red at 0x80 of 0xFF over blue
    // leaves 0x80 of red and 0x7F of blue.
    half.colour = 0x80FFFFFF;
    draw(half);
    draw(picture("alpha.spr", 120, 10));
    read_back();
    EXPECT_TRUE(pixel_is(22, 22, green)) << "white times the tint";
    EXPECT_TRUE(pixel_is(14, 14, 0)) << "red times green";
    EXPECT_TRUE(pixel_is(22, 14, green));
    EXPECT_TRUE(pixel_is(52, 22, white)) << "the colour needs its flag";
    EXPECT_TRUE(pixel_is(84, 14, 0xFF80007F, 4)) << "red at half alpha over blue";
    EXPECT_TRUE(pixel_is(124, 14, 0xFF80007F, 4)) << "texel alpha 0x80 over blue";
    EXPECT_TRUE(pixel_is(132, 14, blue)) << "texel alpha 0 leaves the target";
    const std::vector<seen_draw> seen = draws();
    ASSERT_FALSE(seen.empty());
    // The last draw is the alpha.spr picture, whose states stand for the screen-picture set.
    const seen_draw& last = seen.back();
    EXPECT_EQ(last.render_states.at(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(last.render_states.at(D3DRS_ALPHAREF), 0u);
    // Together with a reference of 0, this lets through texels whose alpha is above 0 and discards
    // the fully transparent ones.
    EXPECT_EQ(last.render_states.at(D3DRS_ALPHAFUNC), uint32_t(D3DCMP_GREATER));
    EXPECT_EQ(last.render_states.at(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(last.sampler_states.at(D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(last.sampler_states.at(D3DSAMP_MINFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(last.sampler_states.at(D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_WRAP))
        << "wrap unless conditional non-power-of-two textures are in use";
    shell->end_frame();
}

TEST_F(pictures, textures_clamp_only_where_they_may_be_any_size)
{
    fake_sprite_descriptions["quad.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    struct address_case {
        bool conditional_card;
        const char* config;
        uint32_t want;
    };
    // Clamping needs both the card's limitation and the setting; with either one missing the
    // textures wrap. Each row takes away one of the two conditions or neither.
    const address_case cases[] = {
        {true, "enable_conditional_non_pow2=1\n", D3DTADDRESS_CLAMP},
        {true, "enable_conditional_non_pow2=0\n", D3DTADDRESS_WRAP},
        {false, "enable_conditional_non_pow2=1\n", D3DTADDRESS_WRAP},
    };
    for (const address_case& c : cases) {
        // Captures the row by reference, which holds because the device is made inside this
        // round's start(), while the table is alive. It must be assigned before that call.
        script = [&c](direct3d_script& s) {
            if (c.conditional_card)
                profile_conditional_nonpow2(s);
        };
        start(std::string("enable_background_loader=0\n") + c.config);
        begin();
        look_from_above(160, 120);
        // Four draws follow, by the screen picture, world picture, wipe and oriented picture
        // paths, so the address mode is checked in the states of each. The count of 4 below
        // depends on their not sharing a draw.
        draw(picture("quad.spr", 10, 10));
        draw(picture("quad.spr", -10, -10, 10, 10), primitive_kind_picture, false);
        const wipe_primitive wipe = {100, 10, 0, 120, 30, 0, red, 0.0f};
        shell->draw_primitives(1, &wipe, primitive_kind_wipe, true);
        draw(std::vector<oriented_picture_primitive>{oriented("quad.spr", 100, 100, 100, 0, 50, 20)},
             primitive_kind_oriented_picture);
        flush_render_queue();
        const std::vector<seen_draw> seen = draws();
        ASSERT_EQ(seen.size(), 4u) << c.config;
        for (const seen_draw& draw : seen) {
            EXPECT_EQ(draw.sampler_states.at(D3DSAMP_ADDRESSU), c.want) << c.config;
            EXPECT_EQ(draw.sampler_states.at(D3DSAMP_ADDRESSV), c.want) << c.config;
        }
        shell->end_frame();
        // The next round initializes the shell again with another configuration, so this one has
        // to be closed first.
        the_shell.shutdown();
    }
}

TEST_F(pictures, one_draw_per_texture_run_in_submission_order)
{
    fake_sprite_descriptions["ab.spr"] =
        sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, red)), frame_of(8, 8, solid_pixels(8, 8, green))});
    start();
    begin();
    // The frames are 0, 0, 1, 0 at steps of 4 pixels, so neighbours of 8 pixels overlap by half.
    // Frame 0 returns at the end to show that runs are not merged by sorting on texture, which
    // would change what lies on top.
    std::vector<picture_primitive> records = {picture("ab.spr", 0, 0, 0, 0, 0), picture("ab.spr", 4, 0, 0, 0, 0),
                                              picture("ab.spr", 8, 0, 0, 0, 1), picture("ab.spr", 12, 0, 0, 0, 0)};
    draw(records, primitive_kind_picture);
    read_back();
    const std::vector<seen_draw> seen = draws();
    // Looked up after the drawing, when the sprite exists and its frames have their textures.
    const uintptr_t a = reinterpret_cast<uintptr_t>(texture_of("ab.spr", 0));
    const uintptr_t b = reinterpret_cast<uintptr_t>(texture_of("ab.spr", 1));
    ASSERT_EQ(seen.size(), 3u) << "A A, B, A";
    // Columns are lowest vertex, vertex count, start index, triangle count, and whether the
    // texture is B. A quad takes 4 vertices, 6 indices and 2 triangles, so the third picture
    // starts at vertex 8 and index 12, and the fourth at vertex 12 and index 18.
    const uint32_t want[3][5] = {{0, 8, 0, 4, 0}, {8, 4, 12, 2, 1}, {12, 4, 18, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(seen[i].indexed);
        EXPECT_EQ(seen[i].primitive_type, uint32_t(D3DPT_TRIANGLELIST));
        EXPECT_EQ(seen[i].min_index, want[i][0]) << "draw " << i;
        EXPECT_EQ(seen[i].vertex_count, want[i][1]) << "draw " << i;
        EXPECT_EQ(seen[i].start_index, want[i][2]) << "draw " << i;
        EXPECT_EQ(seen[i].primitive_count, want[i][3]) << "draw " << i;
        EXPECT_EQ(seen[i].texture, want[i][4] ? b : a) << "draw " << i;
        // An equal base vertex shows that the three runs share one stretch of the vertex buffer
        // and that a change of texture does not by itself start a new one.
        EXPECT_EQ(seen[i].base_vertex, seen[0].base_vertex) << "one lock";
    }
    // Later pictures lie over earlier ones.
    EXPECT_TRUE(pixel_is(2, 2, red));
    EXPECT_TRUE(pixel_is(10, 2, green)) << "B over the second A";
    EXPECT_TRUE(pixel_is(14, 2, red)) << "the last A over B";
    EXPECT_TRUE(pixel_is(18, 2, red));
    EXPECT_TRUE(pixel_is(21, 2, 0));
    shell->end_frame();
}

// 2 x 2 pictures on a grid of 80 x 60 cells; the first `grid` from A, the
// rest over the first cells again from B.
std::vector<picture_primitive> cells(int count, int grid)
{
    std::vector<picture_primitive> out;
    for (int i = 0; i < count; ++i) {
        // Wraps round after the last cell, so with 5000 pictures on 4800 cells, picture 4800 lands
        // on cell 0 again, this time from frame 1.
        const int cell = i % grid;
        out.push_back(picture("cells.spr", float(2 * (cell % 80)), float(2 * (cell / 80)), 0, 0, i < grid ? 0 : 1));
    }
    return out;
}

TEST_F(pictures, five_thousand_pictures_all_draw_in_order)
{
    fake_sprite_descriptions["cells.spr"] =
        sprite_of(2, 2, {frame_of(2, 2, solid_pixels(2, 2, red)), frame_of(2, 2, solid_pixels(2, 2, green))});
    start();
    begin();
    // 4800 cells of 2 x 2 are 80 across and 60 down, which covers the target completely. The
    // remaining 200 must show green over red; if order were lost, some of the first 200 cells
    // would be red.
    draw(cells(5000, 4800), primitive_kind_picture);
    read_back();
    int wrong = 0;
    // Stops after five bad cells, so that one lost batch does not bury the log under thousands of
    // messages.
    for (int cell = 0; cell < 4800 && wrong < 5; ++cell) {
        const int x = 2 * (cell % 80) + 1, y = 2 * (cell / 80) + 1;
        if (!pixel_is(x, y, cell < 200 ? green : red)) {
            ++wrong;
            ADD_FAILURE() << "cell " << cell << ": " << pixel_is(x, y, cell < 200 ? green : red).message();
        }
    }
    // 1142 quads fill one lock of the default buffer; runs split only there.
    const std::vector<seen_draw> seen = draws();
    const uintptr_t a = reinterpret_cast<uintptr_t>(texture_of("cells.spr", 0));
    const uintptr_t b = reinterpret_cast<uintptr_t>(texture_of("cells.spr", 1));
    // Four full locks hold 4568 pictures from A, leaving 4800 - 4568 = 232 for the fifth. The 200
    // from B fit into that same lock and become a separate draw only because the texture changes.
    const uint32_t want_quads[] = {1142, 1142, 1142, 1142, 232, 200};
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].primitive_count, 2 * want_quads[i]) << "draw " << i;
        EXPECT_EQ(seen[i].texture, i < 5 ? a : b) << "draw " << i;
    }
    EXPECT_EQ(seen[5].start_index, 6u * 232) << "B follows A within the last batch";
    shell->end_frame();
}

TEST_F(pictures, batches_split_at_the_vertex_buffer_and_the_index_buffer)
{
    fake_sprite_descriptions["cells.spr"] =
        sprite_of(2, 2, {frame_of(2, 2, solid_pixels(2, 2, red)), frame_of(2, 2, solid_pixels(2, 2, green))});
    // 1280 bytes of vertices: 11 screen pictures or 13 world pictures a lock.
    start("enable_background_loader=0\nmax_batched_quad_count=10\n");
    begin();
    std::vector<picture_primitive> records;
    // Gives 5 from A, 10 from B and 10 from A, so the texture changes and the limit of 11 fall at
    // different places: the first lock ends inside the B run and the second inside the last A run.
    for (int i = 0; i < 25; ++i)
        records.push_back(picture("cells.spr", float(4 * i), 0, 0, 0, i >= 5 && i < 15 ? 1 : 0));
    draw(records, primitive_kind_picture);
    read_back();
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(pixel_is(4 * i + 1, 1, i >= 5 && i < 15 ? green : red)) << "picture " << i;
    std::vector<seen_draw> seen = draws();
    // Locks of 11, 11 and 3 pictures cut the runs of 5, 10 and 10 into 5 and 6, then 4 and 7, then
    // 3.
    const uint32_t want_quads[] = {5, 6, 4, 7, 3};
    ASSERT_EQ(seen.size(), 5u) << "A5 B6 | B4 A7 | A3";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i].primitive_count, 2 * want_quads[i]) << "draw " << i;
    EXPECT_EQ(seen[1].start_index, 6u * 5);
    EXPECT_EQ(seen[2].start_index, 0u) << "a new batch starts the index buffer again";

    // World pictures, the same way.
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 100), look_at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &look_at, &up);
    D3DXMatrixOrthoLH(&projection, 160, 120, 1, 1000);
    current_gpu->set_view_matrix(&view);
    current_gpu->set_projection_matrix(&projection);
    // Moves the mark so that the five screen draws of this same frame are left out of the next
    // count.
    mark = d3d().device_calls.size();
    // Thirty copies with the same texture, so nothing but the size of a lock can split them: 13,
    // 13 and 4 quads, or 26, 26 and 8 triangles.
    std::vector<picture_primitive> world(30, picture("cells.spr", -10, -10, 10, 10));
    draw(world, primitive_kind_picture, false);
    flush_render_queue();
    seen = draws();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].primitive_count, 26u);
    EXPECT_EQ(seen[1].primitive_count, 26u);
    EXPECT_EQ(seen[2].primitive_count, 8u);
    shell->end_frame();
}

TEST_F(pictures, a_batch_is_bounded_by_the_quad_index_buffer)
{
    fake_sprite_descriptions["cells.spr"] = sprite_of(2, 2, {frame_of(2, 2, solid_pixels(2, 2, red))});
    // Vertices for 22857 quads, indices for 16384.
    start("enable_background_loader=0\nmax_batched_quad_count=20000\n");
    begin();
    // Just 16 more than the index buffer can serve, while the vertex buffer would have room for
    // all of them. A limit taken from the vertices alone would ask for indices past the end of the
    // buffer.
    std::vector<picture_primitive> records(16400, picture("cells.spr", 10, 10));
    // The others lie on top of one another at (10, 10). Moving the last one away makes the second,
    // small batch visible by itself.
    records.back().x0 = 100;
    draw(records, primitive_kind_picture);
    read_back();
    EXPECT_TRUE(pixel_is(101, 11, red)) << "the last picture";
    const std::vector<seen_draw> seen = draws();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].primitive_count, 2u * 16384);
    EXPECT_EQ(seen[1].primitive_count, 2u * 16);
    shell->end_frame();
}

TEST_F(pictures, resolving_names_to_handles)
{
    fake_sprite_descriptions["one.png"] = sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, red))});
    fake_sprite_descriptions["two.png"] = sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, green))});
    fake_sprite_descriptions["two.spr"] = sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, blue))});
    const std::string long_name(128, 'n');
    // Registered under the full 128 characters so that a look-up which did run past the name field
    // could succeed, and would show up as a white picture and a recorded creation.
    fake_sprite_descriptions[long_name] = sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, white))});
    start();

    begin();
    // With render-target and lockable sprites refused (type 0), an image
    // file still resolves to a picture sprite and draws.
    picture_primitive image = picture("one.png", 0, 0, 0, 0, 0, 0);
    draw(image);
    EXPECT_NE(image.handle, 0u);
    // The resolved handle is stored twice in the record, and both places must agree after a
    // look-up.
    EXPECT_EQ(image.handle_copy, image.handle);
    EXPECT_EQ(get_media_type(image.handle), picture_sprite_media_type);
    const media_handle first = image.handle;
    // A new name with the handle kept draws the first image: no look-up.
    std::strcpy(image.name, "two.png");
    image.x0 = 20;
    draw(image);
    EXPECT_EQ(image.handle, first);
    EXPECT_EQ(fake_sprite_creations.count("two.png"), 0u);
    // Zeroed, it is looked up again.
    image.handle = 0;
    image.x0 = 40;
    draw(image);
    EXPECT_NE(image.handle, first);
    // A sprite file whose handle names a picture sprite is resolved anew.
    image.image_type = picture_image_sprite_file;
    std::strcpy(image.name, "two.spr");
    image.x0 = 60;
    draw(image);
    EXPECT_EQ(get_media_type(image.handle), sprite_media_type);
    EXPECT_EQ(image.handle_copy, image.handle);
    // A name with no terminator in its field is dropped, not read on into
    // the handle (whose zero bytes would end it).
    picture_primitive unterminated = picture("", 80, 0);
    // Fills the field to its last byte, leaving no terminator; the helper cannot build such a
    // record because it always keeps the final byte at 0. long_name must be at least as long as
    // the field.
    std::memcpy(unterminated.name, long_name.data(), sizeof(unterminated.name));
    draw(unterminated);
    EXPECT_EQ(unterminated.handle, 0u);
    EXPECT_EQ(unterminated.handle_copy, 0u);
    read_back();
    EXPECT_TRUE(pixel_is(4, 4, red));
    EXPECT_TRUE(pixel_is(24, 4, red)) << "still the first image";
    EXPECT_TRUE(pixel_is(44, 4, green));
    EXPECT_TRUE(pixel_is(64, 4, blue));
    EXPECT_TRUE(pixel_is(84, 4, 0)) << "the unterminated name";
    EXPECT_TRUE(fake_sprite_creations.count(long_name) == 0);
    shell->end_frame();
}

TEST_F(pictures, frame_indices_against_the_frame_count)
{
    fake_sprite_description many = sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, red))});
    // Claims more frames than a signed 16-bit number can count. Narrowed to 16 bits, 40000 would
    // become -25536, and even frame 0 would be taken as out of range.
    many.frame_count = 40000;
    fake_sprite_descriptions["many.spr"] = many;
    fake_sprite_descriptions["two.spr"] =
        sprite_of(8, 8, {frame_of(8, 8, solid_pixels(8, 8, green)), frame_of(8, 8, solid_pixels(8, 8, blue))});
    fake_frame_description bare = frame_of(8, 8, {});
    bare.no_texture = true;
    fake_sprite_descriptions["bare.spr"] = sprite_of(8, 8, {bare});
    start();
    begin();
    draw(picture("many.spr", 0, 0, 0, 0, 0));
    // The largest index the record's 16-bit frame field can hold.
    draw(picture("many.spr", 10, 0, 0, 0, 32767));
    draw(picture("two.spr", 20, 0, 0, 0, 1));
    // Valid indices run from 0 to one below the count, so 2 is the first invalid one for a sprite
    // of two frames.
    draw(picture("two.spr", 30, 0, 0, 0, 2));
    draw(picture("two.spr", 40, 0, 0, 0, -1));
    draw(picture("bare.spr", 50, 0));
    // No description is registered under this name, so the sprite fails to load; the picture is
    // dropped and the others in the frame still draw.
    draw(picture("missing.spr", 60, 0));
    read_back();
    EXPECT_TRUE(pixel_is(4, 4, red)) << "frame 0 of 40000";
    EXPECT_TRUE(pixel_is(14, 4, red)) << "frame 32767 of 40000: compared as integers";
    EXPECT_TRUE(pixel_is(24, 4, blue)) << "the last frame";
    EXPECT_TRUE(pixel_is(34, 4, 0)) << "frame equal to the count";
    EXPECT_TRUE(pixel_is(44, 4, 0)) << "frame -1";
    EXPECT_TRUE(pixel_is(54, 4, 0)) << "a frame without a texture";
    EXPECT_TRUE(pixel_is(64, 4, 0)) << "a sprite that failed to load";
    shell->end_frame();
}

TEST_F(pictures, world_pictures_flat_standing_anchored_and_cornered)
{
    fake_sprite_descriptions["quad.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    // The anchor (32, 64) is the middle of the bottom edge, as for a figure standing on a point.
    fake_sprite_descriptions["figure.spr"] = sprite_of(64, 64, {frame_of(64, 64, quadrant_pixels(64, 64))}, 32, 64);
    start();

    begin();
    look_from_above(160, 120);
    picture_primitive flat = picture("quad.spr", -40, -30, 40, 30);
    // Both corners are lifted to the same height, so the picture lies level; the checks pass the
    // same 5 to look at points on its surface.
    flat.z0 = flat.z1 = 5;
    draw(flat, primitive_kind_picture, false);
    read_back();
    // The first corner takes the top-left texel.
    EXPECT_TRUE(scene_near(-20, -15, 5, red));
    EXPECT_TRUE(scene_near(20, -15, 5, green));
    EXPECT_TRUE(scene_near(-20, 15, 5, blue));
    EXPECT_TRUE(scene_near(20, 15, 5, white));
    EXPECT_TRUE(scene_near(-45, 0, 5, 0));
    EXPECT_TRUE(scene_near(0, 35, 5, 0));
    const std::vector<seen_draw> seen = draws();
    ASSERT_EQ(seen.size(), 1u);
    // World pictures are filtered linearly, unlike screen pictures, which are point sampled.
    // Checks therefore keep to quadrant centres, away from the blended seams.
    EXPECT_EQ(seen[0].sampler_states.at(D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(seen[0].render_states.at(D3DRS_ZENABLE), 0u) << "no depth";
    EXPECT_EQ(seen[0].render_states.at(D3DRS_ALPHABLENDENABLE), 1u);
    shell->end_frame();

    begin();
    look_from_the_front();
    // Standing on y = 0 from height 30 at the top down to -30.
    picture_primitive standing = picture("quad.spr", -70, 0, -10, 0);
    standing.z0 = 30;
    standing.z1 = -30;
    draw(standing, primitive_kind_picture, false);
    // Anchored at (40, 0, -40): 67.2 wide and 71.68 high above its anchor.
    picture_primitive anchored = picture("figure.spr", 40, 0);
    anchored.z0 = -40;
    anchored.placement = picture_anchored;
    draw(anchored, primitive_kind_picture, false);
    read_back();
    EXPECT_TRUE(scene_near(-55, 0, 15, red));
    EXPECT_TRUE(scene_near(-25, 0, 15, green));
    EXPECT_TRUE(scene_near(-55, 0, -15, blue));
    EXPECT_TRUE(scene_near(-25, 0, -15, white));
    EXPECT_TRUE(scene_near(-40, 0, 35, 0)) << "above the standing picture";
    EXPECT_TRUE(scene_near(40 - 25, 0, 20, red));
    EXPECT_TRUE(scene_near(40 + 25, 0, 20, green));
    EXPECT_TRUE(scene_near(40 - 25, 0, -30, blue));
    EXPECT_TRUE(scene_near(40 + 25, 0, -30, white));
    EXPECT_TRUE(scene_near(40 + 31, 0, 10, green)) << "inside the right edge at 73.6";
    EXPECT_TRUE(scene_near(40 + 36, 0, 10, 0)) << "outside the right edge";
    EXPECT_TRUE(scene_near(50, 0, 29, green)) << "below the top at 31.68";
    EXPECT_TRUE(scene_near(40, 0, 34, 0)) << "above the top";
    EXPECT_TRUE(scene_near(40, 0, -43, 0)) << "below the anchor";
    shell->end_frame();

    begin();
    look_from_above(160, 120);
    // Kind 5: its own top-right and bottom-left corners, out of plane.
    auto cornered = picture_record<cornered_picture_primitive>("quad.spr", -40, -30, 40, 30);
    cornered.source = {0, 0, 16, 16};
    cornered.head.z0 = 0;
    cornered.head.z1 = -20;
    // The left edge now slants from (-40, -30) to (-70, 30). At y = 25 it is at x = -67.5, so -55
    // lies inside; at y = -25 it is at -42.5, so -45 lies outside.
    const float top_right[3] = {40, -30, 10}, bottom_left[3] = {-70, 30, 20};
    std::memcpy(cornered.corner_top_right, top_right, sizeof(top_right));
    std::memcpy(cornered.corner_bottom_left, bottom_left, sizeof(bottom_left));
    draw(std::vector<cornered_picture_primitive>{cornered}, primitive_kind_cornered_picture, false);
    read_back();
    EXPECT_TRUE(scene_near(-32, -25, 0, red));
    EXPECT_TRUE(scene_near(32, -25, 0, green));
    EXPECT_TRUE(scene_near(-55, 25, 0, blue)) << "past the record's own rectangle, by the bottom-left corner";
    EXPECT_TRUE(scene_near(32, 25, 0, white));
    EXPECT_TRUE(scene_near(-45, -25, 0, 0)) << "outside the left edge near the top";
    shell->end_frame();
}

TEST_F(pictures, world_partial_frames_and_half_texel_inset)
{
    // The top-right quarter of a 64 x 64 canvas.
    fake_sprite_descriptions["corner.spr"] = sprite_of(64, 64, {frame_of(32, 32, solid_pixels(32, 32, red), 32, 0)});
    // Red on the left, green on the right: at the left edge, filtering
    // without the inset would wrap round to the green column.
    std::vector<uint32_t> halves(8 * 8);
    // The remainder is the column, so columns 0 to 3 are red and 4 to 7 green in each row.
    for (int i = 0; i < 64; ++i)
        halves[i] = i % 8 < 4 ? red : green;
    fake_sprite_descriptions["halves.spr"] = sprite_of(8, 8, {frame_of(8, 8, halves)});
    start();
    begin();
    look_from_above(160, 120);
    // The rectangle stands for the whole canvas, 80 x 60 units. The frame fills just its own
    // quarter, from x = 0 to 40 and y = -30 to 0, and the other three stay empty.
    draw(picture("corner.spr", -40, -30, 40, 30), primitive_kind_picture, false);
    picture_primitive raw = picture("corner.spr", -40, -58, 40, -38);
    raw.placement = picture_raw_position;
    draw(raw, primitive_kind_picture, false);
    draw(picture("halves.spr", -40, 35, 40, 55), primitive_kind_picture, false);
    read_back();
    EXPECT_TRUE(scene_near(20, -15, 0, red)) << "the frame's own part of the rectangle";
    EXPECT_TRUE(scene_near(-20, -15, 0, 0));
    EXPECT_TRUE(scene_near(20, 15, 0, 0));
    EXPECT_TRUE(scene_near(-20, 15, 0, 0));
    EXPECT_TRUE(scene_near(-30, -48, 0, red)) << "raw: over the whole rectangle";
    // The 8 texels stretch over 80 units. Without the inset, this point half a unit inside the
    // edge would lie 0.05 texels in, and wrapped filtering would mix in about 45 percent of green.
    // The narrow tolerance of 2 catches even a small share.
    EXPECT_TRUE(scene_near(-39.5f, 45, 0, red, 2)) << "the first texel's centre at the edge";
    EXPECT_TRUE(scene_near(39.5f, 45, 0, green, 2)) << "the last texel's centre at the edge";
    shell->end_frame();
}

TEST_F(pictures, world_cut_out_pictures_from_render_targets)
{
    std::vector<uint32_t> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[y * 16 + x] = x < 8 ? 0x40FF0000u : 0xC0FF0000u;
    fake_sprite_descriptions["target"] = sprite_of(16, 16, {frame_of(16, 16, texels)});
    fake_sprite_descriptions["glass.png"] = sprite_of(16, 16, {frame_of(16, 16, texels)});
    start();
    // A stand-in for a made render-target sprite of that name.
    render_target_sprite_media_type = register_fake_sprite_type();
    // Creates the sprite under the name first, so that the image file look-up for "target" finds
    // it there. No such sprite exists for "glass.png", which therefore takes the ordinary blended
    // path.
    find_or_create_media(render_target_sprite_media_type, "target", 0);
    begin();
    look_from_above(160, 120);
    box(0, 0, 160, 120, blue);
    draw(picture("target", -60, -20, -20, 20, 0, 0), primitive_kind_picture, false);
    draw(picture("glass.png", 20, -20, 60, 20, 0, 0), primitive_kind_picture, false);
    read_back();
    // Captured before the type goes back to 0 and before any assertion can return from the test,
    // so the global is restored whatever the checks find.
    const std::vector<seen_draw> seen = draws();
    render_target_sprite_media_type = 0;
    // Texel alpha below 0x80 dropped, above it drawn whole.
    EXPECT_TRUE(scene_near(-50, 0, 0, blue));
    EXPECT_TRUE(scene_near(-30, 0, 0, red));
    // Blended as ever.
    EXPECT_TRUE(scene_near(30, 0, 0, 0xFF4000BF, 8));
    EXPECT_TRUE(scene_near(50, 0, 0, 0xFFC0003F, 8));
    ASSERT_EQ(seen.size(), 3u) << "the box, the cut-out run, the blended run";
    EXPECT_EQ(seen[1].render_states.at(D3DRS_ALPHAREF), 0x80u);
    EXPECT_EQ(seen[1].render_states.at(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(seen[2].render_states.at(D3DRS_ALPHAREF), 0u) << "put back for the next run";
    EXPECT_EQ(seen[2].render_states.at(D3DRS_ALPHABLENDENABLE), 1u);
    shell->end_frame();
}

TEST_F(pictures, world_pictures_wait_for_nothing_and_draw_once_loaded)
{
    fake_sprite_descriptions["later.spr"] = sprite_of(16, 16, {frame_of(16, 16, solid_pixels(16, 16, red))});
    fake_frame_description slow = frame_of(16, 16, solid_pixels(16, 16, green));
    // The first request for this frame finds it not ready, and the following one gets it.
    slow.pending_requests = 1;
    fake_sprite_descriptions["slow.spr"] = sprite_of(16, 16, {slow});
    fake_sprite_descriptions["screen.spr"] = sprite_of(16, 16, {frame_of(16, 16, solid_pixels(16, 16, blue))});
    start("enable_background_loader=1\npreload_gpu_resources_on_batching=1\n");
    // The same record is drawn again in every frame below, so it keeps the handle it was given at
    // the first draw.
    picture_primitive world = picture("later.spr", -40, -30, 0, 0);
    begin();
    look_from_above(160, 120);
    draw(world, primitive_kind_picture, false);
    // A screen picture waits: drawn in the frame of its first request.
    draw(picture("screen.spr", 140, 100));
    read_back();
    EXPECT_TRUE(scene_near(-20, -15, 0, 0)) << "not drawn in the frame of its first request";
    EXPECT_TRUE(pixel_is(148, 108, blue)) << "the screen picture waited for its sprite";
    shell->end_frame();
    bool drawn = false;
    // Polls for at least two seconds in all before giving up, since the loader finishes at no
    // fixed time. Each try is a complete frame, as a dropped picture is not kept for later and has
    // to be submitted again.
    for (int frame = 0; frame < 400 && !drawn; ++frame) {
        Sleep(5);
        begin();
        look_from_above(160, 120);
        draw(world, primitive_kind_picture, false);
        read_back();
        drawn = scene_near(-20, -15, 0, red);
        shell->end_frame();
    }
    EXPECT_TRUE(drawn) << "drawn once the loader has finished";
    // Many frames asked for the sprite while it was loading, yet it was loaded once.
    EXPECT_EQ(fake_sprite_loads["later.spr"], 1);

    // A frame still on its way: dropped once, drawn by the next frame; on
    // screen the frame is waited for.
    picture_primitive slow_world = picture("slow.spr", 0, 0, 40, 30);
    // Waits for the sprite itself without asking for its frame, because a frame request here would
    // use up the single pending one and the picture would then draw at once.
    for (int attempt = 0; attempt < 400 && fake_sprite_loads["slow.spr"] == 0; ++attempt) {
        void* out = nullptr;
        acquire_media(find_or_create_media(sprite_media_type, "slow.spr", 0), false, &out);
        Sleep(5);
    }
    ASSERT_EQ(fake_sprite_loads["slow.spr"], 1);
    begin();
    look_from_above(160, 120);
    draw(slow_world, primitive_kind_picture, false);
    read_back();
    EXPECT_TRUE(scene_near(20, 15, 0, 0)) << "its frame was not there yet";
    shell->end_frame();
    begin();
    look_from_above(160, 120);
    draw(slow_world, primitive_kind_picture, false);
    read_back();
    EXPECT_TRUE(scene_near(20, 15, 0, green)) << "the next frame draws it";
    shell->end_frame();
}

TEST_F(pictures, oriented_pictures_face_their_targets)
{
    fake_sprite_descriptions["arrow.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    start();
    begin();
    std::vector<oriented_picture_primitive> items = {
        oriented("arrow.spr", 100, 100, 100, 0, 50, 20),    // upright: (90, 40) to (110, 60)
        oriented("arrow.spr", 100, 100, 200, 100, 50, 20),  // turned right: (140, 90) to (160, 110)
        oriented("arrow.spr", 30, 30, 30, 30, 10, 20),      // no direction: nothing to see
    };
    // Drawn with the screen flag off, yet checked in plain target pixels: positions are in pixels
    // here too, as in the tests that pass the flag as true.
    draw(items, primitive_kind_oriented_picture, false);
    read_back();
    EXPECT_TRUE(pixel_is(95, 45, red));
    EXPECT_TRUE(pixel_is(105, 45, green));
    EXPECT_TRUE(pixel_is(95, 55, blue));
    EXPECT_TRUE(pixel_is(105, 55, white));
    EXPECT_TRUE(pixel_is(88, 50, 0));
    EXPECT_TRUE(pixel_is(112, 50, 0));
    EXPECT_TRUE(pixel_is(100, 38, 0));
    EXPECT_TRUE(pixel_is(100, 62, 0));
    // The top edge runs down the right side.
    EXPECT_TRUE(pixel_is(155, 95, red));
    EXPECT_TRUE(pixel_is(155, 105, green));
    EXPECT_TRUE(pixel_is(145, 105, white));
    EXPECT_TRUE(pixel_is(145, 95, blue));
    EXPECT_TRUE(pixel_is(150, 87, 0));
    EXPECT_TRUE(pixel_is(137, 100, 0));
    // Covers 10 units to each side of the origin (30, 30), the distance given for that item, so a
    // square placed in any of the four main directions would be touched.
    for (int y = 20; y < 40; y += 2)
        for (int x = 20; x < 40; x += 2)
            ASSERT_TRUE(pixel_is(x, y, 0)) << "the square without a direction";
    const std::vector<seen_draw> seen = draws();
    // The item without a direction still costs a draw; it is its shape that leaves nothing
    // visible.
    ASSERT_EQ(seen.size(), 3u) << "one draw each";
    for (const seen_draw& draw : seen) {
        // Each square is a strip of four vertices and two triangles, without the shared quad
        // indices, so oriented pictures are not merged even when they use the same texture.
        EXPECT_FALSE(draw.indexed);
        EXPECT_EQ(draw.primitive_type, uint32_t(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(draw.primitive_count, 2u);
        EXPECT_EQ(draw.sampler_states.at(D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_POINT)) << "the screen-picture set";
        EXPECT_EQ(draw.render_states.at(D3DRS_ALPHATESTENABLE), 1u);
    }
    shell->end_frame();
}

TEST_F(pictures, oriented_pictures_wait_for_nothing)
{
    fake_sprite_descriptions["arrow.spr"] = sprite_of(16, 16, {frame_of(16, 16, solid_pixels(16, 16, red))});
    start("enable_background_loader=1\n");
    const oriented_picture_primitive item = oriented("arrow.spr", 100, 100, 100, 0, 50, 20);
    begin();
    // The screen flag is true, and the picture is still dropped rather than waited for, in
    // contrast to an ordinary screen picture.
    draw(std::vector<oriented_picture_primitive>{item}, primitive_kind_oriented_picture, true);
    read_back();
    EXPECT_TRUE(pixel_is(100, 50, 0)) << "dropped while loading";
    shell->end_frame();
    bool drawn = false;
    for (int frame = 0; frame < 400 && !drawn; ++frame) {
        Sleep(5);
        begin();
        // A fresh copy of the record each frame, so the handle is found by name every time rather
        // than kept from an earlier draw.
        draw(std::vector<oriented_picture_primitive>{item}, primitive_kind_oriented_picture, true);
        read_back();
        drawn = pixel_is(100, 50, red);
        shell->end_frame();
    }
    EXPECT_TRUE(drawn);
}

TEST_F(pictures, oriented_pictures_build_their_states_when_screen_pictures_are_refused)
{
    fake_sprite_descriptions["arrow.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    // The first index buffer fails: the screen picture technique is refused,
    // and its state set never registered.
    script = [](direct3d_script& s) { s.device.results[device_method::create_index_buffer] = {E_OUTOFMEMORY}; };
    start();
    // An id of 0 marks a technique that was refused. Both ids are asserted so that the rest of the
    // test cannot pass with the wrong technique missing.
    ASSERT_EQ(screen_picture_technique, 0u);
    ASSERT_NE(oriented_picture_technique, 0u);
    begin();
    // Submitting a picture of a refused kind has to be harmless: it adds no draw, and the oriented
    // picture after it is unaffected.
    draw(picture("arrow.spr", 10, 10));
    draw(std::vector<oriented_picture_primitive>{oriented("arrow.spr", 100, 100, 100, 0, 50, 20)},
         primitive_kind_oriented_picture);
    read_back();
    EXPECT_TRUE(pixel_is(14, 14, 0)) << "screen pictures dropped";
    EXPECT_TRUE(pixel_is(95, 45, red));
    EXPECT_TRUE(pixel_is(105, 55, white));
    const std::vector<seen_draw> seen = draws();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].render_states.at(D3DRS_ALPHATESTENABLE), 1u) << "under the screen-picture set";
    EXPECT_EQ(seen[0].render_states.at(D3DRS_ALPHABLENDENABLE), 1u);
    shell->end_frame();
}

TEST_F(pictures, wipes_by_fraction)
{
    start();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct wipe_case {
        float fraction;
        // Which of the five sample points are still covered. The fraction is the part already
        // wiped away, running clockwise from 12 o'clock.
        bool top_left, top_right, bottom_left, bottom_right;
        bool wedge;  // the thin wedge just left of 12 o'clock
    };
    // At 0.25 the top-right quarter is gone and at 0.5 the right half. At 0.9 the wipe has reached
    // 324 degrees: the top-left sample at 315 is gone, while the wedge sample at about 346
    // remains. A negative or NaN fraction counts as nothing wiped, and 1 leaves nothing to draw.
    const wipe_case cases[] = {
        {0.0f, true, true, true, true, true},      {0.25f, true, false, true, true, true},
        {0.5f, true, false, true, false, true},    {0.9f, false, false, false, false, true},
        {-0.5f, true, true, true, true, true},     {nan, true, true, true, true, true},
        {1.0f, false, false, false, false, false},
    };
    for (const wipe_case& c : cases) {
        begin();
        const wipe_primitive wipe = {0, 0, 0, 100, 100, 0, red, c.fraction};
        shell->draw_primitives(1, &wipe, primitive_kind_wipe, false);
        read_back();
        EXPECT_TRUE(pixel_is(25, 25, c.top_left ? red : 0)) << c.fraction;
        EXPECT_TRUE(pixel_is(75, 25, c.top_right ? red : 0)) << c.fraction;
        EXPECT_TRUE(pixel_is(25, 75, c.bottom_left ? red : 0)) << c.fraction;
        EXPECT_TRUE(pixel_is(75, 75, c.bottom_right ? red : 0)) << c.fraction;
        // From the centre (50, 50) this point is 10 to the left and 40 up, about 14 degrees before
        // 12 o'clock.
        EXPECT_TRUE(pixel_is(40, 10, c.wedge ? red : 0)) << c.fraction;
        EXPECT_TRUE(pixel_is(120, 50, 0)) << c.fraction;
        const std::vector<seen_draw> seen = draws();
        // False for NaN as well, so that case rightly takes the branch that expects one draw.
        if (c.fraction >= 1.0f) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].primitive_type, uint32_t(D3DPT_TRIANGLEFAN));
        }
        shell->end_frame();
    }

    // Alpha as given, several wipes one draw each.
    begin();
    box(0, 0, 160, 120, blue);
    // The first is whole at half alpha and blends with the blue box; the second has lost its right
    // half, so blue shows at x = 100 but not at x = 70.
    const wipe_primitive wipes[2] = {{0, 0, 0, 50, 50, 0, 0x80FF0000, 0.0f}, {60, 0, 0, 110, 50, 0, green, 0.5f}};
    shell->draw_primitives(2, wipes, primitive_kind_wipe, true);
    read_back();
    EXPECT_TRUE(pixel_is(25, 25, 0xFF80007F, 4));
    EXPECT_TRUE(pixel_is(70, 25, green));
    EXPECT_TRUE(pixel_is(100, 25, blue));
    // The box makes one draw and the wipes one each, although the two wipes were submitted
    // together.
    EXPECT_EQ(draws().size(), 3u);
    shell->end_frame();
}

TEST_F(pictures, a_second_start_up_draws_pictures_again)
{
    fake_sprite_descriptions["quad.spr"] = sprite_of(16, 16, {frame_of(16, 16, quadrant_pixels(16, 16))});
    start();
    // Closes the first run completely, with its device, before the second start() makes another.
    // The fixture's shell and window are used for both.
    the_shell.shutdown();
    // Empties the record of fake sprites created during the first run; the descriptions stay, so
    // the sprite can be made again.
    fake_sprite_creations.clear();
    start();
    begin();
    draw(picture("quad.spr", 20, 20));
    // Oriented pictures are included because they draw by another technique, which has to be set
    // up anew as well.
    draw(std::vector<oriented_picture_primitive>{oriented("quad.spr", 100, 100, 100, 0, 50, 20)},
         primitive_kind_oriented_picture);
    read_back();
    expect_quadrants_at(20, 20, 16, "after a second initialize");
    EXPECT_TRUE(pixel_is(95, 45, red)) << "oriented";
    shell->end_frame();
}

}  // namespace
