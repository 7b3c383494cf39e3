// The object technique on Wine's real Direct3D 9 behind the Direct3D double:
// placed models submitted straight to the technique, drawn under a view and
// projection set through gpu_t, read back as pixels and compared with the
// shapes they must cover; the double rewrites the adapter's caps into each
// skinning form and records the calls that show the path and the flush.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/caps_summary.h"
#include "device/gpu.h"
#include "include/shell.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/mesh.h"
#include "model/model.h"
#include "platform/d3dx_math.h"
#include "platform/d3dx_skin_core.h"
#include "model/material.h"
#include "render/mesh_draw_paths.h"
#include "render/object_technique.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/shell_object.h"
#include "tests/win/bone_poses.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/mesh_strips.h"
#include "tests/win/picture_comparison.h"
#include "tests/win/render_target_reading.h"
#include "tests/win/seam_guard.h"
#include "tests/win/skinning_cards.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tools/animation_fixtures.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"
#include "tools/mesh_fixtures.h"

namespace {

// Side of the square window, device and render target. Pixels read back are indexed y *
// target_size + x, and begin() gives look_from_above the same extent.
constexpr int target_size = 128;
constexpr float pi = 3.14159265f;

// Texel (200, 160, 80) times tint (255, 128, 255).
constexpr uint32_t texel = 0xFFC8A050u;
constexpr uint32_t tint = 0xFFFF80FFu;
// Each channel is texel * tint / 255: red 200 * 255 / 255 = 200 (C8), green 160 * 128 / 255 =
// 80.3, taken as 80 (50), blue 80 unchanged (50). Only green is changed by the tint, so a draw
// without the tint shows green 160, far outside the tolerance of 6.
constexpr uint32_t tinted = 0xFFC85050u;
// What a pixel shows where nothing was drawn; start() switches clear_background on in the
// configuration.
constexpr uint32_t background = 0xFF000000u;

// ---- Geometry -------------------------------------------------------------

// Three bones across two joints, two influences at each inner joint: a
// face of the middle segment touches all three bones.
strip three_bone_strip()
{
    // jointed_strip puts two vertices at each x, so the middle segment uses vertices 2 to 5, with
    // bones 0 and 1 at x = -10 and bones 1 and 2 at x = 10. The weights of each joint add up to 1,
    // which pre_bent_fixture needs because it sums without normalising. The bone count is passed
    // by hand, as jointed_strip does not derive it from the weights.
    return jointed_strip({-30, -10, 10, 30},
                         {{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 0.5f}, {2, 0.5f}}, {{2, 1.0f}}}, 3);
}

// The 8 by 8 size must match the width and height that SetUp passes to encode_png.
std::vector<uint32_t> solid_pixels(uint32_t colour)
{
    return std::vector<uint32_t>(8 * 8, colour);
}

// Left half (u < 0.5) fully transparent, right half opaque texel.
std::vector<uint32_t> half_transparent_pixels()
{
    // Columns 0 to 3 have alpha 0 but white colour, so if their alpha were ignored they would show
    // as the bare tint and not pass for background. A quad from add_quad runs u from 0 to 1 along
    // x, so these columns cover the half of it with the lower x.
    std::vector<uint32_t> pixels(8 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            pixels[y * 8 + x] = x < 4 ? 0x00FFFFFFu : texel;
    return pixels;
}

material_fixture material_with(const std::string& texture)
{
    // One material with one texture, given by file name alone: the image lies in m/Texture, while
    // the material file itself is written to m.
    material_fixture fixture;
    material_fixture_material material;
    material.properties = {1001, 202};
    material.textures.push_back({texture, {105}});
    fixture.materials.push_back(material);
    return fixture;
}

// ---- Caps ------------------------------------------------------------------

void real_card(direct3d_script&) {}
// A plain function, like the empty real_card, so that its address can stand in the card column of
// a test's rows.
void mixed_card(direct3d_script& s)
{
    profile_mixed_vertex_processing(s);
}

// ---- Fixture ---------------------------------------------------------------

class object_technique_test : public ::testing::Test {
protected:
    // Installs the double and writes the common textures and materials, but starts no device. A
    // test first writes its meshes and, if it wants other caps, sets script; then it calls
    // start(), because the double is prepared while the device layer is being brought up.
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        // Reads script when a double is made, not when this hook is installed, so a test can
        // change the card between two calls of start(). With script empty the adapter's own caps
        // stay as they are.
        prepare_direct3d_double = [this](direct3d_double& made) {
            if (script)
                script(made.script);
        };
        std::filesystem::create_directories(folder.file("m/Texture"));
        folder.write("m/Texture/skin.png", encode_png(solid_pixels(texel), 8, 8, true));
        folder.write("m/Texture/half.png", encode_png(half_transparent_pixels(), 8, 8, true));
        folder.write("m/skin.mat", build_material_file(material_with("skin.png")));
        folder.write("m/half.mat", build_material_file(material_with("half.png")));
    }
    void TearDown() override
    {
        // Tests that loop over rows have already shut the shell down after their last row, so this
        // may be a second call in a row. The hook is cleared because its lambda holds this
        // fixture's address and would outlive it.
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
    }

    void start(const std::string& config = "")
    {
        // Settings go back to their defaults first, so a value read from one row's configuration
        // cannot carry over into the next row of the same test.
        settings = settings_block();
        // The test's own lines are appended last and so fall into the same [Client] section. Each
        // must be a whole key=value line, as in "model_alpha_test=1\n".
        folder.write("config.ini", "[Client]\nclear_background=1\nenable_background_loader=0\nenable_32bits_color=1\n"
                                   "use_compressed_texture_format=0\n" +
                                       config);
        ASSERT_TRUE(shell->initialize(window.handle(), target_size, target_size, false));
        ASSERT_NE(object_technique, 0u);
    }

    // Looked up on each use and not kept, because a test that starts the shell several times gets
    // a new double, with a new call log, each time.
    direct3d_double& d3d() { return *direct3d_double::latest(); }

    // The name is the bare one that model_of takes: "quad" is written to m/quad.msh here and asked
    // for under the same path there.
    void add_mesh(const std::string& name, const mesh_fixture& fixture)
    {
        folder.write("m/" + name + ".msh", build_mesh_file(fixture));
    }
    void add_animation(const std::string& name, const animation_fixture& set)
    {
        folder.write("m/" + name + ".ani", build_animation_file(set));
    }

    model_t model_of(const std::string& mesh, const std::string& material = "skin",
                     const std::string& animation = "")
    {
        // Only the mesh, material and tint are filled in, so position, rotation and scale keep the
        // defaults of model_t until a test sets them. The animation fields are set only when an
        // animation is named; a skinned mesh asked for without one serves the part test, which
        // brings its own bone matrices.
        model_t m;
        m.mesh = find_or_create_media(mesh_media_type, ("m/" + mesh + ".msh").c_str(), 0);
        m.material = find_or_create_media(material_media_type, ("m/" + material + ".mat").c_str(), 0);
        m.tint = tint;
        if (!animation.empty()) {
            m.animation_set =
                find_or_create_media(animation_set_media_type, ("m/" + animation + ".ani").c_str(), 0);
            m.animation = 0;
            m.start_time = 1e-6f;
            m.loop = 1;
        }
        return m;
    }

    mesh_t* mesh_of(const model_t& m)
    {
        // The pointer starts as null and the result of acquire_media is not looked at, so callers
        // that use the mesh directly assert that what they get is not null.
        void* out = nullptr;
        acquire_media(m.mesh, false, &out);
        return static_cast<mesh_t*>(out);
    }

    // Opens a frame and sets the camera. Both must happen before to_screen is used, since it reads
    // the matrix that the camera produces.
    void begin()
    {
        ASSERT_TRUE(shell->begin_frame(0, 0));
        look_from_above(float(target_size), float(target_size));
        // Taken after the camera is set, so calls_since_mark() holds what the technique sends and
        // not the view and projection calls of the frame's own setup.
        mark = d3d().device_calls.size();
    }
    void end() { shell->end_frame(); }

    // Submitting only queues the model. Draw calls and pixels appear when flush_render_queue runs,
    // which read_back() does for the tests that compare pictures.
    void submit(model_t& m) { submit_to_render_technique(object_technique, &m, 0); }

    // Draws what is queued and reads the whole render target.
    std::vector<uint32_t> read_back()
    {
        // The flush must come before the read, or submitted models would still be waiting in the
        // queue and the picture would lack them. Tests call this between begin() and end().
        flush_render_queue();
        return read_render_target(target_size, target_size);
    }

    std::vector<device_call> calls_since_mark() const { return direct3d_double::latest()->calls_since(mark); }

    // Applied to each double as it is made, so it has to be set before start(). Looping tests set
    // it back to null after the shutdown of each row.
    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    // Refers into root, so root must stay declared above it: members are initialised in the order
    // of their declaration.
    temp_folder& folder = root.folder;
    test_window window{target_size, target_size};
    shell_t* shell = CreateVistalShell();
    // An index into the call log of the latest double. After a new start() it means nothing until
    // begin() sets it again.
    size_t mark = 0;
};

// ---- Shapes on screen -----------------------------------------------------

struct screen_point {
    float x, y;
};

// Maps a scene point to pixels with the matrix the device layer holds now; D3DXVec3TransformCoord
// also divides by w. It needs a started shell and the camera from begin(), so expected shapes are
// worked out before the shell is shut down.
screen_point to_screen(float x, float y, float z)
{
    const D3DXVECTOR3 scene(x, y, z);
    D3DXVECTOR3 s;
    D3DXVec3TransformCoord(&s, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix()));
    return {s.x, s.y};
}

// A convex polygon on screen, corners in either winding.
struct screen_polygon {
    // Listed in order round the outline. Two equal neighbours would make an edge of length zero,
    // and inside_distance divides by that length; an empty list would count every point as inside.
    std::vector<screen_point> corners;

    // Signed distance inward from the nearest edge; negative outside.
    float inside_distance(float px, float py) const
    {
        // The sum is twice the signed area, and its sign tells the winding. The square (0, 0),
        // (10, 0), (10, 10), (0, 10) gives 0 + 100 + 100 + 0 = 200, and walked backwards -200.
        // Multiplying by that sign makes inward positive for both.
        float area = 0;
        for (size_t i = 0; i < corners.size(); ++i) {
            const screen_point& a = corners[i];
            const screen_point& b = corners[(i + 1) % corners.size()];
            area += a.x * b.y - b.x * a.y;
        }
        const float sign = area > 0 ? 1.0f : -1.0f;
        float nearest = 1e9f;
        for (size_t i = 0; i < corners.size(); ++i) {
            const screen_point& a = corners[i];
            const screen_point& b = corners[(i + 1) % corners.size()];
            const float ex = b.x - a.x, ey = b.y - a.y;
            const float length = std::sqrt(ex * ex + ey * ey);
            // The cross product of edge and point, divided by the edge length, is the distance to
            // the edge's line. In the 10 by 10 square the point (3, 5) gives 5, 7, 5 and 3, so the
            // result is 3; (-2, 5) gives -2. Outside a corner this is less than the true distance:
            // (-3, -4) gives -4 where the corner is 5 away.
            const float d = sign * (ex * (py - a.y) - ey * (px - a.x)) / length;
            nearest = std::min(nearest, d);
        }
        return nearest;
    }
};

// Scene corners of a mesh rectangle x0..x1, z0..z1 of a free model placed
// at (px, py, pz), turned by r about z and scaled by (sx, 1, sz): mesh x
// runs along the scene's x turned by r, mesh z along the scene's -y, and
// the model stands 4 above its position.
screen_polygon placed_rectangle(float x0, float x1, float z0, float z1, float px, float py, float pz, float r,
                                float sx = 1, float sz = 1)
{
    screen_polygon polygon;
    const float c = std::cos(r), s = std::sin(r);
    const float xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1};
    for (int i = 0; i < 4; ++i) {
        // Scaling comes before the turn because it acts along the mesh's own axes. With scale (2,
        // 1, 1.5), a turn of pi / 6 and position (12, -8, 3), the corner (-10, -5) becomes X =
        // -20, Y = 7.5, is turned to (-21.07, -3.5) and lands at (-9.07, -11.5, 7).
        const float X = sx * xs[i], Y = -sz * zs[i];
        polygon.corners.push_back(to_screen(X * c - Y * s + px, X * s + Y * c + py, pz + 4.0f));
    }
    return polygon;
}

// Every pixel more than `margin` from the edges of the shapes shows
// `inside` within the union and `outside` elsewhere.
::testing::AssertionResult covers_exactly(const std::vector<uint32_t>& pixels,
                                          const std::vector<screen_polygon>& shapes, uint32_t inside,
                                          uint32_t outside, float margin = 2.0f, int tolerance = 6)
{
    int checked_inside = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < target_size; ++y)
        for (int x = 0; x < target_size; ++x) {
            // The largest distance over the shapes is positive as soon as one shape holds the
            // pixel, which makes this the union. Direct3D 9 puts pixel centres on whole screen
            // coordinates, so (x, y) is tested without adding a half.
            float best = -1e9f;
            for (const screen_polygon& shape : shapes)
                best = std::max(best, shape.inside_distance(float(x), float(y)));
            bool near_edge = std::fabs(best) < margin;
            for (const screen_polygon& shape : shapes)
                near_edge = near_edge || std::fabs(shape.inside_distance(float(x), float(y))) < margin;
            // Edges of every shape count here, even those lying inside another shape, so a seam
            // between two touching or overlapping shapes is left out along with the outer outline.
            if (near_edge)
                continue;
            const bool in = best > 0;
            checked_inside += in ? 1 : 0;
            if (!near_colour(pixels[size_t(y) * target_size + x], in ? inside : outside, tolerance)) {
                // Only the first wrong pixel is described and the rest are counted, which keeps
                // the failure message short when a whole shape is missing.
                if (wrong++ == 0) {
                    const rgb g = rgb_of(pixels[size_t(y) * target_size + x]);
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is (" + std::to_string(g.r) +
                            ", " + std::to_string(g.g) + ", " + std::to_string(g.b) + ")" +
                            (in ? " inside" : " outside");
                }
            }
        }
    // Guards against an empty comparison: a shape that falls off the target or is thinner than its
    // margins leaves only outside pixels, and a blank picture would then pass.
    if (checked_inside < 20)
        return ::testing::AssertionFailure() << "only " << checked_inside << " pixels inside the shape";
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels wrong, first " << first;
    return ::testing::AssertionSuccess();
}

// Two pictures agree away from the reference's edges.
::testing::AssertionResult agrees_with(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                       int margin = 2, int tolerance = 8)
{
    // The second picture is the reference. The life-cycle tests pass 0 for both margin and
    // tolerance, since there the same draw is repeated and no difference is expected.
    return pictures_agree(got, want, target_size, background, margin, tolerance);
}

// ---- Call-log helpers -----------------------------------------------------

bool is_render_state(const device_call& c, uint32_t state)
{
    return c.method == device_method::set_render_state && c.args[0] == state;
}

// Counts the calls that sent this value, not whether the state is in force at the end; a state
// sent twice counts twice.
size_t count_render_state(const std::vector<device_call>& calls, uint32_t state, uint32_t value)
{
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const device_call& c) {
        return is_render_state(c, state) && c.args[1] == value;
    }));
}

std::vector<float> matrix_floats(const D3DMATRIX* m)
{
    // Sixteen floats row by row from _11 to _44, the same order in which the call log is compared.
    return std::vector<float>(&m->_11, &m->_11 + 16);
}

bool floats_near(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    // The tolerance is absolute for expected values up to 1 and relative above: 0.0001 for 0, but
    // about 0.077 for 765.01. It is scaled by b, so the expected values go second.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f * std::max(1.0f, std::fabs(b[i])))
            return false;
    return true;
}

// After the flush, the view and c1 to c4 are what the device layer holds.
void expect_view_and_projection_constants_restored(const std::vector<device_call>& calls)
{
    // Only the last write matters, because the technique may change both the view and c1 many
    // times during a flush as long as it puts them back.
    const device_call* last_view = nullptr;
    const device_call* last_c1 = nullptr;
    bool view_changed = false, c1_changed = false;
    for (const device_call& c : calls) {
        if ((c.method == device_method::set_transform || c.method == device_method::multiply_transform) &&
            c.args[0] == D3DTS_VIEW) {
            view_changed = true;
            last_view = &c;
        }
        if (c.method == device_method::set_vertex_shader_constant_f && c.args[0] == 1) {
            c1_changed = true;
            last_c1 = &c;
        }
    }
    // A flush that never touched the view has nothing to restore and passes. Otherwise the last
    // call must be a plain set with the device layer's own matrix; ending on a multiply would mean
    // a model's placement is still folded into the view.
    if (view_changed) {
        EXPECT_EQ(last_view->method, device_method::set_transform) << "the folded view is put back";
        EXPECT_TRUE(floats_near(last_view->floats, matrix_floats(current_gpu->get_view_matrix())));
    }
    if (c1_changed) {
        // The third argument is the number of registers, and four of them starting at c1 hold the
        // whole matrix.
        EXPECT_EQ(last_c1->args[2], 4u);
        EXPECT_TRUE(floats_near(last_c1->floats, matrix_floats(current_gpu->get_transposed_view_projection_matrix())))
            << "c1 to c4 hold the view-projection again";
    }
}

// ---- Rigid models ---------------------------------------------------------

TEST_F(object_technique_test, a_rigid_model_covers_its_placement_with_texture_times_tint)
{
    // Every value is chosen to be lopsided: a position off centre, a turn that is no quarter and
    // two different scales. Swapped axes or scaling after the turn would then move the outline by
    // more than the margin.
    strip quad;
    add_quad(quad, -10, 10, -5, 5, 0);
    add_mesh("quad", fixture_of(quad, false));
    start();
    model_t m = model_of("quad");
    m.position[0] = 12;
    m.position[1] = -8;
    m.position[2] = 3;
    m.rotation = pi / 6;
    m.scale[0] = 2.0f;
    m.scale[2] = 1.5f;
    begin();
    submit(m);
    const std::vector<uint32_t> pixels = read_back();
    end();
    EXPECT_TRUE(covers_exactly(pixels, {placed_rectangle(-10, 10, -5, 5, 12, -8, 3, pi / 6, 2.0f, 1.5f)}, tinted,
                               background));
}

// Draws a half-transparent quad first and an opaque model below it afterwards. The pixels behind
// the transparent half tell whether those texels wrote depth, which they do only with the alpha
// test off.
TEST_F(object_technique_test, alpha_test_keeps_transparent_texels_out_of_the_depth_buffer)
{
    strip quad, under;
    add_quad(quad, -20, 20, -10, 10, 0);
    add_quad(under, -30, 30, -20, 20, 0);
    add_mesh("quad", fixture_of(quad, false));
    add_mesh("under", fixture_of(under, false));
    struct row {
        const char* config;
        bool shows_through;
    };
    for (const row& r : {row{"model_alpha_test=1\n", true}, row{"model_alpha_test=0\n", false}}) {
        SCOPED_TRACE(r.config);
        start(r.config);
        // The half-transparent quad is nearer the eye and drawn first.
        model_t top = model_of("quad", "half");
        top.position[2] = 20;
        model_t below = model_of("under");
        begin();
        submit(top);
        // A flush of its own makes sure the upper quad is on the target, with its depth, before
        // the lower model is drawn; in one flush the order would be left to the technique.
        flush_render_queue();
        submit(below);
        const std::vector<uint32_t> pixels = read_back();
        end();
        // Left half of the top quad: transparent texels. Right half: opaque.
        const screen_point l = to_screen(-10, 0, 24), rr = to_screen(10, 0, 24), out = to_screen(-25, 0, 4);
        auto at = [&](screen_point p) { return pixels[size_t(int(p.y)) * target_size + size_t(int(p.x))]; };
        EXPECT_TRUE(near_colour(at(rr), tinted, 6)) << "opaque texels drawn";
        EXPECT_TRUE(near_colour(at(out), tinted, 6)) << "the lower model beside the top one";
        // With the test off, a transparent texel leaves the colour as it was but still writes its
        // depth, so the lower model fails the depth test there and the background stays visible.
        EXPECT_TRUE(near_colour(at(l), r.shows_through ? tinted : background, 6))
            << "the lower model behind transparent texels";
        the_shell.shutdown();
    }
}

TEST_F(object_technique_test, culling_drops_the_faces_turned_away_only_when_enabled)
{
    // Two quads side by side, wound opposite ways.
    strip pair;
    add_quad(pair, -30, -5, -10, 10, 0, false);
    add_quad(pair, 5, 30, -10, 10, 0, true);
    add_mesh("pair", fixture_of(pair, false));
    // Which of the two faces the eye: clockwise on screen is culled.
    auto clockwise = [](float x0, float x1, bool reversed) {
        // The corners follow the first triangle of add_quad, {0, 1, 2}: mesh z = -10 is scene y =
        // 10, so the walk goes (x0, 10), (x1, 10), (x1, -10). Reversed quads use {0, 2, 1}, hence
        // the swap of the last two.
        screen_point a = to_screen(x0, 10, 4), b = to_screen(x1, 10, 4), c = to_screen(x1, -10, 4);
        if (reversed)
            std::swap(b, c);
        // Screen y points down, so a positive cross product means clockwise: (0, 0), (10, 0), (10,
        // 10) gives 10 * 10 - 0 * 10 = 100.
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
    };
    for (int culling : {0, 1}) {
        SCOPED_TRACE(culling);
        start("enable_backface_culling=" + std::to_string(culling) + "\n");
        model_t m = model_of("pair");
        begin();
        submit(m);
        const std::vector<uint32_t> pixels = read_back();
        const bool first_culled = culling && clockwise(-30, -5, false);
        const bool second_culled = culling && clockwise(5, 30, true);
        end();
        // Makes sure the pair really shows one face of each winding; otherwise culling would drop
        // both quads or neither, and the expected count of one would be meaningless.
        EXPECT_NE(clockwise(-30, -5, false), clockwise(5, 30, true));
        std::vector<screen_polygon> shown;
        if (!first_culled)
            shown.push_back(placed_rectangle(-30, -5, -10, 10, 0, 0, 0, 0));
        if (!second_culled)
            shown.push_back(placed_rectangle(5, 30, -10, 10, 0, 0, 0, 0));
        EXPECT_EQ(shown.size(), culling ? 1u : 2u);
        EXPECT_TRUE(covers_exactly(pixels, shown, tinted, background));
        the_shell.shutdown();
    }
}

// ---- Skinned models -------------------------------------------------------

TEST_F(object_technique_test, a_two_bone_strip_bent_at_a_key_covers_its_bent_silhouette)
{
    // Bone 0 holds x in [-20, 0], bone 1 x in [0, 20], turned a quarter
    // about the joint: its half then runs along the mesh's -z, the scene's +y.
    strip s;
    // The two quads do not share vertices, so the joint at x = 0 exists twice, each copy wholly on
    // one bone. Nothing is blended and the bent outline is exactly two rectangles.
    add_quad(s, -20, 0, -5, 5, 0);
    add_quad(s, 0, 20, -5, 5, 1);
    add_mesh("bend2", fixture_of(s, true));
    add_animation("bend2", held_pose_animation({identity_matrix(), turn_about_y_at(pi / 2, 0)}));
    start();
    model_t m = model_of("bend2", "skin", "bend2");
    begin();
    submit(m);
    const std::vector<uint32_t> pixels = read_back();
    end();
    screen_polygon arm;
    // The quarter turn takes mesh (20, 5) to (5, -20), and since scene y is minus mesh z the arm
    // spans x from -5 to 5 and y from 0 to 20. It overlaps the other rectangle near the joint,
    // which covers_exactly treats as a union.
    arm.corners = {to_screen(-5, 0, 4), to_screen(5, 0, 4), to_screen(5, 20, 4), to_screen(-5, 20, 4)};
    EXPECT_TRUE(covers_exactly(pixels, {placed_rectangle(-20, 0, -5, 5, 0, 0, 0, 0), arm}, tinted, background));
}

// One row of the skinning-path test. The card function changes the caps the device is made with
// and thereby the path; shows_path then proves from the call log that this path was taken, because
// matching pictures would look the same on every path.
struct path_case {
    const char* name;
    void (*card)(direct3d_script&);
    // What the flush's call log must show.
    std::function<void(const std::vector<device_call>&)> shows_path;
    // Fixed-function indexed blending, which Wine's rasteriser does not
    // do (its adapter reports MaxVertexBlendMatrixIndex 0): its pixels are
    // compared only where the real adapter can index.
    bool indexed = false;
};

// Whether the real adapter, caps unrewritten, blends indexed matrices.
bool real_adapter_indexes()
{
    // Asks the wrapped Direct3D object directly, because the double would answer with the
    // rewritten caps. A failed query counts as not being able to index.
    D3DCAPS9 caps = {};
    IDirect3D9* real = direct3d_double::latest()->real();
    return SUCCEEDED(real->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)) && caps.MaxVertexBlendMatrixIndex > 0;
}

// Before each draw of a fixed-function path, the world matrix of every
// slot the combination fills is the pose of its bone (the offsets are
// identity): slots below the palette for indexed, below the combination's
// blend matrices for blended.
void expect_palette_world_matrices(const std::vector<device_call>& calls, mesh_t* mesh,
                                   const std::vector<D3DXMATRIX>& poses)
{
    // One entry per range, matched to the draws by position, so the calls passed in must contain
    // the draws of this mesh alone and in range order.
    const auto* combinations = static_cast<const D3DXBONECOMBINATION*>(mesh->get_ranges());
    // Holds the matrix last sent for each slot and is not cleared between draws, since world
    // matrices stay in force on the device until they are replaced.
    std::map<uint32_t, std::vector<float>> world;
    uint32_t draw = 0;
    for (const device_call& c : calls) {
        // Direct3D numbers the world matrices from 256, so 256 is slot 0, 257 slot 1 and 511 the
        // last slot, 255.
        if (c.method == device_method::set_transform && c.args[0] >= 256 && c.args[0] < 512)
            world[uint32_t(c.args[0] - 256)] = c.floats;
        if (c.method != device_method::draw_indexed_primitive)
            continue;
        ASSERT_LT(draw, mesh->get_range_count());
        const D3DXBONECOMBINATION& combination = combinations[draw];
        // A palette size other than zero means indexed blending, with the same number of slots for
        // every range. With zero the count is the range's own number of influences.
        const uint32_t slots = mesh->get_palette_size() ? mesh->get_palette_size() : mesh->get_range_influences(draw);
        for (uint32_t j = 0; j < slots; ++j) {
            const DWORD b = combination.BoneId[j];
            if (b == unused_bone)
                continue;
            ASSERT_LT(b, poses.size());
            // A slot that was never sent appears in the map as an empty list, which floats_near
            // refuses because of its size, so a missing matrix fails just as a wrong one does.
            EXPECT_TRUE(floats_near(world[j], matrix_floats(&poses[b]))) << "draw " << draw << " slot " << j;
        }
        ++draw;
    }
    // Without this count a flush that drew only some of the ranges, or none, would pass.
    EXPECT_EQ(draw, mesh->get_range_count());
}

bool any_call(const std::vector<device_call>& calls, const std::function<bool(const device_call&)>& match)
{
    return std::any_of(calls.begin(), calls.end(), match);
}

std::vector<path_case> path_cases()
{
    // A null shader is logged as 0, so binding one does not count. c5 is the first register behind
    // c0 and the view-projection in c1 to c4.
    auto shader = [](const std::vector<device_call>& calls) {
        EXPECT_TRUE(any_call(calls, [](const device_call& c) {
            return c.method == device_method::set_vertex_shader && c.args[0] != 0;
        })) << "a skinning shader is bound";
        EXPECT_TRUE(any_call(calls, [](const device_call& c) {
            return c.method == device_method::set_vertex_shader_constant_f && c.args[0] >= 5;
        })) << "the palette goes to c5 onwards";
    };
    // World matrix 256 is slot 0, which any unskinned draw also uses; only 257 and above shows
    // that a palette is being filled.
    auto indexed = [](const std::vector<device_call>& calls) {
        EXPECT_GT(count_render_state(calls, D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE), 0u);
        EXPECT_TRUE(any_call(calls, [](const device_call& c) {
            return c.method == device_method::set_transform && c.args[0] >= 257;
        })) << "palette slots above 0 as world matrices";
    };
    auto blended = [](const std::vector<device_call>& calls) {
        EXPECT_EQ(count_render_state(calls, D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE), 0u);
        // The value is the number of weights per vertex, and n weights blend n + 1 matrices, so 1
        // and 2 stand for two and three matrices. Blending with no shader bound is what sets this
        // path apart.
        EXPECT_GT(count_render_state(calls, D3DRS_VERTEXBLEND, 1) + count_render_state(calls, D3DRS_VERTEXBLEND, 2),
                  0u);
        EXPECT_FALSE(any_call(calls, [](const device_call& c) {
            return c.method == device_method::set_vertex_shader && c.args[0] != 0;
        }));
    };
    // The middle face of the strip needs three matrices, more than the two this card offers, so
    // the draw must move to software processing. The other checker is captured by copy because the
    // rows outlive this function.
    auto blended_in_software = [blended](const std::vector<device_call>& calls) {
        blended(calls);
        EXPECT_TRUE(any_call(calls, [](const device_call& c) {
            return c.method == device_method::set_software_vertex_processing && c.args[0] == TRUE;
        })) << "three blend matrices on a card of two";
        EXPECT_GT(count_render_state(calls, D3DRS_VERTEXBLEND, 2), 0u);
    };
    return {
        {"real caps: shader", real_card, shader},
        {"index 11: indexed", indexed_card, indexed, true},
        {"index 0, four matrices: blended", blending_card, blended},
        {"mixed, two matrices: blended in software", mixed_card, blended_in_software},
        {"one matrix: indexed", one_matrix_card, indexed, true},
    };
}

TEST_F(object_technique_test, every_skinning_path_draws_the_bent_strip_as_the_pre_bent_rigid_strip)
{
    const strip s = three_bone_strip();
    // Bones 1 and 2 both turn about x = -10, by different angles, so a matrix in the wrong slot
    // shows. The vertex (10, 5), half on each, goes to (9.82, -5.67) and (4.33, -14.82) and is
    // drawn at their mean (7.08, -10.25), which pre_bent_fixture computes on the CPU.
    const std::vector<D3DXMATRIX> poses = {identity_matrix(), turn_about_y_at(pi / 6, -10),
                                           turn_about_y_at(pi / 3, -10)};
    add_mesh("three", fixture_of(s, true));
    add_mesh("three_bent", pre_bent_fixture(s, poses));
    add_animation("three", held_pose_animation(poses));
    for (const path_case& c : path_cases()) {
        SCOPED_TRACE(c.name);
        // Must precede start(), since the caps are rewritten while the double is made and the
        // meshes are built for the card found then.
        script = c.card;
        start();
        model_t reference = model_of("three_bent");
        model_t skinned = model_of("three", "skin", "three");
        begin();
        submit(reference);
        const std::vector<uint32_t> want = read_back();
        end();
        begin();
        submit(skinned);
        const std::vector<uint32_t> got = read_back();
        // begin() has moved the mark, so the reference frame is left out, and the copy is taken
        // before end() so the calls that close the frame are left out too.
        const std::vector<device_call> calls = calls_since_mark();
        end();
        mesh_t* mesh = mesh_of(skinned);
        ASSERT_NE(mesh, nullptr);
        // Without influences the mesh would have loaded as rigid, and the comparison would say
        // nothing about skinning.
        EXPECT_GT(mesh->get_max_influences(), 0u);
        if (!c.indexed || real_adapter_indexes()) {
            EXPECT_TRUE(agrees_with(got, want));
        }
        c.shows_path(calls);
        // Only the fixed-function forms have an FVF and take their bones as world matrices; the
        // shader form sends its palette as constants, which its row already checks.
        if (mesh->get_fvf() != 0)
            expect_palette_world_matrices(calls, mesh, poses);
        expect_view_and_projection_constants_restored(calls);
        the_shell.shutdown();
        script = nullptr;
    }
}

// The effect mesh-part twins, called directly on records made here (placed
// effects reach them through the effect part queues, which
// effect_draw_tests covers): a part's world and bone matrices give the
// picture a model of the same pose gives, its colour is the texture factor,
// and an alpha-blended part writes depth only around its own draws.
TEST_F(object_technique_test, a_part_mesh_draws_as_the_model_of_the_same_pose_inside_its_blend_states)
{
    const strip s = three_bone_strip();
    const std::vector<D3DXMATRIX> poses = {identity_matrix(), turn_about_y_at(pi / 6, -10),
                                           turn_about_y_at(pi / 3, -10)};
    add_mesh("three", fixture_of(s, true));
    add_mesh("three_bent", pre_bent_fixture(s, poses));
    struct row {
        const char* name;
        void (*card)(direct3d_script&);
    };
    for (const row& r : {row{"shader", real_card}, row{"blended", blending_card}, row{"indexed", indexed_card}}) {
        SCOPED_TRACE(r.name);
        script = r.card;
        start();
        model_t reference = model_of("three_bent");
        begin();
        submit(reference);
        const std::vector<uint32_t> want = read_back();
        end();

        part_mesh_record part;
        // The model serves only to load the mesh; its placement and tint are not used, as the
        // record carries its own world matrix and colour.
        part.mesh = mesh_of(model_of("three"));
        ASSERT_NE(part.mesh, nullptr);
        ASSERT_GT(part.mesh->get_max_influences(), 0u);
        void* material = nullptr;
        ASSERT_TRUE(acquire_media(model_of("three").material, false, &material));
        void* texture = nullptr;
        ASSERT_TRUE(acquire_media(static_cast<material_t*>(material)->get_subset(0)->get_texture(), false, &texture));
        part.texture = static_cast<IDirect3DTexture9*>(texture);
        part.color = tint;
        part.bone_matrices = poses;
        // Where a free model at the origin stands: upright, 4 above.
        D3DXMatrixRotationX(&part.world, pi / 2);
        // The turn about x takes mesh (x, 0, z) to (x, -z, 0), and _43 is the height in a
        // row-vector matrix. So (30, 0, 5) lands at (30, -5, 4), where a free model at the origin
        // has it.
        part.world._43 = 4.0f;
        for (uint32_t blend_mode : {0u, 1u}) {
            SCOPED_TRACE(blend_mode);
            part.blend_mode = blend_mode;
            begin();
            // The part is drawn by a direct call and not through a queue, so the test itself
            // selects the state set that the draw relies on.
            current_gpu->select_state_set(mesh_state_set_id());
            // Taken after the state set is selected, so the states counted below come from the
            // part's own draw.
            const size_t before = d3d().device_calls.size();
            draw_part_mesh_skinned(&part);
            const std::vector<device_call> calls(d3d().device_calls.begin() + before, d3d().device_calls.end());
            const std::vector<uint32_t> got = read_back();
            end();
            if (!(std::string(r.name) == "indexed" && !real_adapter_indexes())) {
                EXPECT_TRUE(agrees_with(got, want));
            }
            // A part brings a complete world matrix, so nothing has to be folded into the view or
            // into c1 to c4, unlike a model's flush, which may change both and restore them.
            EXPECT_FALSE(any_call(calls, [](const device_call& c) {
                return (c.method == device_method::set_transform || c.method == device_method::multiply_transform) &&
                       c.args[0] == D3DTS_VIEW;
            })) << "the view is not touched";
            EXPECT_FALSE(any_call(calls, [](const device_call& c) {
                return c.method == device_method::set_vertex_shader_constant_f && c.args[0] == 1;
            })) << "c1 to c4 keep the view-projection";
            // Starts at the size of the log, which stands for "no draw found" and is asserted
            // against before it is used to cut the log.
            size_t first_draw = calls.size(), last_draw = 0;
            for (size_t i = 0; i < calls.size(); ++i)
                if (calls[i].method == device_method::draw_indexed_primitive) {
                    first_draw = std::min(first_draw, i);
                    last_draw = i;
                }
            ASSERT_LT(first_draw, calls.size());
            const std::vector<device_call> ahead(calls.begin(), calls.begin() + first_draw);
            const std::vector<device_call> after(calls.begin() + last_draw, calls.end());
            // Blend mode 0 must switch the destination blend and depth writing exactly once ahead
            // of its first draw and back once after its last; mode 1 must send neither. Counting
            // on both sides also catches switching that is repeated for each range.
            const size_t on = blend_mode == 0 ? 1 : 0;
            EXPECT_EQ(count_render_state(ahead, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), on);
            EXPECT_EQ(count_render_state(ahead, D3DRS_ZWRITEENABLE, TRUE), on);
            EXPECT_EQ(count_render_state(after, D3DRS_DESTBLEND, D3DBLEND_ONE), on);
            EXPECT_EQ(count_render_state(after, D3DRS_ZWRITEENABLE, FALSE), on);
        }
        // The rigid twin: the pre-bent mesh under the part's world.
        part_mesh_record rigid = part;
        // World, texture and colour are kept from the skinned part. Only the mesh changes, with
        // the bend already in its vertices, so the bone matrices are dropped.
        rigid.mesh = mesh_of(reference);
        rigid.bone_matrices.clear();
        rigid.blend_mode = 1;
        begin();
        current_gpu->select_state_set(mesh_state_set_id());
        // Skinned draws may leave a shader, software processing or blending switched on until a
        // rigid bucket is flushed. This direct call passes no such bucket, so the three are turned
        // off by hand.
        current_gpu->set_software_vertex_processing(false);
        current_gpu->set_vertex_shader(nullptr);
        current_gpu->set_vertex_blend(D3DVBF_DISABLE);
        draw_part_mesh(&rigid);
        const std::vector<uint32_t> rigid_got = read_back();
        end();
        EXPECT_TRUE(agrees_with(rigid_got, want));
        the_shell.shutdown();
        script = nullptr;
    }
}

// ---- The flush ------------------------------------------------------------

TEST_F(object_technique_test, the_flush_draws_four_influences_down_to_rigid_grouped_by_mesh)
{
    for (uint32_t k = 1; k <= 4; ++k)
        add_mesh("k" + std::to_string(k), fixture_of(strip_of_influences(k), true));
    strip quad;
    add_quad(quad, -10, 10, -5, 5, 0);
    add_mesh("rigid", fixture_of(quad, false));
    // Uses a texture other than that of skin.mat, so a change between the two materials shows in
    // the log as a set_texture call.
    folder.write("m/other.mat", build_material_file(material_with("half.png")));
    struct card_row {
        const char* name;
        void (*card)(direct3d_script&);
    };
    // The one-matrix card draws bucket 1 indexed in software with 0WEIGHTS,
    // so all three switches show before the rigid bucket.
    for (const card_row& row : {card_row{"shader", real_card}, card_row{"one matrix", one_matrix_card}}) {
        SCOPED_TRACE(row.name);
        script = row.card;
        start();
        // Interleaved: rigid models of two materials between the skinned ones.
        std::vector<model_t> models;
        models.push_back(model_of("rigid"));
        models.push_back(model_of("k1"));
        models.push_back(model_of("rigid", "other"));
        models.push_back(model_of("k3"));
        models.push_back(model_of("rigid"));
        models.push_back(model_of("k2"));
        models.push_back(model_of("k4"));
        models.push_back(model_of("rigid", "other"));
        for (size_t i = 0; i < models.size(); ++i)
            models[i].position[0] = -50.0f + 12.0f * float(i);
        // Identifies a mesh in the log by its vertex buffer: a set_stream_source call whose second
        // argument is found here tells how many influences that mesh has.
        std::map<uintptr_t, uint32_t> influences_of_buffer;
        begin();
        for (model_t& m : models) {
            mesh_t* mesh = mesh_of(m);
            ASSERT_NE(mesh, nullptr);
            influences_of_buffer[uintptr_t(mesh->get_vertex_buffer())] = mesh->get_max_influences();
        }
        // Eight models but five meshes: k1 to k4 and the one rigid mesh shared by four models.
        // Fewer entries would mean two meshes share a buffer and could not be told apart.
        ASSERT_EQ(influences_of_buffer.size(), 5u);
        // Moved past the loop above, so that device calls made while the meshes were being
        // acquired are not taken for part of the flush.
        mark = d3d().device_calls.size();
        for (model_t& m : models)
            submit(m);
        flush_render_queue();
        const std::vector<device_call> calls = calls_since_mark();
        end();

        std::vector<uint32_t> order;
        std::map<uintptr_t, int> stream_sets;
        size_t rigid_stream = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            const device_call& c = calls[i];
            if (c.method == device_method::set_stream_source && influences_of_buffer.count(c.args[1])) {
                const uint32_t k = influences_of_buffer[c.args[1]];
                order.push_back(k);
                ++stream_sets[c.args[1]];
                // Remembers the first rigid stream set; the texture and draw counts below start
                // from there and so leave the skinned draws out.
                if (k == 0 && rigid_stream == calls.size())
                    rigid_stream = i;
            }
        }
        EXPECT_EQ(order, (std::vector<uint32_t>{4, 3, 2, 1, 0})) << "one stream set per mesh, most influences first";
        for (const auto& sets : stream_sets)
            EXPECT_EQ(sets.second, 1);
        ASSERT_LT(rigid_stream, calls.size());
        // Four rigid models, one range each, two materials of their own
        // textures submitted alternately: grouped by material, the texture
        // changes at most twice.
        const size_t rigid_textures = size_t(std::count_if(calls.begin() + rigid_stream, calls.end(),
                                                           [](const device_call& c) {
                                                               return c.method == device_method::set_texture;
                                                           }));
        EXPECT_LE(rigid_textures, 2u);
        const size_t rigid_draws = size_t(std::count_if(calls.begin() + rigid_stream, calls.end(),
                                                        [](const device_call& c) {
                                                            return c.method == device_method::draw_indexed_primitive;
                                                        }));
        EXPECT_EQ(rigid_draws, 4u);
        expect_view_and_projection_constants_restored(calls);

        // Bucket 1 may be drawn blended with one matrix, which leaves
        // nothing on; two influences leave the shader, or software
        // processing and blending, on until the rigid bucket turns them off.
        model_t two = model_of("k2"), rigid = model_of("rigid");
        begin();
        submit(rigid);
        submit(two);
        flush_render_queue();
        const std::vector<device_call> second = calls_since_mark();
        end();
        const uintptr_t rigid_buffer = uintptr_t(mesh_of(rigid)->get_vertex_buffer());
        size_t last_draw = 0, rigid_at = second.size();
        // Stops at the rigid buffer, so last_draw ends as the final skinned draw. The calls
        // between the two are where the skinning switches have to be turned off.
        for (size_t i = 0; i < second.size() && rigid_at == second.size(); ++i) {
            if (second[i].method == device_method::draw_indexed_primitive)
                last_draw = i;
            if (second[i].method == device_method::set_stream_source && second[i].args[1] == rigid_buffer)
                rigid_at = i;
        }
        ASSERT_LT(rigid_at, second.size());
        ASSERT_GT(last_draw, 0u) << "the skinned model is drawn first";
        const std::vector<device_call> between(second.begin() + last_draw, second.begin() + rigid_at);
        if (std::string(row.name) == "shader") {
            EXPECT_TRUE(any_call(between, [](const device_call& c) {
                return c.method == device_method::set_vertex_shader && c.args[0] == 0;
            }));
        } else {
            // Exactly one call: blending is switched off once on entering the rigid bucket and not
            // again for each model.
            EXPECT_EQ(count_render_state(between, D3DRS_VERTEXBLEND, D3DVBF_DISABLE), 1u);
            EXPECT_TRUE(any_call(between, [](const device_call& c) {
                return c.method == device_method::set_software_vertex_processing && c.args[0] == FALSE;
            }));
        }
        the_shell.shutdown();
        script = nullptr;
    }
}

TEST_F(object_technique_test, a_flush_with_nothing_queued_sends_nothing)
{
    start();
    begin();
    // Counted after begin(), whose frame and camera calls would otherwise be mistaken for calls of
    // the empty flush.
    const size_t before = d3d().device_calls.size();
    flush_objects();
    EXPECT_EQ(d3d().device_calls.size(), before);
    end();
}

TEST_F(object_technique_test, a_pose_that_fails_leaves_no_record_behind)
{
    strip quad;
    add_quad(quad, -10, 10, -5, 5, 0);
    add_mesh("quad", fixture_of(quad, false));
    start();
    // No material file of this name is written, so the model cannot be posed and its submission
    // must leave the queue's count at 0.
    model_t missing = model_of("quad", "nowhere");
    model_t m = model_of("quad");
    begin();
    submit(missing);
    EXPECT_EQ(mesh_queue.count, 0u);
    submit(m);
    EXPECT_EQ(mesh_queue.count, 1u);
    // The count is the number of live entries, while the vector is storage that is kept: the flush
    // sets the count to 0 but must not shrink the vector.
    const size_t records = mesh_queue.records.size();
    flush_render_queue();
    EXPECT_EQ(mesh_queue.count, 0u);
    EXPECT_EQ(mesh_queue.records.size(), records) << "records stay for the next frame";
    end();
}

TEST_F(object_technique_test, the_mesh_states_follow_the_settings_and_the_adapter)
{
    struct row {
        const char* config;
        // A plain function pointer is enough, as the lambdas in the rows capture nothing and
        // convert to it.
        void (*card)(direct3d_script&);
        uint32_t cull, alpha_test, address;
    };
    // Clamping needs both the setting and a card limited to conditional sizes. The third row has
    // both; the fourth has the card without the setting and keeps wrapping.
    const row rows[] = {
        {"", real_card, D3DCULL_NONE, 1, D3DTADDRESS_WRAP},
        {"enable_backface_culling=1\nmodel_alpha_test=0\n", real_card, D3DCULL_CW, 0, D3DTADDRESS_WRAP},
        {"enable_conditional_non_pow2=1\n", [](direct3d_script& s) { profile_conditional_nonpow2(s); }, D3DCULL_NONE,
         1, D3DTADDRESS_CLAMP},
        {"", [](direct3d_script& s) { profile_conditional_nonpow2(s); }, D3DCULL_NONE, 1, D3DTADDRESS_WRAP},
    };
    strip quad;
    add_quad(quad, -10, 10, -5, 5, 0);
    add_mesh("quad", fixture_of(quad, false));
    for (const row& r : rows) {
        SCOPED_TRACE(r.config);
        script = r.card;
        start(r.config);
        const render_state_set states = mesh_states();
        EXPECT_EQ(states.cull_mode, r.cull);
        EXPECT_EQ(states.alpha_test_enable, r.alpha_test);
        EXPECT_EQ(states.address_u, r.address);
        EXPECT_EQ(states.address_v, r.address);
        // And the device receives them when a model is drawn.
        model_t m = model_of("quad");
        begin();
        submit(m);
        flush_render_queue();
        end();
        // What is in force: the last value sent over the device's life.
        uint32_t cull = D3DCULL_CCW, address = D3DTADDRESS_WRAP;
        for (const device_call& c : d3d().device_calls) {
            if (is_render_state(c, D3DRS_CULLMODE))
                cull = uint32_t(c.args[1]);
            if (c.method == device_method::set_sampler_state && c.args[1] == D3DSAMP_ADDRESSU)
                address = uint32_t(c.args[2]);
        }
        EXPECT_EQ(cull, r.cull);
        EXPECT_EQ(address, r.address);
        the_shell.shutdown();
        script = nullptr;
    }
}

// ---- Life cycle -----------------------------------------------------------

TEST_F(object_technique_test, a_second_start_up_builds_everything_again_and_draws_the_same)
{
    const strip s = three_bone_strip();
    const std::vector<D3DXMATRIX> poses = {identity_matrix(), turn_about_y_at(pi / 6, -10),
                                           turn_about_y_at(pi / 3, -10)};
    add_mesh("three", fixture_of(s, true));
    add_animation("three", held_pose_animation(poses));
    std::vector<std::vector<uint32_t>> pictures;
    // Each pass starts, draws and shuts down completely, so anything that survives the first
    // shutdown and is not built again would show in the second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        start();
        // Refers to the log of this run's double, which is why the count below is 4 in both runs
        // and not 8 in the second.
        const std::vector<device_call>& log = d3d().device_calls;
        EXPECT_EQ(d3d().count(device_method::create_vertex_shader), 4u) << "the four shaders are built";
        EXPECT_TRUE(any_call(log, [](const device_call& c) {
            return c.method == device_method::set_vertex_shader_constant_f && c.args[0] == 0 &&
                   floats_near(c.floats, {1, 0, 0, 765.01f});
        })) << "c0 is set";
        EXPECT_NE(mesh_state_set_id(), 0u);
        model_t m = model_of("three", "skin", "three");
        begin();
        submit(m);
        pictures.push_back(read_back());
        end();
        the_shell.shutdown();
        EXPECT_EQ(mesh_state_set_id(), 0u) << "release forgets the set";
    }
    // Margin and tolerance are 0, as both runs send the same model through the same card.
    EXPECT_TRUE(agrees_with(pictures[1], pictures[0], 0, 0));
}

TEST_F(object_technique_test, a_hardware_device_without_vs_1_1_gets_no_shaders_and_no_c0)
{
    script = blending_card;
    start();
    // The rest depends on this mode: with software vertex processing Direct3D runs vertex shaders
    // itself, whatever the card offers, and shaders could rightly be built.
    ASSERT_EQ(current_gpu->get_creation_settings()->vertex_processing_mode, uint32_t(vertex_processing_hardware));
    EXPECT_EQ(d3d().count(device_method::create_vertex_shader), 0u);
    EXPECT_EQ(d3d().count(device_method::set_vertex_shader_constant_f), 0u);
    EXPECT_NE(mesh_state_set_id(), 0u) << "the technique itself is there";
}

TEST_F(object_technique_test, after_a_reset_c0_is_sent_again_and_the_model_draws_the_same)
{
    const strip s = three_bone_strip();
    const std::vector<D3DXMATRIX> poses = {identity_matrix(), turn_about_y_at(pi / 6, -10),
                                           turn_about_y_at(pi / 3, -10)};
    add_mesh("three", fixture_of(s, true));
    add_animation("three", held_pose_animation(poses));
    start();
    model_t m = model_of("three", "skin", "three");
    begin();
    submit(m);
    const std::vector<uint32_t> before = read_back();
    // The present fails as lost; the next frame finds the device ready to reset.
    d3d().script.device.results[device_method::present].push_back(D3DERR_DEVICELOST);
    // Both results are queued before end(), because end() presents and meets the lost device
    // there, while the next begin() asks for the cooperative level and resets.
    d3d().script.device.results[device_method::test_cooperative_level].push_back(D3DERR_DEVICENOTRESET);
    end();
    // Read after end(), so the one additional reset must come from the begin() that follows.
    const size_t resets_before = d3d().count(device_method::reset);
    begin();
    ASSERT_EQ(d3d().count(device_method::reset), resets_before + 1);
    const std::vector<device_call>& log = d3d().device_calls;
    // Ends at the last reset in the log. Searching from there keeps the c0 sent at start-up from
    // passing for the one sent again.
    size_t reset_at = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].method == device_method::reset)
            reset_at = i;
    EXPECT_TRUE(std::any_of(log.begin() + reset_at, log.end(), [](const device_call& c) {
        return c.method == device_method::set_vertex_shader_constant_f && c.args[0] == 0 &&
               floats_near(c.floats, {1, 0, 0, 765.01f});
    })) << "c0 replayed after the reset";
    // The same model is submitted with its old media handles, so the picture also shows that mesh,
    // material and animation can still be drawn after the reset.
    submit(m);
    const std::vector<uint32_t> after = read_back();
    end();
    EXPECT_TRUE(agrees_with(after, before, 0, 0));
}

}  // namespace
