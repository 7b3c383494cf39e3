// Posing of placed models, one table of rows: where a model stands, how far
// its animation is, how its bones are posed (animation, bind pose, the
// three sways), its socket and skin matrices, and the times, scales and
// chain lengths that used to break the arithmetic.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "model/model_posing.h"
#include "model/model_shell.h"
#include "tests/support/model_test_media.h"

namespace {

// NaN compares unequal to everything, itself included, so rows that feed it in need an expected
// value that is not NaN, or an explicit isnan check.
const float nan_value = std::numeric_limits<float>::quiet_NaN();
// Allowance for matrices that went through sines or products. Poses copied straight from a track
// frame are compared with 0.0f instead, so any stray multiplication shows up there.
constexpr float tolerance = 1e-4f;

D3DXMATRIX rotation_z(float angle)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationZ(&m, angle);
}

// Row-vector order: a acts first, then b. A local matrix therefore goes on the left and its
// parent's pose on the right.
D3DXMATRIX product(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    D3DXMATRIX m;
    return *D3DXMatrixMultiply(&m, &a, &b);
}

// Takes the values row by row, the translation being the last row. The list must hold exactly
// sixteen: a shorter one leaves entries unset and a longer one writes past the matrix.
D3DXMATRIX rows(std::initializer_list<float> values)
{
    D3DXMATRIX m;
    int i = 0;
    for (float v : values)
        m.m[i / 4][i++ % 4] = v;
    return m;
}

// Turned first and moved second, so the translation row stays exactly (3, 4, 5). Arm and GL_T
// share this matrix, which is why GL_T has no turn relative to Arm.
const D3DXMATRIX arm_bind = product(rotation_z(0.5f), test_translation(3, 4, 5));

// Root and Arm move vertices; Arm is turned; FL_B hangs at depth 1; GL_T
// rests on Arm with no turn of its own relative to it; AL_C under Root.
mesh_fixture body_mesh()
{
    // The matrices are mesh-space bind poses, not offsets from the parent: FL_B at (1, 2, 1) under
    // FL_A at (1, 0, 1) is (0, 2, 0) locally. The trailing true marks the bones that move
    // vertices, and those alone get a skin matrix.
    return test_skeleton_mesh(
        {
            test_bone("Root", "", test_translation(0, 0, 1), true),
            test_bone("Arm", "Root", arm_bind, true),
            test_bone("FL_A", "Root", test_translation(1, 0, 1)),
            test_bone("FL_B", "FL_A", test_translation(1, 2, 1)),
            test_bone("GL_T", "Arm", arm_bind),
            test_bone("AL_C", "Root", test_translation(0, 0, 1)),
        },
        {
            test_socket("Hand", "Arm", test_translation(0.5f, 0, 0)),
            test_socket("Fixed", "", test_translation(0, 0, -4)),
        });
}
// Values are bone indices, so the order must follow the bone list in body_mesh. They index the
// pose scratch and the track cache as well.
enum body_bone { root_bone, arm_bone, fl_a_bone, fl_b_bone, gl_t_bone, al_c_bone };

// "walk": 10 frames of 100 ms over Root and Arm, the fixture's pattern.
animation_fixture walk_set(float frame_time = 100.0f)
{
    // A loop of this set lasts 1,000 ms, the step from the last frame back to the first included;
    // a single play ends on frame 9 after 900 ms.
    animation_fixture set;
    set.records.push_back(animation_fixture_animation("walk", {"Root", "Arm"}, 10, frame_time));
    return set;
}

// One frame: Root at rest, Arm's pose `arm`.
animation_fixture held_set(const D3DXMATRIX& arm)
{
    // Supplies its matrices explicitly, in the order of the track names: sixteen floats for Root,
    // then sixteen for Arm. With one frame, the clock has no influence on the animated pose.
    animation_fixture set;
    animation_fixture_record record = animation_fixture_animation("hold", {"Root", "Arm"}, 1, 100.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The cast gives both pointers the same type; without it the braced list would mix const and
    // non-const pointers and its element type could not be deduced.
    for (const D3DXMATRIX* m : {static_cast<const D3DXMATRIX*>(&identity), &arm})
        for (int i = 0; i < 16; ++i)
            record.matrices.push_back(m->m[i / 4][i % 4]);
    set.records.push_back(record);
    return set;
}

// The matrix the fixture generates for one track and frame. The track number is the position in
// the animation's name list, not a bone index: Arm is track 1 in "walk" but track 0 in "run".
D3DXMATRIX pattern_frame(uint32_t track, uint32_t frame)
{
    D3DXMATRIX m;
    for (uint32_t i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = animation_fixture_element(track, frame, i / 4, i % 4);
    return m;
}

// Everything one row needs, built anew for each row. The scene owns one reference to the model,
// taken by acquire_model and given back in the destructor.
struct posing_scene {
    model_test_media media;
    model_shell_t* model = acquire_model();
    mesh_draw_record record;

    posing_scene()
    {
        // The clock is global, so it must be reset or a row would start at the time the previous
        // one left behind.
        frame_clock = 0;
        media.add_material("body.mtl");
        model->set_material("body.mtl");
    }
    // The destructor body runs before the members are destroyed, so the model gives up its
    // reference while the media still exist.
    ~posing_scene() { model->release(); }

    // The defaults make a fixed-function mesh; the transpose row passes palette 4 and fvf 0 to get
    // the shader kind. The model finds the mesh by name, so it is registered before set_resource.
    void use_mesh(const mesh_fixture& mesh, uint32_t palette = 0, uint32_t fvf = 0x102)
    {
        media.add_mesh("body.msh", mesh, palette, fvf);
        model->set_resource("body.msh");
    }
    // Starts an animation at clock `at`, so elapsed time in a row is the posing clock minus 1000
    // unless stated otherwise. It returns void because ASSERT_TRUE can only be used in a function
    // that does.
    void play(const animation_fixture& set, const char* name, float phase, bool loop, float at = 1000,
              const std::string& file = "body.ani")
    {
        media.add_animation_set(file, set);
        ASSERT_TRUE(model->set_animation_set(file.c_str()));
        // Must come before play_animation, which takes the current clock as the start time.
        frame_clock = at;
        model->play_animation(name, phase, loop);
    }
    // The result says whether the model is to be drawn, not whether it was posed: with a mesh but
    // no material it is false although the sockets are filled.
    bool pose_at(float clock)
    {
        frame_clock = clock;
        return pose_model(model, &record);
    }
    // Bones nobody asked for are posed on demand, still within this pose.
    const D3DXMATRIX& bone(uint32_t index) { return *evaluate_bone_matrix(index); }
};

struct posing_row {
    const char* name;
    std::function<void(posing_scene&)> run;
};

// Animation time is phase x duration + speed x elapsed. For phase 0.5, speed 2 and 400 ms of a
// 1,000 ms loop that is 500 + 800 = 1,300, which wraps to 300, a progress of 0.3. A single play
// lasts 900 ms here, so 950 is held at 1.
posing_row progress_row(const char* name, float frame_time, bool loop, float phase, float speed, float elapsed,
                        float expected)
{
    // Captured by value, because the row runs long after the arguments of this function are gone.
    return {name, [=](posing_scene& s) {
                s.use_mesh(body_mesh());
                s.play(walk_set(frame_time), "walk", phase, loop);
                s.model->set_animation_speed(speed);
                ASSERT_TRUE(s.pose_at(1000 + elapsed));
                const float progress = s.model->get_animation_progress(nullptr);
                // The strict bounds come on top of the near check, whose margin would let 1.000005
                // pass for 1.
                EXPECT_GE(progress, 0.0f);
                EXPECT_LE(progress, 1.0f);
                EXPECT_NEAR(progress, expected, 1e-5f);
            }};
}

// Pose on a thread with a small stack: a walk that recursed once per bone
// would overflow it long before the end of a long chain.
bool pose_on_small_stack(posing_scene& s)
{
    // Lives on this function's stack while the thread writes to it, so the function must not
    // return before the join. The result stays false if the thread never starts.
    struct call {
        posing_scene* scene;
        bool result;
    } c{&s, false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB shared among 10,000 bones is about 26 bytes each, less than a call frame per bone
    // would need.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* c = static_cast<call*>(argument);
            c->result = pose_model(c->scene->model, &c->scene->record);
            return nullptr;
        },
        &c);
    // The attributes are only read while the thread is created, so they can go while it is still
    // running.
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(started, 0);
    // Joining is valid only for a thread that was created. It also makes the result written there
    // visible here.
    if (started == 0)
        pthread_join(thread, nullptr);
    return c.result;
}

const posing_row posing_rows[] = {
    {"a free model at (1, 2, 3) stands at (1, 2, 7) turned a quarter about x",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.model->set_position(1, 2, 3);
         ASSERT_TRUE(s.pose_at(0));
         // With no angle set, the world matrix is a quarter turn about x, taking y to z and z to
         // -y, and then the position with 4 added to z: 3 becomes 7.
         EXPECT_LT(test_max_difference(s.record.world, rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 7, 1})),
                   tolerance);
         EXPECT_EQ(s.record.tint, 0xFFFFFFFFu);
         EXPECT_EQ(s.record.mesh, static_cast<mesh_t*>(s.media.mesh("body.msh")));
         EXPECT_EQ(s.record.material, &s.media.material);
     }},
    {"the host's angle 0 is a half turn about z",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         // The 7s show that the other two arguments do not reach the world matrix. The half turn
         // about z follows the quarter turn about x, so the z row (0, -1, 0) becomes (0, 1, 0).
         s.model->set_rotation(0, 7, 7);
         ASSERT_TRUE(s.pose_at(0));
         EXPECT_LT(test_max_difference(s.record.world, rows({-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 4, 1})),
                   tolerance);
     }},
    {"scale is cached until set_scale changes it, a NaN included",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.model->set_scale(2, 3, 4);
         ASSERT_TRUE(s.pose_at(0));
         EXPECT_NEAR(s.record.world._11, 2, tolerance);
         // The y scale is found in _23 rather than _22 because the quarter turn sends the y axis
         // to z.
         EXPECT_NEAR(s.record.world._23, 3, tolerance);
         s.model->scale[0] = 5;  // behind the cache's back: not seen
         // The field already holds 5, so set_scale sees no change and the cached matrix with 2
         // stays in use.
         s.model->set_scale(5, 3, 4);
         ASSERT_TRUE(s.pose_at(0));
         EXPECT_NEAR(s.record.world._11, 2, tolerance) << "equal values leave the cache";
         s.model->set_scale(nan_value, 3, 4);
         ASSERT_TRUE(s.pose_at(0));
         EXPECT_TRUE(std::isnan(s.record.world._11)) << "a NaN always differs";
     }},
    progress_row("looping, phase 0.5, speed 2, 100 ms in: t = 700 ms", 100, true, 0.5f, 2, 100, 0.7f),
    progress_row("looping, phase 0.5, speed 2, 400 ms in: t = 1,300 ms", 100, true, 0.5f, 2, 400, 0.3f),
    progress_row("a single play past its end", 100, false, 0, 1, 950, 1.0f),
    progress_row("a negative time wraps when looping", 100, true, -0.25f, 1, 0, 0.75f),
    progress_row("a single play before its start is at its start", 100, false, -0.25f, 1, 0, 0.0f),
    progress_row("a single play long before its start too", 100, false, -1e30f, 1, 0, 0.0f),
    progress_row("a NaN speed: the start of a loop", 100, true, 0, nan_value, 100, 0.0f),
    progress_row("a NaN speed: the end of a single play", 100, false, 0, nan_value, 100, 1.0f),
    progress_row("a NaN phase: the start of a loop", 100, true, nan_value, 1, 100, 0.0f),
    progress_row("zero duration: the start of a loop", 0, true, 0.5f, 1, 100, 0.0f),
    progress_row("zero duration: the end of a single play", 0, false, 0.5f, 1, 100, 1.0f),
    progress_row("a frozen animation stays at its phase", 100, true, 0.25f, 0, 5000, 0.25f),
    {"a single play rests on its last frame; animated tracks are mesh-space poses",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.play(walk_set(), "walk", 0, false);
         // 1900 - 1000 = 900 ms, exactly nine frame steps, so the last frame is expected
         // unblended.
         ASSERT_TRUE(s.pose_at(1900));
         EXPECT_EQ(s.model->progress, 1.0f);
         EXPECT_EQ(test_max_difference(s.bone(root_bone), pattern_frame(0, 9)), 0.0f);
         // Arm's parent pose is not applied to its track.
         EXPECT_EQ(test_max_difference(s.bone(arm_bone), pattern_frame(1, 9)), 0.0f);
     }},
    {"a single play before its start rests on frame 0, and so does a snapshot frozen at its progress",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.play(walk_set(), "walk", -0.25f, false);
         // The time is -0.25 x 900 + 100 = -125 ms, still before the start.
         ASSERT_TRUE(s.pose_at(1100));
         EXPECT_EQ(test_max_difference(s.bone(root_bone), pattern_frame(0, 0)), 0.0f);
         // Frozen as a trail snapshot is.
         model_t snapshot = *s.model;
         // With speed 0 the elapsed time drops out and the phase alone sets the time. The stored
         // progress is already held at 0, so using it as the phase gives frame 0 again.
         snapshot.start_time = frame_clock;
         snapshot.speed = 0;
         snapshot.phase = s.model->progress;
         ASSERT_TRUE(pose_model(&snapshot, &s.record));
         EXPECT_EQ(test_max_difference(s.bone(root_bone), pattern_frame(0, 0)), 0.0f);
     }},
    {"between frames an animated bone blends its two frames",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.play(walk_set(), "walk", 0, true);
         // 250 ms into a loop of 100 ms frames is position 2.5, hence equal halves of frames 2 and
         // 3.
         ASSERT_TRUE(s.pose_at(1250));
         for (int i = 0; i < 16; ++i)
             EXPECT_FLOAT_EQ(s.bone(arm_bone).m[i / 4][i % 4],
                             0.5f * (pattern_frame(1, 2).m[i / 4][i % 4] + pattern_frame(1, 3).m[i / 4][i % 4]));
     }},
    {"never played: animated bones in their bind pose, track cache untouched",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         // Set up by hand instead of through play, which would also start the animation.
         s.media.add_animation_set("body.ani", walk_set());
         ASSERT_TRUE(s.model->set_animation_set("body.ani"));
         ASSERT_TRUE(s.pose_at(500));
         EXPECT_LT(test_max_difference(s.bone(arm_bone), arm_bind), tolerance);
         EXPECT_TRUE(s.model->track_cache.empty());
     }},
    {"track look-ups are cached per animation and bone, a missing track too",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         animation_fixture set = walk_set();
         set.records.push_back(animation_fixture_animation("run", {"Arm"}, 2, 100));
         s.play(set, "run", 0, true);
         ASSERT_TRUE(s.pose_at(1000));
         // One group of six bones per animation: -2 means not looked up yet, -1 means looked up
         // and absent, and other values are track numbers. "run" is animation 1, so its group
         // starts at entry 6: Root has no track there and Arm has track 0. The other bones were
         // not looked up by this pose.
         const std::vector<int32_t> expected = {-2, -2, -2, -2, -2, -2, -1, 0, -2, -2, -2, -2};
         EXPECT_EQ(s.model->track_cache, expected);
     }},
    {"a bone is posed once per pose, and its track looked up once per model",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.play(walk_set(), "walk", 0, true);
         ASSERT_TRUE(s.pose_at(1000));
         // Within the pose a second request returns what the first computed.
         pose_scratch.bone_poses[arm_bone]._11 = 12345;
         EXPECT_EQ(evaluate_bone_matrix(arm_bone)->_11, 12345.0f);
         // The next pose computes again, from the cached track: pointing the
         // cache at Root's track shows no second look-up by name.
         s.model->track_cache[arm_bone] = 0;
         // The same clock value as before, so it is the call to pose_model, not a change of time,
         // that discards the earlier bone poses.
         ASSERT_TRUE(s.pose_at(1000));
         EXPECT_EQ(test_max_difference(s.bone(arm_bone), pattern_frame(0, 0)), 0.0f);
     }},
    {"an FL_ bone of depth 1 at t = 0 moves by (0.8 sin 0.7, 0.8 cos 0.7, 0); the mesh is unchanged",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         mesh_bone_t* fl_b = s.media.mesh("body.msh")->get_bone(fl_b_bone);
         // A copy, not a pointer, so the later comparison would reveal a sway written into the
         // mesh, which other models may use too.
         const D3DXMATRIX local_before = *fl_b->get_local_bind_matrix();
         ASSERT_EQ(fl_b->get_depth(), 1);
         ASSERT_TRUE(s.pose_at(0));
         EXPECT_LT(test_max_difference(s.bone(fl_a_bone), test_translation(1, 0, 1)), tolerance) << "depth 0 rests";
         // Sway has the size 0.8 x depth and the phase 0.7 x depth + 0.0055 x clock. For depth 1
         // at clock 0 that adds about (0.515, 0.612) to the bind position (1, 2, 1).
         const D3DXMATRIX expected =
             test_translation(1 + 0.8f * std::sin(0.7f), 2 + 0.8f * std::cos(0.7f), 1);
         EXPECT_LT(test_max_difference(s.bone(fl_b_bone), expected), tolerance);
         EXPECT_EQ(test_max_difference(*fl_b->get_local_bind_matrix(), local_before), 0.0f);
     }},
    {"sway follows the clock while the animation is frozen",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.play(walk_set(), "walk", 0.2f, true);
         s.model->set_animation_speed(0);
         ASSERT_TRUE(s.pose_at(1500));
         // Uses the full clock of 1500, not the 500 ms since the animation started: 0.7 + 8.25 =
         // 8.95 radians.
         const float p = 0.7f + 0.0055f * 1500;
         EXPECT_EQ(test_max_difference(s.bone(root_bone), pattern_frame(0, 2)), 0.0f) << "frozen at the phase";
         // The chain hangs from the animated root's pose.
         const D3DXMATRIX expected =
             product(test_translation(0.8f * std::sin(p), 2 + 0.8f * std::cos(p), 0),
                     product(test_translation(1, 0, 0), pattern_frame(0, 2)));
         EXPECT_LT(test_max_difference(s.bone(fl_b_bone), expected), 1e-3f);
     }},
    {"an AL_ bone of depth 0 is raised by 0.5 and does not sway",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         // Any nonzero clock would do; a swaying bone would have moved by then. The lift is along
         // y, from (0, 0, 1) to (0, 0.5, 1).
         ASSERT_TRUE(s.pose_at(777));
         EXPECT_LT(test_max_difference(s.bone(al_c_bone), test_translation(0, 0.5f, 1)), tolerance);
     }},
    {"a GL_ bone keeps its fixed orientation at its turned parent's origin",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         ASSERT_TRUE(s.pose_at(0));
         // The row lengths are 3, 2 and 2, with no trace of Arm's turn of 0.5; only the
         // translation comes from the parent.
         EXPECT_LT(test_max_difference(s.bone(gl_t_bone), rows({0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1})),
                   tolerance);
     }},
    {"a GL_ bone under a parent pose of w = 0 takes the parent's translation as its origin",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         // An origin of (3, 4, 5) first, where the next one would be read.
         ASSERT_TRUE(s.pose_at(0));
         ASSERT_LT(test_max_difference(s.bone(gl_t_bone), rows({0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1})),
                   tolerance);
         D3DXMATRIX at_infinity = test_translation(7, 8, 9);
         // Transforming the origin by this pose gives w = 0, so there is nothing to divide by and
         // the translation row has to be used as it is.
         at_infinity._44 = 0;
         s.play(held_set(at_infinity), "hold", 0, true);
         ASSERT_TRUE(s.pose_at(1000));
         EXPECT_LT(test_max_difference(s.bone(gl_t_bone), rows({0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1})),
                   tolerance);
     }},
    {"sockets follow their bone without its scale, or the mesh",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         D3DXMATRIX scaling;
         D3DXMatrixScaling(&scaling, 2, 3, 4);
         // Scaled by 2 along x, the socket's offset of 0.5 would land at x = 2. With the scale
         // taken out it lands at 1.5.
         s.play(held_set(product(scaling, test_translation(1, 1, 1))), "hold", 0, true);
         // Cancels the 4 that the world matrix adds to z, leaving just the quarter turn to account
         // for.
         s.model->set_position(0, 0, -4);
         ASSERT_TRUE(s.pose_at(1000));
         ASSERT_EQ(s.model->socket_matrices.size(), 2u);
         D3DXMATRIX turn;
         D3DXMatrixRotationX(&turn, 1.5707964f);
         EXPECT_LT(test_max_difference(s.model->socket_matrices[0], product(test_translation(1.5f, 1, 1), turn)),
                   tolerance);
         // "Fixed" names no bone, so its matrix is multiplied by the world matrix alone.
         EXPECT_LT(test_max_difference(s.model->socket_matrices[1], product(test_translation(0, 0, -4), turn)),
                   tolerance);
         EXPECT_EQ(s.model->posed, 1);
     }},
    {"a socket on a bone of zero scale stays finite",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         // One zero axis, another zero axis, then all three: normalising such a row by its length
         // would divide by zero.
         const float scales[][3] = {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}};
         for (const auto& scale : scales) {
             D3DXMATRIX scaling;
             D3DXMatrixScaling(&scaling, scale[0], scale[1], scale[2]);
             // The pointer difference is the loop index, so each scale gets a file name of its
             // own: hold0.ani, hold1.ani, hold2.ani.
             const std::string file = "hold" + std::to_string(&scale - scales) + ".ani";
             s.play(held_set(product(scaling, test_translation(1, 1, 1))), "hold", 0, true, 1000, file);
             s.model->set_position(0, 0, -4);
             ASSERT_TRUE(s.pose_at(1000));
             const D3DXMATRIX& hand = s.model->socket_matrices[0];
             for (int i = 0; i < 16; ++i)
                 EXPECT_TRUE(std::isfinite(hand.m[i / 4][i % 4])) << i;
             // The socket's 0.5 along x vanishes with a zero x row; turned a
             // quarter about x, (x, 1, 1) lands on (x, -1, 1).
             EXPECT_NEAR(hand._41, scale[0] == 0 ? 1 : 1.5f, tolerance);
             EXPECT_NEAR(hand._42, -1, tolerance);
             EXPECT_NEAR(hand._43, 1, tolerance);
         }
     }},
    {"skin matrices are offset x pose: identity in the bind pose",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         ASSERT_TRUE(s.pose_at(0));
         // Two matrices for six bones: only Root and Arm move vertices. Each offset undoes its
         // bone's bind pose, so an unanimated mesh yields identities.
         ASSERT_EQ(s.record.skin_matrices.size(), 2u);
         D3DXMATRIX identity;
         D3DXMatrixIdentity(&identity);
         for (const D3DXMATRIX& m : s.record.skin_matrices)
             EXPECT_LT(test_max_difference(m, identity), tolerance);
     }},
    {"skin matrices of a shader mesh are the transposes of a fixed-function mesh's",
     [](posing_scene& s) {
         s.use_mesh(body_mesh());
         s.play(walk_set(), "walk", 0, true);
         ASSERT_TRUE(s.pose_at(1250));
         // Copied because the next pose writes its matrices into the same record.
         const std::vector<D3DXMATRIX> fixed = s.record.skin_matrices;
         s.media.add_mesh("shader.msh", body_mesh(), 4, 0);
         s.model->set_resource("shader.msh");
         ASSERT_TRUE(s.pose_at(1250));
         ASSERT_EQ(s.record.skin_matrices.size(), fixed.size());
         for (size_t j = 0; j < fixed.size(); ++j) {
             D3DXMATRIX transposed;
             D3DXMatrixTranspose(&transposed, &fixed[j]);
             EXPECT_EQ(test_max_difference(s.record.skin_matrices[j], transposed), 0.0f) << j;
         }
         D3DXMATRIX blended;
         for (int i = 0; i < 16; ++i)
             blended.m[i / 4][i % 4] = 0.5f * (pattern_frame(1, 2).m[i / 4][i % 4] + pattern_frame(1, 3).m[i / 4][i % 4]);
         // Index 1 is Arm, the second bone that moves vertices. The offset is on the left, taking
         // a vertex from mesh space to bone space before the pose is applied.
         const D3DXMATRIX expected = product(*s.media.mesh("body.msh")->get_bone(arm_bone)->get_offset_matrix(), blended);
         EXPECT_LT(test_max_difference(fixed[1], expected), 1e-2f);
     }},
    {"no mesh: not drawn, not posed; no material: not drawn, yet posed",
     [](posing_scene& s) {
         s.model->set_resource("missing.msh");
         EXPECT_FALSE(s.pose_at(0));
         EXPECT_EQ(s.model->posed, 0);
         s.use_mesh(body_mesh());
         // The mesh is present by now, so only the material keeps the model from being drawn;
         // sockets and the posed mark must still be set.
         s.model->set_material("missing.mtl");
         EXPECT_FALSE(s.pose_at(0));
         EXPECT_EQ(s.model->posed, 1);
         EXPECT_EQ(s.model->socket_matrices.size(), 2u);
     }},
    {"a 10,000-deep FL_ chain poses without recursion",
     [](posing_scene& s) {
         D3DXMATRIX identity;
         D3DXMatrixIdentity(&identity);
         std::vector<mesh_fixture_bone> bones = {test_bone("Root", "", identity, true)};
         const int depth = 10000;
         for (int i = 0; i < depth; ++i)
             bones.push_back(test_bone("FL_" + std::to_string(i), i ? "FL_" + std::to_string(i - 1) : "Root",
                                       identity));
         // The socket on the last bone is what makes pose_model walk the whole chain, since no FL_
         // bone moves vertices.
         s.use_mesh(test_skeleton_mesh(bones, {test_socket("Tip", "FL_9999", identity)}));
         frame_clock = 0;
         ASSERT_TRUE(pose_on_small_stack(s));
         double x = 0, y = 0, scale = 0;
         for (int d = 0; d < depth; ++d) {
             // The phase is computed in float to match the pose's own rounding, and the sums are
             // kept in double. With identity bind poses, each bone simply adds its own sway to the
             // total.
             const float p = 0.7f * float(d);
             x += double(0.8f * float(d)) * std::sin(double(p));
             y += double(0.8f * float(d)) * std::cos(double(p));
             scale += 0.8 * d;
         }
         // Root takes index 0, so FL_9999 is bone 10,000, which equals depth.
         const D3DXMATRIX& tip = s.bone(depth);
         // The margin grows with the summed sway sizes, about 40 million here, because the sines
         // largely cancel while the rounding errors follow the sizes.
         EXPECT_NEAR(tip._41, x, 1e-5 * scale);
         EXPECT_NEAR(tip._42, y, 1e-5 * scale);
         EXPECT_EQ(tip._43, 0.0f);
     }},
    {"a track cache beyond its bound is looked up uncached",
     [](posing_scene& s) {
         D3DXMATRIX identity;
         D3DXMatrixIdentity(&identity);
         std::vector<mesh_fixture_bone> bones;
         // Only B999 moves vertices, so the pose needs just the last bone. With 70 animations, its
         // entry for a69 would be 69 x 1,000 + 999 = 69,999.
         for (int i = 0; i < 1000; ++i)
             bones.push_back(test_bone("B" + std::to_string(i), "", identity, i == 999));
         s.use_mesh(test_skeleton_mesh(bones, {}));
         animation_fixture set;
         for (int a = 0; a < 70; ++a)
             set.records.push_back(animation_fixture_animation("a" + std::to_string(a), {"B999"}, 1, 100));
         s.play(set, "a69", 0, true);
         ASSERT_TRUE(s.pose_at(1000));
         // The cache stops growing at the limit, yet the track must still be found, which the
         // exact match with the fixture's frame confirms.
         EXPECT_EQ(s.model->track_cache.size(), size_t(track_cache_limit));
         EXPECT_EQ(test_max_difference(s.bone(999), pattern_frame(0, 0)), 0.0f);
     }},
};

TEST(model_posing, table)
{
    for (const posing_row& row : posing_rows) {
        // Adds the row's name to each failure message. An ASSERT inside a row leaves only that
        // row's function, so the following rows still run.
        SCOPED_TRACE(row.name);
        posing_scene scene;
        row.run(scene);
    }
}

TEST(model_posing, progress_stays_between_zero_and_one)
{
    const float times[] = {-1e30f, -1000.5f, -1, -0.0f, 0, 0.5f, 899.99f, 900, 1e30f, INFINITY, -INFINITY, nan_value};
    // A duration of 1e-30 makes the quotient with 1e30 overflow to infinity; the others cover
    // negative, zero, endless and NaN lengths.
    const float durations[] = {-5, 0, 1e-30f, 900, INFINITY, nan_value};
    for (float d : durations)
        for (float t : times)
            for (bool loop : {false, true}) {
                const float p = animation_progress(t, d, loop);
                // Written as one condition that NaN fails, since every ordered comparison with NaN
                // is false.
                EXPECT_TRUE(p >= 0 && p <= 1) << "t " << t << " d " << d << " loop " << loop << ": " << p;
            }
}

}  // namespace
