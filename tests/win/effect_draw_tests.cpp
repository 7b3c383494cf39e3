// Placed effects drawn by the object technique on Wine's real Direct3D 9
// behind the Direct3D double: effect and sprite files from the generators,
// instances made by the effect code and submitted to the technique, the
// clock scripted through the performance-counter seam, and the render
// target read back and compared, with a tolerance and away from edges,
// with the colours the effect-part states must give over a known
// background; the double's call log shows the flush order and the part
// blend states around each record.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "effect/effect.h"
#include "effect/effect_instance.h"
#include "include/shell.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/model.h"
#include "model/model_shell.h"
#include "platform/d3dx_math.h"
#include "render/effect_part_queues.h"
#include "render/effect_part_records.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/shell_object.h"
#include "tests/support/model_test_media.h"
#include "tests/win/bone_poses.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/mesh_strips.h"
#include "tests/win/picture_comparison.h"
#include "tests/win/render_target_reading.h"
#include "tests/win/scripted_counter.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tools/animation_fixtures.h"
#include "tools/effect_fixtures.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"
#include "tools/mesh_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

// The side of both the window and the render target. pixel_at puts the scene's origin at 64 and
// shows_rectangle stops sampling at 63, both as plain numbers, so a different size here needs
// those two changed with it.
constexpr int target_size = 128;
constexpr float pi = 3.14159265f;
constexpr uint32_t background = 0xFF304050u;
// The texel of every test sprite, and the part colour key 0xFF806040,
// halved by the file's colour rule.
constexpr uint8_t texel_r = 200, texel_g = 160, texel_b = 80;
constexpr uint32_t colour_key = 0xFF806040u;
// Halving takes 0x80, 0x60 and 0x40 to 0x40, 0x30 and 0x20 and leaves the alpha byte at 0xFF.
// Fixtures are written with colour_key, while expected pixels are worked out from this value;
// mixing the two up doubles the expected light.
constexpr uint32_t part_colour = 0xFF403020u;

// The counter value that stands for clock 0. begin adds its milliseconds to it, one tick a
// millisecond, so a frame at clock 1000 runs with the counter at 6000.
constexpr int64_t counter_start = 5000;

std::string describe(uint32_t c)
{
    const rgb v = rgb_of(c);
    return "(" + std::to_string(v.r) + ", " + std::to_string(v.g) + ", " + std::to_string(v.b) + ")";
}

// What the effect-part states make of a texel under a part colour over a
// colour behind: twice texel x colour, alpha texel alpha x part alpha,
// added by that alpha (blend mode non-zero) or blended over (blend mode 0).
uint32_t part_over(uint32_t behind, uint32_t texel, uint32_t colour, uint32_t blend_mode)
{
    // Texel alpha and part alpha multiply as fractions of 1. The opaque sprite under part_colour
    // gives 1, the half one 128 / 255, about 0.502.
    const double alpha = double(texel >> 24) / 255.0 * double(colour >> 24) / 255.0;
    uint32_t out = 0xFF000000u;
    // The shifts 0, 8 and 16 take blue, green and red in turn; the alpha byte of the result stays
    // at the 0xFF set above, whatever the inputs hold there.
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double((texel >> shift) & 0xFF) / 255.0, c = double((colour >> shift) & 0xFF) / 255.0;
        // Doubling can pass 1, so the source is clamped before the blend, as the sum is in the
        // additive case. Red of the test texel under part_colour is 2 x 200 x 64 / 255, about 100,
        // well under the limit.
        const double source = std::min(1.0, 2.0 * t * c);
        const double dest = double((behind >> shift) & 0xFF) / 255.0;
        // With the opaque test texel over the background, adding gives (148, 124, 100) and
        // blending over gives (100, 60, 20). At alpha 128 the same two cases give (98, 94, 90) and
        // (74, 62, 50), so the four outcomes are far enough apart for a tolerant comparison to
        // tell them from each other.
        const double v = blend_mode == 0 ? source * alpha + dest * (1 - alpha) : std::min(1.0, dest + source * alpha);
        out |= uint32_t(std::lround(v * 255.0)) << shift;
    }
    return out;
}

uint32_t texel_with_alpha(uint8_t alpha)
{
    // The channels go in as alpha, red, green, blue from the top byte down, the layout part_over
    // takes apart: alpha 128 gives 0x80C8A050.
    return uint32_t(alpha) << 24 | uint32_t(texel_r) << 16 | uint32_t(texel_g) << 8 | texel_b;
}

// 8 x 8 frames, frame k filled with palette entry k + 1, every pixel of
// the given alpha; entry 1 is the test texel.
sprite_fixture solid_sprite(uint8_t alpha, const std::vector<rgb>& frame_colours = {{texel_r, texel_g, texel_b}},
                            uint16_t interval = 100)
{
    sprite_fixture s;
    s.canvas[0] = s.canvas[1] = 8;
    s.frame_interval = interval;
    // All 256 entries start out black and the loop fills them from entry 1 on, so entry 0 stays
    // black and is used by no frame. The index is a single byte, which limits frame_colours to 255
    // entries.
    s.palette.assign(256 * 3, 0);
    for (size_t k = 0; k < frame_colours.size(); ++k) {
        s.palette[3 * (k + 1) + 0] = uint8_t(frame_colours[k].r);
        s.palette[3 * (k + 1) + 1] = uint8_t(frame_colours[k].g);
        s.palette[3 * (k + 1) + 2] = uint8_t(frame_colours[k].b);
        sprite_fixture_frame f;
        f.width = f.height = 8;
        f.indices.assign(64, uint8_t(k + 1));
        f.alpha.assign(64, alpha);
        s.frames.push_back(f);
    }
    return s;
}

// Width and height mean different things by type. For the quads and billboards here they are the
// full sides, for a ring (type 4) the top and bottom radii, and for a dome (type 3) the width is
// the radius. Mesh parts pass 1 and 1.
effect_fixture_part part_of(uint8_t type, const char* sprite, float width, float height, uint8_t blend_mode)
{
    effect_fixture_part p;
    p.type = type;
    p.texture_name = sprite;
    p.width = width;
    p.height = height;
    p.blend_mode = blend_mode;
    // A single key at time 0 holds the colour still for the whole effect, so part_colour serves as
    // the expected colour at whatever moment a test draws.
    p.colour = {{0, colour_key}};
    return p;
}

// Wraps the parts in an effect of the given length in milliseconds. Part order is kept, and tests
// rely on it when they fetch a part by its index.
effect_fixture effect_of(std::vector<effect_fixture_part> parts, uint32_t length = 1000)
{
    effect_fixture e;
    e.length = length;
    e.parts = std::move(parts);
    return e;
}

// ---- Fixture ----------------------------------------------------------------

class effect_draw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are global and would otherwise carry over from the test before. The seams below
        // have to be in place before start runs, because the module reaches Direct3D and the clock
        // through them while it initializes.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        win32.query_performance_counter = scripted_query_counter;
        win32.query_performance_frequency = scripted_query_frequency;
        scripted_counter.QuadPart = counter_start;
        // The lambda looks at script when a double is made, not now, so a test can assign script
        // after SetUp as long as it does so before start. It captures this fixture, which is why
        // TearDown clears it again.
        prepare_direct3d_double = [this](direct3d_double& made) {
            if (script)
                script(made.script);
        };
        // Three solid sprites that the tests share: the test texel at full alpha and at alpha 128,
        // and a second colour for the test that needs two different textures.
        add_sprite("opaque.spr", solid_sprite(255));
        add_sprite("half.spr", solid_sprite(128));
        add_sprite("other.spr", solid_sprite(255, {{90, 200, 40}}));
    }
    void TearDown() override
    {
        // Instances go back while the shell is still up, and the shell comes down before the hook
        // is cleared.
        release_instances();
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
    }

    // Brings the module up on a fresh config and may be called several times in a test. The
    // shutdown ends the run before it, the settings go back to their defaults so that no key of an
    // earlier row lingers, and the clock returns to 0. The file must be written before initialize;
    // config is appended inside the [Client] section, so it holds bare key lines, each with its
    // line end.
    void start(const std::string& config = "enable_background_loader=0\n")
    {
        the_shell.shutdown();
        settings = settings_block();
        scripted_counter.QuadPart = counter_start;
        folder.write("config.ini", "[Client]\nenable_32bits_color=1\nuse_compressed_texture_format=0\n" + config);
        ASSERT_TRUE(shell->initialize(window.handle(), target_size, target_size, false));
        // A zero id means the technique was not registered, and a submission would then have
        // nowhere to go. The last test needs exactly that state and so initializes the shell
        // without this function.
        ASSERT_NE(object_technique, 0u);
    }

    // The double is looked up on each call, since every start can make a new one; a reference kept
    // across start could name the old device.
    direct3d_double& d3d() { return *direct3d_double::latest(); }

    void release_instances()
    {
        for (_effect_instance_shell_t* i : instances)
            i->release();
        instances.clear();
    }

    void add_sprite(const std::string& name, const sprite_fixture& s) { folder.write(name, build_whole_sprite_file(s)); }
    void add_effect(const std::string& name, const effect_fixture& e) { folder.write(name, build_effect_file(e)); }

    // Makes an instance of the named effect at a scene position and remembers it for
    // release_instances. Nothing is drawn until the instance is submitted, so instances left over
    // from earlier turns of a loop do not show in later pictures. It returns a value, which rules
    // out the ASSERT macros, hence the EXPECT.
    _effect_instance_shell_t* place(const std::string& effect, float x = 0, float y = 0, float z = 0)
    {
        _effect_instance_shell_t* i = acquire_effect_instance();
        EXPECT_NE(i, nullptr);
        i->effect = find_or_create_media(effect_media_type, effect.c_str(), 0);
        i->position[0] = x;
        i->position[1] = y;
        i->position[2] = z;
        instances.push_back(i);
        return i;
    }

    // A frame at clock ms, cleared to the background, looking down the z
    // axis with one unit a pixel: scene (x, y) lands at (64 - x, 64 - y),
    // the camera's right being the scene's -x.
    void begin(int64_t ms = 0)
    {
        // The clock is set before begin_frame, so that the frame and any start call made inside it
        // see this time.
        scripted_counter.QuadPart = counter_start + ms;
        ASSERT_TRUE(shell->begin_frame(0, 0));
        current_gpu->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        look_from_above(float(target_size), float(target_size));
        // The mark comes after the clear and the camera setup, so calls_since_mark returns what
        // the test itself caused and not the preparation of the frame.
        mark = d3d().device_calls.size();
    }
    void end() { shell->end_frame(); }

    void submit(effect_instance_t* i) { submit_to_render_technique(object_technique, i, 1); }

    std::vector<uint32_t> read_back()
    {
        // Submitting only queues records. Without this flush the target would still show the bare
        // background.
        flush_render_queue();
        return read_render_target(target_size, target_size);
    }

    // One frame with the instances submitted, read back.
    std::vector<uint32_t> frame_of(std::initializer_list<effect_instance_t*> submitted, int64_t ms = 0)
    {
        begin(ms);
        for (effect_instance_t* i : submitted)
            submit(i);
        // The pixels have to be read before end, which presents the frame. An empty list of
        // instances would give the plain background.
        std::vector<uint32_t> pixels = read_back();
        end();
        return pixels;
    }

    std::vector<device_call> calls_since_mark() const { return direct3d_double::latest()->calls_since(mark); }

    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    temp_folder& folder = root.folder;
    test_window window{target_size, target_size};
    shell_t* shell = CreateVistalShell();
    std::vector<_effect_instance_shell_t*> instances;
    size_t mark = 0;
};

uint32_t pixel_at(const std::vector<uint32_t>& pixels, float x, float y)
{
    // Scene (12, -8) lands in column 52, row 72, both axes being mirrored. There is no range
    // check: x and y must be greater than -64 and at most 64, or the index falls outside the
    // picture or in another row.
    const int px = int(std::floor(64.0f - x)), py = int(std::floor(64.0f - y));
    return pixels[size_t(py) * target_size + size_t(px)];
}

// Every pixel of the scene rectangle [x0, x1] x [y0, y1] more than margin
// inside shows `inside`, and a band around it beyond the margin `outside`.
::testing::AssertionResult shows_rectangle(const std::vector<uint32_t>& pixels, float x0, float x1, float y0, float y1,
                                           uint32_t inside, uint32_t outside = background, float margin = 2)
{
    int wrong = 0, checked = 0;
    std::string first;
    // The samples run from 6 units outside the rectangle to 6 beyond its far side with the default
    // margin, each taken at the middle of a unit. A quad from -8 to 32 is therefore sampled from
    // -13.5 to 38.5.
    for (float y = y0 - margin - 4; y <= y1 + margin + 4; y += 1)
        for (float x = x0 - margin - 4; x <= x1 + margin + 4; x += 1) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            // Inside means clear of all four edges by more than the margin; outside needs just one
            // axis to be clear. What is neither lies close to an edge, where rasterization may
            // round either way, and is skipped.
            const bool in = cx > x0 + margin && cx < x1 - margin && cy > y0 + margin && cy < y1 - margin;
            const bool out = cx < x0 - margin || cx > x1 + margin || cy < y0 - margin || cy > y1 + margin;
            if (!in && !out)
                continue;
            // Samples off the target are dropped before pixel_at would index past it, so a
            // rectangle near the border is checked on its visible side alone.
            if (cx < -63 || cx > 63 || cy < -63 || cy > 63)
                continue;
            ++checked;
            const uint32_t got = pixel_at(pixels, cx, cy);
            // Each mismatch is counted, but the text is built for the first one, which keeps the
            // failure message short.
            if (!near_colour(got, in ? inside : outside) && wrong++ == 0)
                first = "scene (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ") is " + describe(got) +
                        (in ? " inside, want " : " outside, want ") + describe(in ? inside : outside);
        }
    // Without a lower bound a rectangle off the screen, or one thinner than its margins, would
    // pass with nothing compared.
    if (checked < 40)
        return ::testing::AssertionFailure() << "only " << checked << " pixels checked";
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels wrong, first " << first;
    return ::testing::AssertionSuccess();
}

// Pixels at the given distances from a scene centre, in eight directions.
::testing::AssertionResult shows_at_radius(const std::vector<uint32_t>& pixels, float cx, float cy, float radius,
                                           uint32_t want)
{
    for (int k = 0; k < 8; ++k) {
        // Steps of 45 degrees turned by 0.2 radians, about 11.5 degrees, so no sample falls on an
        // axis or a diagonal. The centre's distance from the origin plus the radius has to stay
        // below 64, as for pixel_at.
        const float a = float(k) * pi / 4 + 0.2f;
        const float x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        const uint32_t got = pixel_at(pixels, x, y);
        if (!near_colour(got, want))
            return ::testing::AssertionFailure() << "at radius " << radius << ", direction " << k << ": "
                                                 << describe(got) << ", want " << describe(want);
    }
    return ::testing::AssertionSuccess();
}


// Two pictures agree everywhere except within margin of the reference's
// lit edges.
::testing::AssertionResult agrees_with(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                       int margin = 2)
{
    // The background colour tells lit from unlit pixels in the reference, so want should be the
    // picture whose edges are trusted to be in place. Colour differences away from those edges are
    // still compared.
    return pictures_agree(got, want, target_size, background, margin, 8);
}

bool is_render_state(const device_call& c, uint32_t state, uint32_t value)
{
    // The method is compared first because the arguments mean something else for other calls.
    return c.method == device_method::set_render_state && c.args[0] == state && c.args[1] == value;
}

// ---- Quads and billboards ---------------------------------------------------

TEST_F(effect_draw, quads_add_or_blend_twice_texel_times_colour_over_the_background)
{
    struct row {
        const char* name;
        uint8_t type;  // 1 flat, 2 upright
        bool up_direction;
        uint8_t blend_mode;
        const char* sprite;
        uint8_t texel_alpha;
    };
    // Blend modes 1 and 2 both appear because every non-zero value is expected to add. The
    // half-alpha rows tell the two modes apart by colour: (98, 94, 90) when added, (74, 62, 50)
    // when blended over.
    const row rows[] = {
        {"flat, additive, opaque", 1, false, 1, "opaque.spr", 255},
        {"flat, additive, half alpha", 1, false, 2, "half.spr", 128},
        {"flat, alpha-blended, half alpha", 1, false, 0, "half.spr", 128},
        {"upright, additive, half alpha", 2, true, 1, "half.spr", 128},
        {"upright, alpha-blended, opaque", 2, true, 0, "opaque.spr", 255},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        add_effect("quad.e3d", effect_of({part_of(r.type, r.sprite, 40, 20, r.blend_mode)}));
        start();
        // A flat quad lies in the effect's x-z plane, which the default
        // direction turns to face the camera; an upright one stands in its
        // x-y plane, which faces the camera with the effect's +Y along +y.
        _effect_instance_shell_t* i = place("quad.e3d", 12, -8, 0);
        if (r.up_direction)
            i->set_direction(0, 1, 0);
        const std::vector<uint32_t> pixels = frame_of({i});
        const uint32_t want = part_over(background, texel_with_alpha(r.texel_alpha), part_colour, r.blend_mode);
        // The quad is centred on its position, so 40 by 20 at (12, -8) covers x from -8 to 32 and
        // y from -18 to 2. The off-centre place would expose a mirrored or swapped axis.
        EXPECT_TRUE(shows_rectangle(pixels, 12 - 20, 12 + 20, -8 - 10, -8 + 10, want));
        // The next row writes quad.e3d again under the same name, so the module is taken down here
        // and reads the new file after a fresh start.
        release_instances();
        the_shell.shutdown();
    }
}

TEST_F(effect_draw, the_tint_fades_colour_and_alpha_by_its_top_byte)
{
    add_effect("quad.e3d", effect_of({part_of(1, "opaque.spr", 30, 30, 1)}));
    start();
    _effect_instance_shell_t* i = place("quad.e3d");
    // The top byte works twice. At 0x80 it halves the part colour 0x403020 to 0x201810 and sets
    // the alpha to 0x80, so the light added is about a quarter: red rises by 25 where the untinted
    // quad would raise it by 100.
    i->tint = 0x80000000u;  // colour bytes 0: only the top byte counts
    const std::vector<uint32_t> pixels = frame_of({i});
    EXPECT_TRUE(shows_rectangle(pixels, -15, 15, -15, 15,
                                part_over(background, texel_with_alpha(255), 0x80201810u, 1)));
}

TEST_F(effect_draw, the_sprite_frame_follows_the_effect_time)
{
    // Four frames of their own colours spread over 1000 ms: 250 ms each,
    // starting at frame 1.
    add_sprite("four.spr", solid_sprite(255, {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}}));
    effect_fixture_part p = part_of(1, "four.spr", 30, 30, 1);
    p.frame_rate_scale = 0;
    p.first_frame = 1;
    add_effect("frames.e3d", effect_of({p}));
    start();
    _effect_instance_shell_t* i = place("frames.e3d");
    begin(1000);
    // start takes its time from the frame it is called in, so it runs between begin and end at
    // clock 1000; the later frames then lie 100, 300, 600, 800 and 1100 ms into the effect. The
    // true makes it loop.
    i->start(true);
    end();
    const uint32_t colours[4] = {0xFFC80000u, 0xFF00C800u, 0xFF0000C8u, 0xFFC8C800u};
    struct moment {
        int64_t ms;
        uint32_t frame;
    };
    // The frame is the elapsed quarter plus first_frame, wrapped at four. At 1600 the elapsed 600
    // ms are quarter 2, so frame 3; at 1800 quarter 3 wraps to frame 0; at 2100 the looped time is
    // 100 ms again, so frame 1.
    for (const moment& m : {moment{1100, 1}, moment{1300, 2}, moment{1600, 3}, moment{1800, 0}, moment{2100, 1}}) {
        const std::vector<uint32_t> pixels = frame_of({i}, m.ms);
        EXPECT_TRUE(near_colour(pixel_at(pixels, 0, 0), part_over(background, colours[m.frame], part_colour, 1)))
            << "at " << m.ms << ": " << describe(pixel_at(pixels, 0, 0)) << ", frame " << m.frame;
    }
}

TEST_F(effect_draw, a_billboard_stays_square_to_the_screen_when_the_instance_turns)
{
    add_effect("board.e3d", effect_of({part_of(5, "opaque.spr", 30, 20, 1)}));
    start();
    const uint32_t want = part_over(background, texel_with_alpha(255), part_colour, 1);
    struct turn {
        float direction[3];
        float scale[3];
    };
    // The third turn also scales the instance by (3, 2, 0.5), and the expected rectangle stays 30
    // by 20: a billboard takes neither direction nor scale from its instance, just the position.
    for (const turn& t : {turn{{0, 0, 1}, {1, 1, 1}}, turn{{1, 0, 0}, {1, 1, 1}}, turn{{0.6f, 0, 0.8f}, {3, 2, 0.5f}},
                          turn{{0, -1, 0}, {1, 1, 1}}}) {
        SCOPED_TRACE(t.direction[0]);
        _effect_instance_shell_t* i = place("board.e3d", -20, 10, 0);
        i->set_direction(t.direction[0], t.direction[1], t.direction[2]);
        i->set_scale(t.scale[0], t.scale[1], t.scale[2]);
        EXPECT_TRUE(shows_rectangle(frame_of({i}), -20 - 15, -20 + 15, 10 - 10, 10 + 10, want));
    }
}

// ---- Rings and domes --------------------------------------------------------

TEST_F(effect_draw, static_and_animated_rings_show_their_band_and_their_hole)
{
    // Flat annuli (height 0) facing the camera: top radius 20, bottom 10.
    effect_fixture_part baked = part_of(4, "opaque.spr", 20, 10, 1);
    baked.depth = 0;
    baked.segments = 48;
    // One size key makes the ring static, with vertices built once; two keys make it animated,
    // with vertices written anew for each draw. The two kinds travel through different buffers, so
    // both are checked.
    baked.size = {{0, {1, 1, 1}}};
    effect_fixture_part animated = baked;
    // At t = 500 the top circle is 1.5 x 20, the bottom 2 x 10 across.
    animated.size = {{0, {1, 1, 1}}, {1000, {2, 3, 1}}};
    add_effect("baked.e3d", effect_of({baked}));
    add_effect("animated.e3d", effect_of({animated}));
    start();
    const uint32_t lit = part_over(background, texel_with_alpha(255), part_colour, 1);
    _effect_instance_shell_t* b = place("baked.e3d", -30, 0, 0);
    _effect_instance_shell_t* a = place("animated.e3d", 30, 0, 0);
    begin(1000);
    b->start(true);
    a->start(true);
    end();
    // Only the static ring, then only the animated one, then both.
    std::vector<uint32_t> pixels = frame_of({b}, 1500);
    // The static band lies between radii 10 and 20, so 15 is in its middle, and 7 and 23 are 3
    // units clear of its edges.
    EXPECT_TRUE(shows_at_radius(pixels, -30, 0, 15, lit)) << "the band of the static ring";
    EXPECT_TRUE(shows_at_radius(pixels, -30, 0, 7, background)) << "its hole";
    EXPECT_TRUE(shows_at_radius(pixels, -30, 0, 23, background)) << "beyond it";
    pixels = frame_of({a}, 1500);
    EXPECT_TRUE(shows_at_radius(pixels, 30, 0, 25, lit)) << "between 20 (bottom x 2) and 30 (top x 1.5)";
    EXPECT_TRUE(shows_at_radius(pixels, 30, 0, 16, background)) << "inside the scaled bottom circle";
    EXPECT_TRUE(shows_at_radius(pixels, 30, 0, 33, background)) << "beyond the scaled top circle";
    // Together the rings still do not touch: the static one reaches x = -10 and the animated one
    // begins at x = 0, so neither adds light to the other's samples.
    pixels = frame_of({b, a}, 1500);
    EXPECT_TRUE(shows_at_radius(pixels, -30, 0, 15, lit));
    EXPECT_TRUE(near_colour(pixel_at(pixels, 30, 25), lit));
    EXPECT_TRUE(near_colour(pixel_at(pixels, 30, 16), background));
}

TEST_F(effect_draw, an_animated_ring_larger_than_one_lock_is_drawn_in_pieces_that_meet)
{
    // 4,000 segments are 8,002 vertices, 160,040 bytes: past the default
    // shared buffer (1000 quads, 128,000 bytes, 3,200 pairs a lock). An
    // alpha-blended flat annulus, its top circle 30 x 1.5 and its bottom
    // 12 x 2 across.
    effect_fixture_part ring = part_of(4, "opaque.spr", 30, 12, 0);
    ring.depth = 0;
    ring.segments = 4000;
    // Two equal keys keep the ring on the animated path while its shape stands still, so every row
    // should give the same picture whatever the time.
    ring.size = {{0, {1.5f, 2, 1}}, {1000, {1.5f, 2, 1}}};
    add_effect("large.e3d", effect_of({ring}));
    const uint32_t lit = part_over(background, texel_with_alpha(255), part_colour, 0);
    struct row {
        int quads;       // max_batched_quad_count
        size_t pieces;   // draws, each from its own lock
        uint32_t pairs;  // of the largest piece
    };
    // A pair is two vertices of 20 bytes, and a buffer quad is 128 bytes. For 1000 quads the first
    // piece has 3,200 pairs and 3,199 segments; the second repeats the last pair and covers the
    // other 801. One quad holds six vertices, three pairs, hence 4,000 / 2 = 2,000 pieces.
    const row rows[] = {
        {2000, 1, 4001},  // 6,400 pairs a lock: it fits, drawn as ever
        {1000, 2, 3200},  // 3,200 pairs, then the seam pair and 801 more
        {1, 2000, 3},     // 128 bytes: three pairs, two segments a piece
        {0, 0, 0},        // no buffer: no pair fits, nothing is drawn
    };
    std::vector<uint32_t> whole;
    for (const row& r : rows) {
        SCOPED_TRACE(r.quads);
        start("enable_background_loader=0\nmax_batched_quad_count=" + std::to_string(r.quads) + "\n");
        _effect_instance_shell_t* i = place("large.e3d");
        // This frame gets the effect and its sprite loaded, so that the frame examined next holds
        // the drawing calls without the loading.
        frame_of({i});  // loaded
        begin();
        submit(i);
        const std::vector<uint32_t> pixels = read_back();
        const std::vector<device_call> calls = calls_since_mark();
        end();
        size_t draws = 0, locks = 0, alpha_on = 0, alpha_off_after_last_draw = 0, states_between_pieces = 0;
        uint64_t triangles = 0;
        for (const device_call& c : calls) {
            if (c.method == device_method::lock_vertex_buffer)
                ++locks;
            if (is_render_state(c, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)) {
                ++alpha_on;
                states_between_pieces += draws > 0 ? 1 : 0;
            }
            // The additive value before the first draw is ignored, since selecting the state set
            // can send it too. After that, its place counts: with all pieces drawn it is the
            // restoration, with fewer it is a state change between pieces.
            if (is_render_state(c, D3DRS_DESTBLEND, D3DBLEND_ONE) && draws > 0) {
                alpha_off_after_last_draw += draws == r.pieces ? 1 : 0;
                states_between_pieces += draws < r.pieces ? 1 : 0;
            }
            if (c.method != device_method::draw_primitive)
                continue;
            ++draws;
            triangles += c.args[2];
            EXPECT_EQ(c.args[0], uintptr_t(D3DPT_TRIANGLESTRIP));
            // A strip of n pairs has 2 x (n - 1) triangles, so the bounds are 8,000, 6,398 and 4
            // for the three rows that draw.
            EXPECT_LE(c.args[2], 2u * (r.pairs - 1)) << "draw " << draws;
        }
        EXPECT_EQ(draws, r.pieces);
        EXPECT_EQ(locks, r.pieces) << "a lock a piece";
        // With no buffer there are no pieces whose states could be counted, so an untouched
        // background is all that is left to check.
        if (r.pieces == 0) {
            EXPECT_TRUE(shows_at_radius(pixels, 0, 0, 35, background));
            continue;
        }
        EXPECT_EQ(triangles, 8000u) << "every segment once: the pieces share their seam pairs";
        EXPECT_EQ(alpha_on, 1u) << "the blend states once, before the first piece";
        EXPECT_EQ(states_between_pieces, 0u) << "none between the pieces";
        EXPECT_EQ(alpha_off_after_last_draw, 1u) << "and restored after the last";
        EXPECT_TRUE(shows_at_radius(pixels, 0, 0, 35, lit)) << "the band, between 24 and 45";
        EXPECT_TRUE(shows_at_radius(pixels, 0, 0, 18, background)) << "the hole";
        EXPECT_TRUE(shows_at_radius(pixels, 0, 0, 52, background)) << "beyond it";
        // The first row draws the ring in one piece and becomes the reference; a gap or a doubled
        // segment at a seam in the later rows would show up against it.
        if (whole.empty())
            whole = pixels;
        else
            EXPECT_TRUE(agrees_with(pixels, whole)) << "the same as drawn whole";
    }
}

TEST_F(effect_draw, a_dome_seen_from_above_covers_its_disc_once)
{
    effect_fixture_part d = part_of(3, "half.spr", 30, 1, 1);
    d.segments = 6;        // rings
    d.dome_segments = 32;  // segments
    add_effect("dome.e3d", effect_of({d}));
    start();
    const std::vector<uint32_t> pixels = frame_of({place("dome.e3d", 5, -5, 0)});
    // Alpha 128 with adding makes a second layer visible: one covering gives red 98, two would
    // give about 149. An opaque blended dome could not show that its far side or a segment was
    // drawn twice.
    const uint32_t lit = part_over(background, texel_with_alpha(128), part_colour, 1);
    EXPECT_TRUE(near_colour(pixel_at(pixels, 5.5f, -4.5f), lit)) << "the apex: " << describe(pixel_at(pixels, 5, -5));
    for (float radius : {8.0f, 16.0f, 25.0f})
        EXPECT_TRUE(shows_at_radius(pixels, 5, -5, radius, lit));
    EXPECT_TRUE(shows_at_radius(pixels, 5, -5, 34, background));
}

TEST_F(effect_draw, an_alpha_blended_part_writes_depth_that_hides_a_later_additive_one)
{
    // A quad 50 above a dome: quads are drawn before domes.
    for (uint8_t quad_blend : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(quad_blend));
        effect_fixture_part q = part_of(1, "half.spr", 20, 20, quad_blend);
        q.base_position[1] = 50;  // the effect's +Y: towards the camera
        effect_fixture_part d = part_of(3, "opaque.spr", 30, 1, 1);
        d.segments = 4;
        d.dome_segments = 24;
        add_effect("depth.e3d", effect_of({q, d}));
        start();
        const std::vector<uint32_t> pixels = frame_of({place("depth.e3d")});
        const uint32_t dome_only = part_over(background, texel_with_alpha(255), part_colour, 1);
        // An alpha-blended quad writes depth, so the dome behind it is rejected and (74, 62, 50)
        // remains. An additive quad writes none: it leaves (98, 94, 90), and the dome adds its own
        // light on top, giving (198, 154, 110).
        const uint32_t quad_over_background = part_over(background, texel_with_alpha(128), part_colour, quad_blend);
        const uint32_t want_inside =
            quad_blend == 0 ? quad_over_background
                            : part_over(quad_over_background, texel_with_alpha(255), part_colour, 1);
        // The quad reaches 10 units from the centre and 14.1 at its corners, so radius 5 lies over
        // it in all directions and radius 20 lies on the dome beside it.
        EXPECT_TRUE(shows_at_radius(pixels, 0, 0, 5, want_inside)) << "where the quad lies over the dome";
        EXPECT_TRUE(shows_at_radius(pixels, 0, 0, 20, dome_only)) << "the dome beside the quad";
        release_instances();
        the_shell.shutdown();
    }
}

// ---- Mesh parts -------------------------------------------------------------

TEST_F(effect_draw, rigid_and_skinned_mesh_parts_show_their_pose)
{
    // Bone 1's half turned a quarter about the joint at x = 0.
    strip s;
    // Each half follows one bone: x from -20 to 0 bone 0, x from 0 to 20 bone 1. Bone 0 holds the
    // identity, so just the right half moves.
    add_quad(s, -20, 0, -6, 6, 0);
    add_quad(s, 0, 20, -6, 6, 1);
    const std::vector<D3DXMATRIX> poses = {identity_matrix(), turn_about_y_at(pi / 2, 0)};
    folder.write("skinned.msh", build_mesh_file(fixture_of(s, true)));
    // The reference for the skinned part: a rigid mesh whose vertices were put through the same
    // poses when the file was made, so it reaches the picture without any skinning.
    folder.write("bent.msh", build_mesh_file(pre_bent_fixture(s, poses)));
    folder.write("straight.msh", build_mesh_file(fixture_of(s, false)));
    folder.write("bend.ani", build_animation_file(held_pose_animation(poses)));
    auto mesh_part = [](const char* mesh, const char* animation) {
        effect_fixture_part p = part_of(6, "opaque.spr", 1, 1, 0);
        p.mesh_name = mesh;
        p.animation_set_name = animation;
        return p;
    };
    add_effect("skinned.e3d", effect_of({mesh_part("skinned.msh", "bend.ani")}));
    add_effect("bent.e3d", effect_of({mesh_part("bent.msh", "")}));
    add_effect("straight.e3d", effect_of({mesh_part("straight.msh", "")}));
    add_effect("bind.e3d", effect_of({mesh_part("skinned.msh", "")}));
    start();
    const uint32_t lit = part_over(background, texel_with_alpha(255), part_colour, 0);
    // The mesh's x-z plane is the effect's, which faces the camera: mesh z
    // runs along the scene's y.
    const std::vector<uint32_t> straight = frame_of({place("straight.e3d")});
    EXPECT_TRUE(shows_rectangle(straight, -20, 20, -6, 6, lit)) << "a rigid part covers its placement";
    const std::vector<uint32_t> bent = frame_of({place("bent.e3d")});
    const std::vector<uint32_t> skinned = frame_of({place("skinned.e3d")});
    EXPECT_TRUE(agrees_with(skinned, bent)) << "the skinned part in its animation's pose";
    // Agreement alone would also hold if neither mesh were bent. The turned half now runs along
    // the scene's y within 6 units of x = 0, so x = 15 must be empty.
    EXPECT_FALSE(near_colour(pixel_at(skinned, 15, 0), lit)) << "the turned half is gone from +x";
    EXPECT_TRUE(agrees_with(frame_of({place("bind.e3d")}), straight)) << "without animation: the bind pose";
}

// ---- Time, sockets and sharing ------------------------------------------------

TEST_F(effect_draw, a_single_pass_reports_its_progress_and_draws_nothing_after_its_end)
{
    add_effect("quad.e3d", effect_of({part_of(1, "opaque.spr", 30, 30, 1)}, 500));
    start();
    _effect_instance_shell_t* i = place("quad.e3d");
    effect_instance_shell_t* host_side = i;
    const uint32_t lit = part_over(background, texel_with_alpha(255), part_colour, 1);
    EXPECT_TRUE(shows_rectangle(frame_of({i}, 500), -15, 15, -15, 15, lit)) << "not started: the first moment";
    EXPECT_EQ(host_side->get_progress(), 0.0f);
    begin(1000);
    // At speed 2 the 500 ms effect lasts 250 ms of clock time. At 1200 it has run 400 of its 500
    // ms, progress 0.8; at 1250 it has run exactly 500 and is still drawn; at 1251 it has run 502
    // and is over.
    host_side->set_speed(2);
    host_side->start(false);
    end();
    EXPECT_TRUE(shows_rectangle(frame_of({i}, 1200), -15, 15, -15, 15, lit));
    EXPECT_FLOAT_EQ(host_side->get_progress(), 0.8f);
    EXPECT_TRUE(shows_rectangle(frame_of({i}, 1250), -15, 15, -15, 15, lit)) << "exactly the length: t = 0";
    const std::vector<uint32_t> after = frame_of({i}, 1251);
    EXPECT_EQ(host_side->get_progress(), 1.0f);
    EXPECT_TRUE(near_colour(pixel_at(after, 0, 0), background)) << "nothing after the end";
    mark = d3d().device_calls.size();
    begin(1300);
    // Counted after begin, whose clear and camera calls would otherwise be taken for calls of the
    // ended effect.
    const size_t before = d3d().device_calls.size();
    submit(i);
    flush_render_queue();
    EXPECT_EQ(d3d().device_calls.size(), before) << "an ended effect queues nothing and the flush sends nothing";
    end();
}

TEST_F(effect_draw, an_effect_on_a_model_socket_follows_the_model)
{
    // A model whose own quad is fully transparent under its tint, with a
    // socket 20 along its mesh x.
    strip quad;
    add_quad(quad, -5, 5, -5, 5, 0);
    mesh_fixture m = fixture_of(quad, false);
    m.has_skeleton = true;
    mesh_fixture_bone root_bone;
    root_bone.name = "Root";
    m.bones.push_back(root_bone);
    mesh_fixture_socket socket;
    socket.name = "Hand";
    socket.bone = "Root";
    D3DXMatrixTranslation(&socket.matrix, 20, 0, 0);
    m.sockets.push_back(socket);
    folder.write("holder.msh", build_mesh_file(m));
    folder.write("skin.png", encode_png(std::vector<uint32_t>(64, 0xFFFFFFFFu), 8, 8, true));
    material_fixture material;
    material_fixture_material entry;
    entry.properties = {1001, 202};
    entry.textures.push_back({"skin.png", {105}});
    material.materials.push_back(entry);
    folder.write("holder.mat", build_material_file(material));
    add_effect("board.e3d", effect_of({part_of(5, "opaque.spr", 16, 16, 1)}));
    start();
    model_shell_t* shell_model = acquire_model();
    ASSERT_NE(shell_model, nullptr);
    model_t& holder = *shell_model;
    holder.mesh = find_or_create_media(mesh_media_type, "holder.msh", 0);
    holder.material = find_or_create_media(material_media_type, "holder.mat", 0);
    // The tint's zero top byte makes the model transparent, so the pixels near the socket show the
    // effect alone over the plain background. The model still has to be submitted, as that is what
    // poses it.
    holder.tint = 0x00FFFFFFu;
    _effect_instance_shell_t* i = place("board.e3d");
    ASSERT_TRUE(i->attach(shell_model, "Hand", nullptr));
    const uint32_t lit = part_over(background, texel_with_alpha(255), part_colour, 1);
    // The second position proves that the effect follows: the socket moves from x = 20 to x = -10,
    // and the 16 by 16 board is then expected from -18 to -2.
    for (float x : {0.0f, -30.0f}) {
        SCOPED_TRACE(x);
        holder.position[0] = x;
        begin();
        // The order matters within the frame. The model is submitted and flushed first, which
        // fills its socket matrices, and the effect is submitted afterwards, when there is a
        // matrix for this position to read.
        submit_to_render_technique(object_technique, &holder, 0);
        flush_render_queue();  // posed: the socket has its matrix
        ASSERT_EQ(holder.posed, 1);
        ASSERT_EQ(holder.socket_matrices.size(), 1u);
        submit(i);
        const std::vector<uint32_t> pixels = read_back();
        end();
        const D3DXMATRIX& at = holder.socket_matrices[0];
        EXPECT_TRUE(shows_rectangle(pixels, at._41 - 8, at._41 + 8, at._42 - 8, at._42 + 8, lit))
            << "at the socket (" << at._41 << ", " << at._42 << ")";
        EXPECT_NEAR(at._41, x + 20, 1e-3f) << "the socket lies 20 along the model's x";
    }
    // The instance outlives the model here, as it is not released before TearDown, so it lets go
    // of the model first.
    i->detach();
    shell_model->release();
}

TEST_F(effect_draw, two_effects_sharing_a_sprite_are_drawn_one_after_the_other)
{
    add_effect("a.e3d", effect_of({part_of(1, "opaque.spr", 16, 16, 1)}));
    add_effect("b.e3d", effect_of({part_of(1, "other.spr", 16, 16, 1)}));
    start();
    _effect_instance_shell_t* a1 = place("a.e3d", -30, 20, 0);
    _effect_instance_shell_t* b = place("b.e3d", 0, 20, 0);
    _effect_instance_shell_t* a2 = place("a.e3d", 30, 20, 0);
    // The submission order is a, b, a. Drawn as submitted, that would take three texture changes;
    // grouping the records by texture brings it down to two.
    begin();
    submit(a1);
    submit(b);
    submit(a2);
    const std::vector<uint32_t> pixels = read_back();
    const std::vector<device_call> calls = calls_since_mark();
    end();
    const uint32_t lit_a = part_over(background, texel_with_alpha(255), part_colour, 1);
    const uint32_t lit_b = part_over(background, 0xFF5AC828u, part_colour, 1);
    EXPECT_TRUE(shows_rectangle(pixels, -38, -22, 12, 28, lit_a));
    EXPECT_TRUE(shows_rectangle(pixels, -8, 8, 12, 28, lit_b));
    EXPECT_TRUE(shows_rectangle(pixels, 22, 38, 12, 28, lit_a));
    const size_t textures = size_t(std::count_if(calls.begin(), calls.end(), [](const device_call& c) {
        // Calls that unbind a texture pass null and are left out, so the count is of real textures
        // bound.
        return c.method == device_method::set_texture && c.args[1] != 0;
    }));
    EXPECT_EQ(textures, 2u) << "sorted by texture, each is set once for three quads";
}

// ---- The flush --------------------------------------------------------------

TEST_F(effect_draw, the_flush_draws_in_kind_order_with_blend_states_around_alpha_records)
{
    // A skinned mesh part of one influence, an animated ring, a dome, a
    // quad, a mesh part of three influences, a static ring, one of two and
    // a rigid mesh part, in that submission order; alpha-blended and
    // additive alternately.
    strip s;
    add_quad(s, -10, 0, -5, 5, 0);
    add_quad(s, 0, 10, -5, 5, 1);
    folder.write("skinned.msh", build_mesh_file(fixture_of(s, true)));
    folder.write("rigid.msh", build_mesh_file(fixture_of(s, false)));
    folder.write("bend.ani", build_animation_file(held_pose_animation({identity_matrix(), identity_matrix()})));
    effect_fixture_part skinned = part_of(6, "opaque.spr", 1, 1, 0);
    skinned.mesh_name = "skinned.msh";
    skinned.animation_set_name = "bend.ani";
    // Copied parts keep all that is not set again: rigid still names the animation set though its
    // mesh is not skinned, and k2 and k3 below take over rigid's additive blend mode. The
    // alpha-blended records are therefore skinned, dome and static ring.
    effect_fixture_part rigid = skinned;
    rigid.mesh_name = "rigid.msh";
    rigid.blend_mode = 1;
    effect_fixture_part ring = part_of(4, "opaque.spr", 20, 10, 1);
    ring.segments = 8;
    ring.size = {{0, {1, 1, 1}}, {1000, {2, 2, 2}}};
    effect_fixture_part baked = ring;
    baked.size = {};
    baked.blend_mode = 0;
    effect_fixture_part d = part_of(3, "opaque.spr", 10, 1, 0);
    d.segments = 2;
    d.dome_segments = 6;
    effect_fixture_part q = part_of(2, "opaque.spr", 10, 10, 1);
    effect_fixture_part hidden = q;
    // A single visibility key of 0 at time 0 keeps the part hidden for the whole effect.
    hidden.visibility = {{0, 0}};
    folder.write("k2.msh", build_mesh_file(fixture_of(strip_of_influences(2), true)));
    folder.write("k3.msh", build_mesh_file(fixture_of(strip_of_influences(3), true)));
    effect_fixture_part k2 = rigid, k3 = rigid;
    k2.mesh_name = "k2.msh";
    k3.mesh_name = "k3.msh";
    // The place in this list is the part index used below: 0 skinned, 1 animated ring, 2 dome, 3
    // quad, 4 three influences, 5 static ring, 6 two influences, 7 rigid, 8 hidden.
    add_effect("all.e3d", effect_of({skinned, ring, d, q, k3, baked, k2, rigid, hidden}));
    start();
    _effect_instance_shell_t* i = place("all.e3d");
    frame_of({i});  // everything loaded
    begin();
    submit(i);
    flush_render_queue();
    const std::vector<device_call> calls = calls_since_mark();
    end();

    void* content = nullptr;
    // The loaded effect is fetched to learn the addresses of its vertex buffers. The call log
    // holds addresses, so these are what tie a draw to its part.
    ASSERT_TRUE(acquire_media(i->effect, false, &content));
    effect_t* effect = static_cast<effect_t*>(content);
    auto mesh_of_part = [&](uint32_t index) {
        return static_cast<mesh_t*>(model_media.acquire(effect->get_part(index)->get_mesh(), false));
    };
    const uintptr_t dome_buffer = uintptr_t(effect->get_part(2)->get_vertex_buffer());
    const uintptr_t baked_buffer = uintptr_t(effect->get_part(5)->get_ring_vertices());
    const uintptr_t quad_buffer = uintptr_t(unit_quad_vertex_buffer);
    const uintptr_t rigid_buffer = uintptr_t(mesh_of_part(7)->get_vertex_buffer());
    const uintptr_t skinned_buffer = uintptr_t(mesh_of_part(0)->get_vertex_buffer());
    const uintptr_t k2_buffer = uintptr_t(mesh_of_part(6)->get_vertex_buffer());
    const uintptr_t k3_buffer = uintptr_t(mesh_of_part(4)->get_vertex_buffer());
    // The names below rest on these influence counts; a fixture that came out with another count
    // would make the order check meaningless.
    ASSERT_EQ(mesh_of_part(0)->get_max_influences(), 1u);
    ASSERT_EQ(mesh_of_part(6)->get_max_influences(), 2u);
    ASSERT_EQ(mesh_of_part(4)->get_max_influences(), 3u);

    // Each record's draws named by the stream bound when they ran, with
    // whether the alpha states were set since the record before and
    // restored after it.
    struct draw {
        std::string what;
        bool alpha_before = false, restored_after = false;
    };
    std::vector<draw> order;
    uintptr_t stream = 0;
    bool alpha_set = false;
    for (const device_call& c : calls) {
        if (c.method == device_method::set_stream_source)
            stream = c.args[1];
        if (is_render_state(c, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA))
            alpha_set = true;
        if (is_render_state(c, D3DRS_DESTBLEND, D3DBLEND_ONE) && !order.empty())
            order.back().restored_after = true;
        if (c.method != device_method::draw_primitive && c.method != device_method::draw_indexed_primitive)
            continue;
        // Any stream that is not one of the known buffers counts as dynamic, which here is the
        // animated ring in the shared buffer.
        std::string what = "dynamic";
        if (stream == dome_buffer)
            what = "dome";
        else if (stream == baked_buffer)
            what = "static ring";
        else if (stream == quad_buffer)
            what = "quad";
        else if (stream == rigid_buffer)
            what = "rigid mesh";
        else if (stream == skinned_buffer)
            what = "skinned mesh";
        else if (stream == k2_buffer)
            what = "two influences";
        else if (stream == k3_buffer)
            what = "three influences";
        // Neighbouring draws with the same name fold into one entry, so a record that takes
        // several draws appears once in the order. A kind drawn in two separate places would still
        // appear twice.
        if (order.empty() || order.back().what != what)
            order.push_back({what});
        // The flag is used up by the first draw after the states were set, and the entry keeps it,
        // so further draws of the same record do not erase it and the next record starts without
        // it.
        order.back().alpha_before = order.back().alpha_before || alpha_set;
        alpha_set = false;
    }
    std::vector<std::string> names;
    for (const draw& d : order)
        names.push_back(d.what);
    EXPECT_EQ(names, (std::vector<std::string>{"rigid mesh", "skinned mesh", "two influences", "three influences",
                                               "quad", "dome", "static ring", "dynamic"}));
    size_t destblend_on = 0, destblend_off = 0, zwrite_on = 0, zwrite_off = 0;
    for (const device_call& c : calls) {
        destblend_on += is_render_state(c, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA) ? 1 : 0;
        destblend_off += is_render_state(c, D3DRS_DESTBLEND, D3DBLEND_ONE) ? 1 : 0;
        zwrite_on += is_render_state(c, D3DRS_ZWRITEENABLE, TRUE) ? 1 : 0;
        zwrite_off += is_render_state(c, D3DRS_ZWRITEENABLE, FALSE) ? 1 : 0;
    }
    EXPECT_EQ(destblend_on, 3u) << "skinned mesh, dome and static ring are alpha-blended";
    EXPECT_EQ(zwrite_on, 3u);
    EXPECT_GE(destblend_off, 3u) << "each restored (the state set may add one)";
    EXPECT_GE(zwrite_off, 3u);
    // Around each alpha record: on before its draws, off after them, none
    // for additive records.
    const char* alpha_records[] = {"skinned mesh", "dome", "static ring"};
    for (const draw& d : order) {
        const bool alpha = std::find_if(std::begin(alpha_records), std::end(alpha_records), [&](const char* n) {
                               return d.what == n;
                           }) != std::end(alpha_records);
        EXPECT_EQ(d.alpha_before, alpha) << d.what;
        EXPECT_EQ(d.restored_after, alpha) << d.what;
    }
}

TEST_F(effect_draw, the_effect_part_states_add_light_and_clamp_only_on_conditional_non_power_of_two)
{
    struct row {
        const char* config;
        bool conditional;
        uint32_t address;
    };
    // Clamping needs both halves: the setting and a device with conditional support. The last two
    // rows give one half each and must stay with wrapping.
    const row rows[] = {
        {"enable_background_loader=0\n", false, D3DTADDRESS_WRAP},
        {"enable_background_loader=0\nenable_conditional_non_pow2=1\n", true, D3DTADDRESS_CLAMP},
        {"enable_background_loader=0\n", true, D3DTADDRESS_WRAP},
        {"enable_background_loader=0\nenable_conditional_non_pow2=1\n", false, D3DTADDRESS_WRAP},
    };
    add_effect("quad.e3d", effect_of({part_of(1, "opaque.spr", 10, 10, 1)}));
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.config) + (r.conditional ? " conditional" : ""));
        // Assigned before start, because the double takes its script while the shell initializes.
        // The explicit std::function gives both branches a common type.
        script = r.conditional ? [](direct3d_script& s) { profile_conditional_nonpow2(s); }
                               : std::function<void(direct3d_script&)>();
        start(r.config);
        const render_state_set states = effect_part_states();
        // The values stand in the order of the set's fields, and memcmp covers the whole of it, so
        // a field added to the set and left out here is expected to be 0. Adding is the resting
        // state, with D3DBLEND_ONE as destination; MODULATE2X is the doubling that part_over
        // computes.
        const render_state_set want = {
            0, D3DCULL_NONE, 1, 0, D3DCMP_GREATER, 1, D3DCMP_LESSEQUAL, 0, 1, D3DBLENDOP_ADD,
            D3DBLEND_SRCALPHA, D3DBLEND_ONE,
            D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
            r.address, r.address, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
        };
        EXPECT_EQ(std::memcmp(&states, &want, sizeof states), 0);
        EXPECT_NE(effect_part_state_set_id(), 0u);
        // And the device receives the addressing when a part is drawn.
        frame_of({place("quad.e3d")});
        // Wrapping is Direct3D 9's default for a sampler, so a device that is never told otherwise
        // counts as wrapping. The loop keeps the last value sent.
        uint32_t address = D3DTADDRESS_WRAP;
        for (const device_call& c : d3d().device_calls)
            if (c.method == device_method::set_sampler_state && c.args[1] == D3DSAMP_ADDRESSU)
                address = uint32_t(c.args[2]);
        EXPECT_EQ(address, r.address);
        release_instances();
        the_shell.shutdown();
        script = nullptr;
    }
}

TEST_F(effect_draw, an_effect_whose_parts_are_all_invisible_flushes_nothing)
{
    effect_fixture_part q = part_of(1, "opaque.spr", 10, 10, 0);
    q.visibility = {{0, 0}};
    effect_fixture_part d = part_of(3, "opaque.spr", 10, 1, 0);
    d.segments = 2;
    d.dome_segments = 6;
    d.visibility = {{0, 0}};
    add_effect("hidden.e3d", effect_of({q, d}));
    start();
    _effect_instance_shell_t* i = place("hidden.e3d");
    // With the files loaded by this frame, the silence of the next one comes from the visibility
    // keys and not from media still on their way.
    frame_of({i});
    begin();
    submit(i);
    flush_render_queue();
    EXPECT_TRUE(calls_since_mark().empty()) << "no state set selected, nothing drawn";
    end();
}

TEST_F(effect_draw, a_part_whose_sprite_is_missing_is_dropped_and_the_others_drawn)
{
    effect_fixture_part missing = part_of(1, "missing.spr", 20, 20, 1);
    effect_fixture_part shown = part_of(1, "opaque.spr", 20, 20, 1);
    // The two quads lie apart, x from -10 to 10 and from 20 to 40, so the background at the origin
    // shows that the part without a sprite left nothing there.
    shown.base_position[0] = 30;
    add_effect("mixed.e3d", effect_of({missing, shown}));
    start();
    const std::vector<uint32_t> pixels = frame_of({place("mixed.e3d")});
    EXPECT_TRUE(shows_rectangle(pixels, 20, 40, -10, 10, part_over(background, texel_with_alpha(255), part_colour, 1)));
    EXPECT_TRUE(near_colour(pixel_at(pixels, 0, 0), background));
    EXPECT_EQ(part_quad_queue.records.size(), 0u) << "the flush empties the queue";
}

TEST_F(effect_draw, rings_of_no_segments_draw_nothing_and_the_parts_beside_them_draw)
{
    // One ring of each kind, as static and animated rings take separate paths. Their radii of 10
    // and 20 overlap the band that shows_rectangle checks around the 20 by 20 quad, so a ring
    // drawn by mistake would spoil the picture as well as the draw count.
    effect_fixture_part baked = part_of(4, "opaque.spr", 20, 10, 1);
    baked.segments = 0;
    effect_fixture_part animated = baked;
    animated.size = {{0, {1, 1, 1}}, {1000, {2, 2, 2}}};
    effect_fixture_part shown = part_of(1, "opaque.spr", 20, 20, 1);
    add_effect("empty_rings.e3d", effect_of({baked, animated, shown}));
    start();
    _effect_instance_shell_t* i = place("empty_rings.e3d");
    frame_of({i});
    begin();
    submit(i);
    const std::vector<uint32_t> pixels = read_back();
    const std::vector<device_call> calls = calls_since_mark();
    end();
    EXPECT_TRUE(shows_rectangle(pixels, -10, 10, -10, 10, part_over(background, texel_with_alpha(255), part_colour, 1)));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const device_call& c) { return c.method == device_method::draw_primitive; }),
              1)
        << "the quad alone";
}

TEST_F(effect_draw, a_mesh_part_without_its_sprite_never_asks_for_its_animation_set)
{
    // Stands in for the model media and counts the acquisitions that wait for their result, which
    // the log of the device could not show.
    model_test_media models;
    models.add_mesh("part.msh", test_skeleton_mesh({test_bone("Root", "", identity_matrix(), true)}, {}));
    models.add_animation_set("part.ani", held_pose_animation({identity_matrix()}));
    effect_fixture_part p = part_of(6, "missing.spr", 1, 1, 0);
    p.mesh_name = "part.msh";
    p.animation_set_name = "part.ani";
    add_effect("mesh.e3d", effect_of({p}));
    start();
    _effect_instance_shell_t* i = place("mesh.e3d");
    begin();
    submit(i);
    flush_render_queue();
    end();
    EXPECT_EQ(models.waiting_acquisitions, 0) << "dropped before the one acquisition that waits";
    EXPECT_EQ(part_mesh_queue.count, 0u);

    // With its sprite, the same part waits for its animation set once.
    p.texture_name = "opaque.spr";
    add_effect("mesh2.e3d", effect_of({p}));
    _effect_instance_shell_t* j = place("mesh2.e3d");
    begin();
    // Submitted without a flush, so that the record is still in the queue to be looked at. The
    // waiting count runs on from the first half of the test, where it was 0.
    submit(j);
    EXPECT_EQ(models.waiting_acquisitions, 1);
    EXPECT_EQ(part_mesh_queue.count, 1u);
    ASSERT_EQ(part_mesh_queue.records[0].bone_matrices.size(), 1u);
    EXPECT_LT(test_max_difference(part_mesh_queue.records[0].bone_matrices[0], identity_matrix()), 1e-4f)
        << "offset x bind pose is the identity";
    // The test media have no device geometry: take the record back.
    resize_part_mesh_queue(0);
    part_mesh_queue.influence_buckets[2].clear();
    part_mesh_queue.influence_buckets[0].clear();
    end();
}

// ---- Loading, loss, expiry --------------------------------------------------

TEST_F(effect_draw, an_effect_draws_once_its_files_come_through_the_loader)
{
    add_effect("quad.e3d", effect_of({part_of(1, "opaque.spr", 30, 30, 1)}));
    const uint32_t lit = part_over(background, texel_with_alpha(255), part_colour, 1);
    // The three ways for files to arrive: at once in the frame, through the background loader, and
    // through the loader with multithreaded Direct3D.
    for (const char* config : {"enable_background_loader=0\n", "enable_background_loader=1\n",
                               "enable_background_loader=1\nenable_multithreaded_d3d=1\n"}) {
        SCOPED_TRACE(config);
        start(config);
        // Up to 400 frames may pass before the quad appears, and their calls are not needed, so
        // the log is switched off.
        d3d().script.device.record_calls = false;
        _effect_instance_shell_t* i = place("quad.e3d");
        bool drawn = false;
        // The loader works in real time while the clock is scripted, so the loop sleeps for real
        // and moves the clock on by 1 ms a try. It gives up after about two seconds of sleeping.
        // The effect was not started and shows its first moment throughout, so the picture does
        // not depend on the try that succeeds.
        for (int attempt = 0; attempt < 400 && !drawn; ++attempt) {
            drawn = near_colour(pixel_at(frame_of({i}, attempt), 0, 0), lit);
            if (!drawn)
                Sleep(5);
        }
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(shows_rectangle(frame_of({i}, 500), -15, 15, -15, 15, lit));
        release_instances();
        the_shell.shutdown();
    }
}

TEST_F(effect_draw, after_a_device_reset_every_kind_draws_the_same)
{
    effect_fixture_part q = part_of(1, "opaque.spr", 20, 20, 1);
    // The three parts stand side by side, the quad from x = -45 to -25, the ring within 20 of the
    // origin and the dome from 23 to 47, so each can be compared on its own.
    q.base_position[0] = -35;
    effect_fixture_part ring = part_of(4, "opaque.spr", 20, 10, 1);
    ring.depth = 0;
    ring.segments = 24;
    ring.size = {{0, {1, 1, 1}}, {1000, {1, 1, 1}}};
    effect_fixture_part d = part_of(3, "half.spr", 12, 1, 0);
    d.base_position[0] = 35;
    d.segments = 3;
    d.dome_segments = 16;
    add_effect("kinds.e3d", effect_of({q, ring, d}));
    start();
    _effect_instance_shell_t* i = place("kinds.e3d");
    const std::vector<uint32_t> before = frame_of({i});
    // The results are scripted after the first picture, so the loss strikes the next present. The
    // not-reset answer then tells the module that the lost device can be reset, and the frame
    // after it has to recreate its resources and draw.
    d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
    begin();
    end();  // the present reports the loss
    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
    const std::vector<uint32_t> after = frame_of({i});
    EXPECT_TRUE(agrees_with(after, before));
    // x = 15 is in the middle of the ring's band from 10 to 20.
    EXPECT_TRUE(near_colour(pixel_at(after, 15, 0), part_over(background, texel_with_alpha(255), part_colour, 1)))
        << "the animated ring through the new dynamic buffer";
}

TEST_F(effect_draw, preloading_at_submission_preloads_each_kind_in_order_and_leaves_the_picture_as_it_is)
{
    // Every kind whose geometry is preloaded: quad, static and animated
    // rings (an animated ring's vertices are in memory, not a resource),
    // dome and mesh part.
    strip s;
    add_quad(s, -8, 8, -4, 4, 0);
    folder.write("rigid.msh", build_mesh_file(fixture_of(s, false)));
    effect_fixture_part q = part_of(1, "opaque.spr", 16, 16, 1);
    q.base_position[0] = -40;
    effect_fixture_part baked = part_of(4, "opaque.spr", 12, 6, 1);
    baked.depth = 0;
    baked.segments = 16;
    baked.base_position[0] = -15;
    effect_fixture_part animated = baked;
    animated.base_position[0] = 15;
    animated.size = {{0, {1, 1, 1}}, {1000, {1, 1, 1}}};
    effect_fixture_part d = part_of(3, "half.spr", 10, 1, 0);
    d.base_position[0] = 40;
    d.segments = 3;
    d.dome_segments = 12;
    effect_fixture_part mesh = part_of(6, "opaque.spr", 1, 1, 0);
    mesh.mesh_name = "rigid.msh";
    mesh.base_position[2] = 30;
    add_effect("kinds.e3d", effect_of({q, baked, animated, d, mesh}));
    // Every texture and buffer wrapped, so that the log shows its PreLoad.
    script = [](direct3d_script& s) { s.device.wrap_resources = true; };
    std::vector<uint32_t> pictures[2];
    // The first turn runs with preloading off and gives the reference picture, the second with it
    // on; the value doubles as the index into pictures.
    for (int preload : {0, 1}) {
        SCOPED_TRACE(preload);
        start("enable_background_loader=0\npreload_gpu_resources_on_batching=" + std::to_string(preload) + "\n");
        _effect_instance_shell_t* i = place("kinds.e3d");
        frame_of({i});  // loaded
        begin();
        submit(i);
        // The queues are inspected between submit and read_back, since the flush in read_back
        // empties them. The counts also make the indexing below valid: the static ring is strip
        // record 0, the animated one record 1.
        ASSERT_EQ(part_quad_queue.records.size(), 1u);
        ASSERT_EQ(part_strip_queue.records.size(), 2u);
        ASSERT_EQ(part_indexed_queue.records.size(), 1u);
        ASSERT_EQ(part_mesh_queue.count, 1u);
        void* content = nullptr;
        ASSERT_TRUE(acquire_media(i->effect, false, &content));
        effect_t* effect = static_cast<effect_t*>(content);
        const part_mesh_record& mesh_record = part_mesh_queue.records[0];
        // Part by part in the effect's order, each its texture first, then:
        // the unit quad; the static ring's buffer; nothing for the animated
        // ring; the dome's vertices, then its indices; the mesh's likewise.
        const std::vector<const void*> in_order = {
            part_quad_queue.records[0].texture, unit_quad_vertex_buffer,
            part_strip_queue.records[0].texture, effect->get_part(1)->get_ring_vertices(),
            part_strip_queue.records[1].texture,
            part_indexed_queue.records[0].texture, effect->get_part(3)->get_vertex_buffer(),
            effect->get_part(3)->get_index_buffer(),
            mesh_record.texture, mesh_record.mesh->get_vertex_buffer(), mesh_record.mesh->get_index_buffer(),
        };
        for (const void* resource : in_order)
            ASSERT_NE(resource, nullptr);
        pictures[preload] = read_back();
        std::vector<const void*> preloaded;
        // The mark was set by begin, after the loading frame, so what was preloaded while loading
        // is not counted.
        for (const device_call& c : calls_since_mark())
            if (c.method == device_method::preload)
                preloaded.push_back(reinterpret_cast<const void*>(c.args[0]));
        end();
        EXPECT_EQ(preloaded, preload ? in_order : std::vector<const void*>());
        release_instances();
        the_shell.shutdown();
    }
    EXPECT_TRUE(agrees_with(pictures[1], pictures[0]));
    // The animated ring's band lies between 6 and 12 around x = 15, so 9 from its centre is well
    // inside. Without this check two equally empty pictures would agree.
    EXPECT_TRUE(near_colour(pixel_at(pictures[1], 15 + 9, 0),
                            part_over(background, texel_with_alpha(255), part_colour, 1)));
}

TEST_F(effect_draw, an_expired_effect_and_sprite_load_again_and_draw_the_same)
{
    add_effect("quad.e3d", effect_of({part_of(1, "opaque.spr", 30, 30, 1)}));
    start("enable_background_loader=0\nmedia_guarantee_period=1\n");
    _effect_instance_shell_t* i = place("quad.e3d");
    const std::vector<uint32_t> first = frame_of({i}, 100);
    // The handle outlives the content: the same table entry goes from ready to idle when the media
    // expires, and the instance loads it again through the handle it still holds.
    const media_handle handle = i->effect;
    ASSERT_EQ(media_table[handle].media->state, task_state_ready);
    begin(5000);
    end();  // nothing used for five seconds: expired at the frame's end
    EXPECT_EQ(media_table[handle].media->state, task_state_idle);
    std::vector<uint32_t> again = frame_of({i}, 5100);
    // The reload may take more than one frame, as the sprite is known once the effect is there. Up
    // to four more frames are allowed, 100 ms apart, before the pictures are compared.
    for (int k = 1; k < 5 && !near_colour(pixel_at(again, 0, 0), pixel_at(first, 0, 0)); ++k)
        again = frame_of({i}, 5100 + 100 * k);
    EXPECT_TRUE(agrees_with(again, first));
}

TEST_F(effect_draw, the_object_technique_is_absent_when_the_unit_quad_cannot_be_made)
{
    // One result is scripted, for the first vertex buffer made, and that is the unit quad.
    // Initialization must still succeed, leaving the object technique and its state set at 0.
    script = [](direct3d_script& s) { s.device.results[device_method::create_vertex_buffer] = {E_OUTOFMEMORY}; };
    folder.write("config.ini", "[Client]\nenable_background_loader=0\n");
    // start is not used here because it asserts that the object technique exists.
    ASSERT_TRUE(shell->initialize(window.handle(), target_size, target_size, false));
    EXPECT_EQ(object_technique, 0u);
    EXPECT_EQ(unit_quad_vertex_buffer, nullptr);
    EXPECT_EQ(effect_part_state_set_id(), 0u);
    EXPECT_NE(text_technique, 0u) << "the other techniques stand";
}

}  // namespace
