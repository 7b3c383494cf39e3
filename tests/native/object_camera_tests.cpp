// The camera that a call of placed objects may bring: its view from the
// host's axes, its size from the record or the viewport, and screen points
// turned into scene points by each kind's y rule, checked by projecting
// the scene point back; cameras and points that cannot be built refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "include/primitive_records.h"
#include "platform/d3dx_math.h"
#include "shell/object_camera.h"

namespace {

// Base record for the camera tests. With width and height left at 0 it still gives a usable camera
// when flags lacks object_camera_sized, because the size then comes from the viewport.
object_primitive camera_record(uint8_t flags, float width = 0, float height = 0)
{
    object_primitive first = {};
    first.own_camera = object_own_camera;
    first.flags = flags;
    // The host's eye above and in front of its target.
    first.eye_x = 10;
    // Eye minus target is (0, 860, -725) in the host's axes. The distance check of the view test
    // is built from these two differences, so change them together.
    first.eye_y = 900;
    first.eye_z = -700;
    first.target_x = 10;
    first.target_y = 40;
    first.target_z = 25;
    first.width = width;
    first.height = height;
    return first;
}

// Takes v as a point, so the matrix's translation applies and the result is divided by w.
// Transforming it as a direction would lose the eye's offset.
D3DXVECTOR3 transformed(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

TEST(object_camera, only_exactly_one_asks_for_it)
{
    object_primitive first = {};
    // 0x101 and 0xFFFFFFFF both have their lowest bit set, so a test of one bit would take them
    // for a request. The whole 32-bit value has to equal 1.
    for (uint32_t value : {0u, 2u, 0x101u, 0xFFFFFFFFu}) {
        first.own_camera = value;
        EXPECT_FALSE(wants_own_camera(first)) << value;
    }
    first.own_camera = 1;
    EXPECT_TRUE(wants_own_camera(first));
}

TEST(object_camera, view_from_the_hosts_axes_and_size_from_record_or_viewport)
{
    const D3DVIEWPORT9 viewport = {0, 0, 400, 300, 0, 1};
    // The viewport's 400 x 300 differs from every record size here, so the projection shows which
    // source was used. 0xFB leaves only bit 0x04 clear and must still give the viewport's size,
    // while adding 0x03 to object_camera_sized must not disturb the record's 20 x 10.
    struct size_case {
        uint8_t flags;
        float width, height;
        float want_width, want_height;
    } cases[] = {
        {object_camera_sized, 64, 48, 64, 48},
        {0, 64, 48, 400, 300},
        {object_camera_sized | 0x03, 20, 10, 20, 10},
        {0xFB, 20, 10, 400, 300},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        const object_primitive first = camera_record(c.flags, c.width, c.height);
        D3DXMATRIX view, projection;
        ASSERT_TRUE(build_own_camera(first, viewport, &view, &projection));
        // The host's (x, y, z) is the scene's (x, -z, y).
        const D3DXVECTOR3 eye = transformed(D3DXVECTOR3(10, 700, 900), view);
        EXPECT_NEAR(eye.x, 0, 1e-2);
        EXPECT_NEAR(eye.y, 0, 1e-2);
        EXPECT_NEAR(eye.z, 0, 1e-2);
        const D3DXVECTOR3 target = transformed(D3DXVECTOR3(10, -25, 40), view);
        EXPECT_NEAR(target.x, 0, 1e-2);
        EXPECT_NEAR(target.y, 0, 1e-2);
        // From (10, 700, 900) to (10, -25, 40) the differences are 725 and 860, so the target lies
        // about 1124.8 units straight ahead on the view's z axis.
        EXPECT_NEAR(target.z, std::sqrt(725.0f * 725.0f + 860.0f * 860.0f), 0.5);
        // Scene up stays up on screen.
        const D3DXVECTOR3 above = transformed(D3DXVECTOR3(10, -25, 41), view);
        EXPECT_GT(above.y, target.y);
        // An orthographic projection scales x by 2 / width and y by 2 / height: a width of 64
        // gives 0.03125, the viewport's 400 gives 0.005. The depth term fixes the near plane at
        // 0.1 and the far plane at 100000.
        EXPECT_NEAR(projection._11, 2.0f / c.want_width, 1e-7);
        EXPECT_NEAR(projection._22, 2.0f / c.want_height, 1e-7);
        EXPECT_NEAR(projection._33, 1.0f / (100000.0f - 0.1f), 1e-10);
    }
}

TEST(object_camera, screen_points_by_each_kinds_y_rule)
{
    // A viewport of half the back buffer's size, so that the scaling shows.
    screen_placement placement = {};
    placement.viewport = {0, 0, 400, 300, 0, 1};
    placement.back_buffer_width = 800;
    placement.back_buffer_height = 600;
    placement.target_y = 40;
    // The camera covers 200 x 150 scene units on a viewport of 400 x 300 pixels, so one pixel is
    // half a unit. Scene units taken for pixels would miss the expected values.
    ASSERT_TRUE(build_own_camera(camera_record(object_camera_sized, 200, 150), placement.viewport, &placement.view,
                                 &placement.projection));
    struct point_case {
        uint32_t kind;
        float x, y;
        // Both axes scale by 0.5 from back buffer to viewport. For y = 100 and target_y = 40,
        // models and boards give (600 - 60) * 0.5 = 270, effects (100 + 40) * 0.5 = 70. The last
        // two rows reach the viewport's top and bottom edges.
        float want_x, want_y;  // viewport pixels
    } cases[] = {
        {primitive_kind_model, 100, 100, 50, (600 - (100 - 40)) * 0.5f},
        {primitive_kind_board, 100, 100, 50, (600 - (100 - 40)) * 0.5f},
        {primitive_kind_effect, 100, 100, 50, (100 + 40) * 0.5f},
        {primitive_kind_board, 0, 640, 0, 0},
        {primitive_kind_effect, 800, 560, 400, 300},
    };
    for (const point_case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.y);
        D3DXVECTOR3 scene;
        ASSERT_TRUE(screen_point_to_scene(placement, c.kind, c.x, c.y, &scene));
        D3DXVECTOR3 back;
        // Projecting with the same view, projection and viewport undoes the unprojection, so the
        // expected values can be given in pixels without working out scene coordinates by hand.
        D3DXVec3Project(&back, &scene, &placement.viewport, &placement.projection, &placement.view, nullptr);
        EXPECT_NEAR(back.x, c.want_x, 1e-2);
        EXPECT_NEAR(back.y, c.want_y, 1e-2);
        EXPECT_NEAR(back.z, 0.5f, 1e-4) << "halfway through the depth range";
    }
    // One screen point: a board and an effect land apart, by the mirror.
    D3DXVECTOR3 board, effect;
    ASSERT_TRUE(screen_point_to_scene(placement, primitive_kind_board, 400, 100, &board));
    ASSERT_TRUE(screen_point_to_scene(placement, primitive_kind_effect, 400, 100, &effect));
    // The two points are 270 - 70 = 200 pixels apart vertically, which is 100 scene units under
    // this camera. The tilted view spreads that over scene y and z, hence the sum, and 10 is a
    // wide margin.
    EXPECT_GT(std::fabs(board.z - effect.z) + std::fabs(board.y - effect.y), 10.0f);
}

// Compares the stored bits, not the float values, so even a write that leaves numerically equal
// elements, such as -0 for 0, counts as a change.
bool same_bytes(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(object_camera, a_camera_that_cannot_be_built_is_refused_and_writes_nothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct refused_case {
        const char* what;
        object_primitive first;
        D3DVIEWPORT9 viewport;
    };
    const D3DVIEWPORT9 full = {0, 0, 400, 300, 0, 1};
    // Rows with object_camera_sized spoil the record's size under a good viewport. Rows with flags
    // 0 have a record size of 0 that must not matter, and fail by the viewport's size alone.
    std::vector<refused_case> cases = {
        {"width 0", camera_record(object_camera_sized, 0, 48), full},
        {"height 0", camera_record(object_camera_sized, 64, 0), full},
        {"an infinite width", camera_record(object_camera_sized, inf, 48), full},
        {"a NaN height", camera_record(object_camera_sized, 64, nan), full},
        {"a viewport of width 0", camera_record(0), {0, 0, 0, 300, 0, 1}},
        {"a viewport of height 0", camera_record(0), {0, 0, 400, 0, 0, 1}},
    };
    object_primitive on_target = camera_record(object_camera_sized, 64, 48);
    // With the eye on the target the view direction has length 0 and cannot be normalised.
    on_target.eye_x = on_target.target_x;
    on_target.eye_y = on_target.target_y;
    on_target.eye_z = on_target.target_z;
    cases.push_back({"the eye on its target", on_target, full});
    // The host's second axis is the scene's up.
    object_primitive straight_down = camera_record(object_camera_sized, 64, 48);
    // Only the height still differs, so in the scene the view runs along (0, 0, -860), parallel to
    // the up axis. Their cross product is zero and leaves no sideways axis for the view.
    straight_down.eye_x = straight_down.target_x;
    straight_down.eye_z = straight_down.target_z;
    cases.push_back({"a view along the up axis", straight_down, full});
    object_primitive nan_eye = camera_record(object_camera_sized, 64, 48);
    nan_eye.eye_x = nan;
    cases.push_back({"an eye not finite", nan_eye, full});
    // Sixteen different values, 1234.5 to 1249.5, so that a write to a single element shows as
    // well as a whole matrix overwritten.
    D3DXMATRIX sentinel;
    for (int i = 0; i < 16; ++i)
        sentinel.m[i / 4][i % 4] = 1234.5f + float(i);
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DXMATRIX view = sentinel, projection = sentinel;
        EXPECT_FALSE(build_own_camera(c.first, c.viewport, &view, &projection));
        EXPECT_TRUE(same_bytes(view, sentinel));
        EXPECT_TRUE(same_bytes(projection, sentinel));
    }
}

TEST(object_camera, a_point_that_cannot_be_unprojected_is_refused_and_writes_nothing)
{
    screen_placement good = {};
    good.viewport = {0, 0, 400, 300, 0, 1};
    good.back_buffer_width = 800;
    good.back_buffer_height = 600;
    ASSERT_TRUE(build_own_camera(camera_record(object_camera_sized, 200, 150), good.viewport, &good.view,
                                 &good.projection));
    struct refused_case {
        const char* what;
        screen_placement placement;
    };
    // Four copies of one placement that is known to build, each then spoiled in one field, so that
    // a refusal can only come from that field.
    std::vector<refused_case> cases(4, refused_case{"", good});
    cases[0].what = "a viewport of width 0";
    cases[0].placement.viewport.Width = 0;
    cases[1].what = "a viewport of height 0";
    cases[1].placement.viewport.Height = 0;
    cases[2].what = "a depth range of 0";
    cases[2].placement.viewport.MaxZ = 0;
    cases[3].what = "an all-zero projection";
    // Unprojecting needs the inverse of view times projection, and a zero matrix has none. The
    // rows above it would divide by a width, a height or a depth range of 0.
    cases[3].placement.projection = D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kinds differ in their y rule, so the refusal is checked for all three. The starting
        // point has three different non-zero coordinates, which a cleared or partly written result
        // would not match.
        for (uint32_t kind : {primitive_kind_model, primitive_kind_effect, primitive_kind_board}) {
            D3DXVECTOR3 scene(-71, 72, -73);
            EXPECT_FALSE(screen_point_to_scene(c.placement, kind, 100, 100, &scene)) << kind;
            EXPECT_EQ(scene.x, -71.0f);
            EXPECT_EQ(scene.y, 72.0f);
            EXPECT_EQ(scene.z, -73.0f);
        }
    }
}

}  // namespace
