// Placed effects without a device: time and progress over a pass, the
// direction matrix, spin and attachment offsets, the host-side operations
// and the pool, and whole evaluations of free and attached effects over
// the media table and test meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>
#include <limits>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "effect/effect.h"
#include "effect/effect_instance.h"
#include "effect/effect_instance_time.h"
#include "media/media_table.h"
#include "model/model_posing.h"
#include "model/model_shell.h"
#include "tests/support/model_test_media.h"

namespace {

// An absolute bound, suited to the small coordinates used here. Near 100, neighbouring floats are
// already about 7.6e-6 apart, so larger values would need a wider one, as the 1e-3 for times
// shows.
constexpr float tolerance = 1e-5f;
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Takes exactly sixteen values in row order, so a literal reads like the matrix. With a
// seventeenth value the row index i / 4 would reach 4 and leave the array.
D3DXMATRIX matrix_of(std::initializer_list<float> values)
{
    D3DXMATRIX m;
    int i = 0;
    // The running index gives row i / 4 and column i % 4: the seventh value, i = 6, lands in
    // m[1][2], which is _23.
    for (float v : values)
        m.m[i / 4][i % 4] = v, ++i;
    return m;
}

// Multiplies (x, y, z, 1) as a row vector, so the translation comes from the fourth row. The
// fourth column is ignored and nothing is divided by w, which holds for affine matrices but not
// for projections.
D3DXVECTOR3 transform_point(const D3DXMATRIX& m, float x, float y, float z)
{
    return D3DXVECTOR3(x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
                       x * m._13 + y * m._23 + z * m._33 + m._43);
}

// Each row is one call with its expected result. The edges matter most: elapsed time equal to the
// length still shows the effect, at t = 0, while anything beyond it hides a single pass and
// reports progress 1.
TEST(effect_instance_time_table, the_pass_its_end_and_the_values_without_meaning)
{
    struct row {
        const char* what;
        float clock, start, speed, phase, length;
        bool loop;
        bool shown;
        float t, progress;
    };
    // Elapsed time is (clock - start) x speed, plus phase x length. Looping row: (1300 - 1000) x 2
    // = 600, less one pass of 500 leaves t = 100 and progress 0.2. Phase row: 0.5 + 0.5 x 500 =
    // 250.5, progress 0.501.
    const row rows[] = {
        {"never started", 5000, 0, 1, 0, 500, false, true, 0, 0},
        {"start time below 0", 5000, -3, 1, 0, 500, false, true, 0, 0},
        {"speed 2, within the pass", 1200, 1000, 2, 0, 500, false, true, 400, 0.8f},
        {"elapsed exactly the length", 1250, 1000, 2, 0, 500, false, true, 0, 0},
        {"just past the end", 1251, 1000, 2, 0, 500, false, false, 0, 1},
        {"looping, second pass", 1300, 1000, 2, 0, 500, true, true, 100, 0.2f},
        {"phase moves the start", 1000.5f, 1000, 1, 0.5f, 500, false, true, 250.5f, 0.501f},
        {"length 0, looping", 1300, 1000, 1, 0, 0, true, true, 0, 0},
        {"length 0, single pass ends at once", 1300, 1000, 1, 0, 0, false, false, 0, 1},
        {"length 0, no time elapsed yet", 1000, 1000, 1, 0, 0, false, true, 0, 0},
        {"NaN speed", 1300, 1000, nan, 0, 500, false, true, 0, 0},
        {"NaN speed, looping", 1300, 1000, nan, 0, 500, true, true, 0, 0},
        {"infinite speed, looping", 1300, 1000, inf, 0, 500, true, true, 0, 0},
        {"infinite speed ends a single pass", 1300, 1000, inf, 0, 500, false, false, 0, 1},
        {"NaN start time plays nothing but t = 0", 1300, nan, 1, 0, 500, true, true, 0, 0},
    };
    // t runs into the hundreds and gets a tolerance of 1e-3, while progress stays between 0 and 1
    // and gets 1e-5. NaN or infinite inputs must come out as ordinary numbers, because callers use
    // both values unchecked in these tests.
    for (const row& r : rows) {
        const effect_time got = effect_instance_time(r.clock, r.start, r.speed, r.phase, r.length, r.loop);
        EXPECT_EQ(got.shown, r.shown) << r.what;
        EXPECT_NEAR(got.t, r.t, 1e-3f) << r.what;
        EXPECT_NEAR(got.progress, r.progress, 1e-5f) << r.what;
        EXPECT_FALSE(std::isnan(got.t) || std::isnan(got.progress)) << r.what;
    }
}

// The scale acts after the turn, so it multiplies the columns of the matrix. That is why the y
// negation shows up in the second column and not in the second row.
TEST(effect_direction_matrix, turns_plus_y_onto_the_direction_with_y_scale_negated)
{
    struct row {
        const char* what;
        float direction[3];
        float scale[3];
        D3DXMATRIX expected;
    };
    // Straight down is a half turn about z, which takes x to -x and y to -y; negating y afterwards
    // restores it and leaves x mirrored. Along +x, the turn takes +X to -y, and the negation makes
    // that +y.
    const row rows[] = {
        {"straight down: x mirrored only", {0, -1, 0}, {1, 1, 1},
         matrix_of({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"straight up: the y scale negated", {0, 1, 0}, {2, 3, 4},
         matrix_of({2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1})},
        // +Y onto +z, +Z onto -y, then y negated: +Z onto +y.
        {"the default direction", {0, 0, 1}, {1, 1, 1},
         matrix_of({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1})},
        {"along +x", {1, 0, 0}, {1, 1, 1},
         matrix_of({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        // A unit vector one rounding step long must still turn, not vanish.
        {"a cosine just above 1", {0, 1.0000001f, 0}, {1, 1, 1},
         matrix_of({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"a cosine just below -1", {0, -1.0000001f, 0}, {1, 1, 1},
         matrix_of({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const row& r : rows) {
        // Every one of the sixteen elements is compared, so the builder has to write the whole
        // matrix, including the fourth row and column.
        D3DXMATRIX got;
        build_effect_direction_matrix(r.direction, r.scale, &got);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got.m[i / 4][i % 4], r.expected.m[i / 4][i % 4], tolerance) << r.what << ", element " << i;
    }
    // Off the axis the effect's +Y lands on the direction, y negated.
    const float d[3] = {0.6f, 0, 0.8f};
    // Unit scale and a direction with y = 0: the negated y has nothing to act on, so the effect's
    // +Y must land exactly on (0.6, 0, 0.8).
    const float one[3] = {1, 1, 1};
    D3DXMATRIX m;
    build_effect_direction_matrix(d, one, &m);
    const D3DXVECTOR3 up = transform_point(m, 0, 1, 0);
    EXPECT_NEAR(up.x, 0.6f, tolerance);
    EXPECT_NEAR(up.y, 0, tolerance);
    EXPECT_NEAR(up.z, 0.8f, tolerance);
}

// Checks the order of composition as much as the angles: spin goes in front of what the matrix
// already holds, and an attachment offset scales, then rotates, then translates.
TEST(effect_spin_and_offset, spin_turns_about_the_own_y_axis_and_offsets_compose_in_order)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 5, 0, 0);
    // A rate of pi at t = 500 gives a quarter turn, so the rate is per 1000 units of t. Were the
    // spin applied after the translation, the point would first move to (6, 0, 0) and end at (0,
    // 0, -6), not (5, 0, -1).
    apply_effect_spin(3.14159265f, 500, &world);
    // A quarter turn about +Y: +x goes to -z, then the translation.
    const D3DXVECTOR3 p = transform_point(world, 1, 0, 0);
    EXPECT_NEAR(p.x, 5, tolerance);
    EXPECT_NEAR(p.z, -1, tolerance);
    D3DXMATRIX unchanged;
    D3DXMatrixTranslation(&unchanged, 5, 0, 0);
    D3DXMATRIX still = unchanged;
    // A rate of 0 must leave the matrix bit for bit as it was. memcmp is stricter than a float
    // comparison here, since it also tells 0 from -0.
    apply_effect_spin(0, 500, &still);
    EXPECT_EQ(std::memcmp(&still, &unchanged, sizeof still), 0);

    D3DXMATRIX attach;
    build_effect_attach_matrix(nullptr, &attach);
    EXPECT_EQ(attach._11, 1);
    EXPECT_EQ(attach._41, 0);
    // Nine floats: three for scale, three for rotation in units of pi, three for translation. The
    // 0.5 in the third rotation slot is a quarter turn about z, so (1, 0, 0) goes to (2, 0, 0),
    // (0, 2, 0) and at last (1, 4, 3).
    const float offset[9] = {2, 2, 2, 0, 0, 0.5f, 1, 2, 3};
    build_effect_attach_matrix(offset, &attach);
    // Scaled by 2, a quarter turn about z (+x to +y), then translated.
    const D3DXVECTOR3 q = transform_point(attach, 1, 0, 0);
    EXPECT_NEAR(q.x, 1, tolerance);
    EXPECT_NEAR(q.y, 4, tolerance);
    EXPECT_NEAR(q.z, 3, tolerance);
}

TEST(effect_instance_shell, reset_values_direction_and_scale_changes_and_options)
{
    // The settings are global, so they are reset first. The two tail values are then set before
    // the acquire, because a fresh instance takes its trail interval and length from them.
    settings = settings_block();
    settings.tail_interval = 33;
    settings.tail_count = 7;
    _effect_instance_shell_t* e = acquire_effect_instance();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->effect, 0u);
    EXPECT_EQ(e->direction[2], 1);
    EXPECT_EQ(e->scale[1], 1);
    EXPECT_EQ(e->parent, nullptr);
    EXPECT_EQ(e->speed, 1.0f);
    EXPECT_EQ(e->loop, 0);
    EXPECT_EQ(e->tint, 0xFFFFFFFFu);
    EXPECT_EQ(e->matrix_dirty, 1);
    EXPECT_EQ(e->socket, -1);
    EXPECT_EQ(e->trail_interval, 33u);
    EXPECT_EQ(e->trail_length, 7u);
    EXPECT_EQ(e->probe(12345), 1u);

    // The flag is cleared by hand before each setter, so that a 1 afterwards can have come from
    // that call alone. Setting the stored values again must not force a rebuild of the matrix.
    e->matrix_dirty = 0;
    e->set_direction(0, 0, 1);
    e->set_scale(1, 1, 1);
    EXPECT_EQ(e->matrix_dirty, 0) << "the same values mark nothing";
    e->set_scale(1, 2, 1);
    EXPECT_EQ(e->matrix_dirty, 1);
    e->matrix_dirty = 0;
    e->set_direction(nan, 0, 1);
    EXPECT_EQ(e->matrix_dirty, 1);
    e->matrix_dirty = 0;
    e->set_direction(nan, 0, 1);
    EXPECT_EQ(e->matrix_dirty, 1) << "NaN never equals what is stored";

    // start() takes its start time from the global frame clock at the moment of the call and puts
    // progress back to 0, so the clock has to be set first.
    frame_clock = 4321;
    e->progress = 0.5f;
    e->start(true);
    EXPECT_EQ(e->start_time, 4321.0f);
    EXPECT_EQ(e->loop, 1);
    EXPECT_EQ(e->progress, 0);

    // Option 101 carries the trail's interval and length; option 100 carries an on/off switch in
    // its first value and clears the trail when that is 0.
    e->set_option(101, 20, 5);
    EXPECT_EQ(e->trail_interval, 20u);
    EXPECT_EQ(e->trail_length, 5u);
    e->set_option(100, 1, 0);
    // A snapshot is put in by hand, so that a trail kept by the second switch-on and a trail
    // cleared by the switch-off can be told apart.
    e->trail.push_back(effect_instance_t());
    e->set_option(100, 1, 0);
    EXPECT_EQ(e->trail.size(), 1u) << "switching on again keeps the trail";
    e->set_option(7, 0, 0);
    EXPECT_EQ(e->trail_on, 1u) << "other options are ignored";
    e->set_option(100, 0, 0);
    EXPECT_EQ(e->trail_on, 0u);
    EXPECT_TRUE(e->trail.empty());
    e->release();
}

// Follows the socket field through its states: -2 after an attach, meaning the name is still to be
// looked up, and -1 when there is no socket to ride.
TEST(effect_instance_shell, attach_to_models_and_to_what_is_not_one)
{
    model_test_media media;
    model_shell_t* model = acquire_model();
    model->set_resource("body.msh");
    _effect_instance_shell_t* e = acquire_effect_instance();
    // Unit scale, no rotation and a z translation of 7, so _43 alone tells whether the offset was
    // applied, reset or kept.
    const float offset[9] = {1, 1, 1, 0, 0, 0, 0, 0, 7};
    // The return value says nothing about the socket: the name is not resolved before an
    // evaluation, so a name that matches nothing is accepted here too.
    EXPECT_TRUE(e->attach(model, "a socket name longer than thirty-one characters", offset));
    EXPECT_EQ(e->parent, static_cast<model_t*>(model));
    EXPECT_EQ(std::strlen(e->socket_name), 31u);
    EXPECT_EQ(std::string(e->socket_name), std::string("a socket name longer than thirty-one characters").substr(0, 31));
    EXPECT_EQ(e->parent_mesh, model->mesh);
    EXPECT_EQ(e->socket, -2);
    EXPECT_EQ(e->attach_matrix._43, 7);

    EXPECT_TRUE(e->attach(model, nullptr, nullptr));
    EXPECT_STREQ(e->socket_name, "") << "no name is the empty name";
    EXPECT_EQ(e->attach_matrix._43, 0);

    e->attach(model, "Hand", nullptr);
    // A null model works as a detach: the name passed along is dropped, and parent, mesh and
    // socket go back to their free values.
    EXPECT_TRUE(e->attach(nullptr, "Hand", offset));
    EXPECT_EQ(e->parent, nullptr);
    EXPECT_EQ(e->parent_mesh, 0u);
    EXPECT_EQ(e->socket, -1);
    EXPECT_STREQ(e->socket_name, "");

    e->attach(model, "Hand", offset);
    e->detach();
    EXPECT_EQ(e->parent, nullptr);
    EXPECT_EQ(e->socket, -1);
    EXPECT_EQ(e->attach_matrix._43, 7) << "detach keeps the offset";
    e->release();
    model->release();
}

// The pool is a stack with a limit, and each instance is told apart by its address. The steps
// below rely on the exact order of release and acquire.
TEST(effect_instance_pool_test, last_in_first_out_and_at_most_64_kept)
{
    // Other tests leave released instances behind, so the pool is emptied first; the counts below
    // depend on starting from 0.
    destroy_effect_instance_pool();
    std::vector<_effect_instance_shell_t*> taken;
    for (int i = 0; i < 65; ++i)
        taken.push_back(acquire_effect_instance());
    // Marks the fourth instance with a speed and a snapshot, so that its later return shows
    // whether a reused instance has lost its old state.
    taken[3]->speed = 9;
    taken[3]->trail.push_back(effect_instance_t());
    // Released in order 0 to 64: the first 64 fill the pool and the last finds it full. taken[64]
    // is then a dangling pointer and must not be used again.
    for (_effect_instance_shell_t* e : taken)
        e->release();
    EXPECT_EQ(pooled_effect_instance_count(), 64u) << "the 65th is deleted";
    _effect_instance_shell_t* again = acquire_effect_instance();
    EXPECT_EQ(again, taken[63]) << "the most recently pooled comes back first";
    EXPECT_EQ(pooled_effect_instance_count(), 63u);
    again->release();
    std::vector<_effect_instance_shell_t*> others;
    // With 64 pooled and taken[63] on top, sixty acquires hand out 63 down to 4, which leaves
    // taken[3] as the next one.
    for (int i = 0; i < 60; ++i)
        others.push_back(acquire_effect_instance());
    _effect_instance_shell_t* fourth = acquire_effect_instance();
    EXPECT_EQ(fourth, taken[3]);
    EXPECT_EQ(fourth->speed, 1.0f) << "released instances come back reset";
    EXPECT_TRUE(fourth->trail.empty());
    fourth->release();
    for (_effect_instance_shell_t* e : others)
        e->release();
    destroy_effect_instance_pool();
    EXPECT_EQ(pooled_effect_instance_count(), 0u);
}

// An effect held by the media table: ready at once, with the given length
// and spin, and parts only when has_parts is set.
class fake_effect_media final : public media_t, public effect_t {
public:
    void read() override {}
    void parse() override {}
    void create_device_objects() override {}
    void finish() override {}
    void unload() override {}
    // The object deletes itself, so it must come from new, as create_fake_effect makes it.
    void destroy() override { delete this; }
    // The cast to effect_t must come before the conversion to void*: effect_t is the second base,
    // so its address can differ from that of the whole object. Without parts the null return
    // stands for an effect with no interface.
    void* get_interface() override { return has_parts ? static_cast<effect_t*>(this) : nullptr; }
    void on_device_lost() override {}
    float get_length() override { return length; }
    float get_parameter() override { return spin; }
    uint32_t get_part_count() override { return has_parts ? 1 : 0; }
    effect_part_t* get_part(uint32_t) override { return nullptr; }

    // A borrowed pointer to the object made last. destroy() does not clear it, so it may be used
    // only while that object lives.
    static fake_effect_media* last;
    float length = 500;
    float spin = 0;
    bool has_parts = true;
};
fake_effect_media* fake_effect_media::last = nullptr;

media_t* create_fake_effect(const char*, uintptr_t)
{
    return fake_effect_media::last = new fake_effect_media;
}

// One root bone with a socket "Hand", which becomes socket 0. "Root" is a bone name without a
// socket of its own, which the attachment test uses for the case of a socket added on demand.
mesh_fixture socket_mesh()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return test_skeleton_mesh({test_bone("Root", "", identity, true)},
                              {test_socket("Hand", "Root", test_translation(1, 0, 0))});
}

// Gives each test one effect instance bound to a fake effect. Tests set the global frame clock,
// call evaluate() and read t, world and effect; they change the fake's length, spin or parts in
// between.
class effect_evaluation : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        frame_clock = 0;
        register_media_type(return_true, create_dummy_media, do_nothing);
        find_or_create_media(0, "", 0);
        type = register_media_type(return_true, create_fake_effect, do_nothing);
        instance = acquire_effect_instance();
        instance->effect = find_or_create_media(type, "fx", 0);
        // Read straight after the creation, before another fake effect could take its place in
        // last.
        fake = fake_effect_media::last;
        // Two names for the same skeleton: a parent can change its mesh while a socket "Hand"
        // exists in both.
        media.add_mesh("body.msh", socket_mesh());
        media.add_mesh("plain.msh", socket_mesh());
    }
    void TearDown() override
    {
        // The instance goes first, then the parents it may ride on, then the media they refer to.
        // The pool is emptied last, because release() is what puts the instance into it.
        instance->release();
        for (model_shell_t* m : models)
            m->release();
        release_all_media();
        destroy_effect_instance_pool();
    }

    bool evaluate()
    {
        // Cleared before each call, so a pointer left by an earlier evaluation cannot pass for a
        // new result. t and world are not cleared; read them only after an evaluation that
        // returned true.
        effect = nullptr;
        return evaluate_effect_instance(instance, &t, &world, &effect);
    }

    // A posed parent whose socket 0 sits at x = 10.
    model_shell_t* posed_parent()
    {
        model_shell_t* m = acquire_model();
        // Listed so that TearDown releases it. A test that releases a parent itself must take it
        // off the list first.
        models.push_back(m);
        m->set_resource("body.msh");
        // The pose is written by hand instead of running pose_model, so the socket matrix is
        // exactly the x = 10 given here and not the 1 from the mesh.
        m->posed = 1;
        m->socket_matrices.assign(1, test_translation(10, 0, 0));
        return m;
    }

    uint32_t type = 0;
    model_test_media media;
    _effect_instance_shell_t* instance = nullptr;
    fake_effect_media* fake = nullptr;
    std::vector<model_shell_t*> models;
    // Starts at a value the tests do not expect, so a check for t == 0 proves that the evaluation
    // wrote it.
    float t = -1;
    D3DXMATRIX world;
    effect_t* effect = nullptr;
};

TEST_F(effect_evaluation, a_free_effect_plays_its_pass_and_then_draws_nothing)
{
    instance->position[0] = 3;
    EXPECT_TRUE(evaluate()) << "never started: the first moment";
    EXPECT_EQ(t, 0);
    EXPECT_EQ(effect, static_cast<effect_t*>(fake));
    EXPECT_EQ(instance->matrix_dirty, 0);
    const D3DXVECTOR3 up = transform_point(world, 0, 1, 0);
    EXPECT_NEAR(up.x, 3, tolerance) << "position added";
    EXPECT_NEAR(up.z, 1, tolerance) << "+Y up the scene's z";

    // Started at 1000 with speed 2: at 1200 t is 400 and progress 400 / 500 = 0.8; at 1251 the
    // elapsed 502 is past the length and the pass is over.
    frame_clock = 1000;
    instance->set_speed(2);
    instance->start(false);
    frame_clock = 1200;
    ASSERT_TRUE(evaluate());
    EXPECT_FLOAT_EQ(t, 400);
    EXPECT_FLOAT_EQ(instance->get_progress(), 0.8f);
    frame_clock = 1251;
    EXPECT_FALSE(evaluate());
    EXPECT_EQ(instance->get_progress(), 1.0f);
    instance->start(false);
    EXPECT_EQ(instance->get_progress(), 0.0f);
    EXPECT_TRUE(evaluate()) << "start again replays it";

    // Time does pass here, from 1251 to 1900. Wrapping it by a length of 0 would give NaN, so both
    // t and progress have to stay at 0 instead.
    fake->length = 0;
    instance->start(true);
    frame_clock = 1900;
    ASSERT_TRUE(evaluate());
    EXPECT_EQ(t, 0) << "a looping effect of length 0 stays at its first moment";
    EXPECT_EQ(instance->get_progress(), 0);

    fake->has_parts = false;
    EXPECT_FALSE(evaluate()) << "an effect without interface draws nothing";
}

TEST_F(effect_evaluation, spin_restarts_with_every_pass)
{
    fake->spin = 3.14159265f;
    fake->length = 1000;
    // Direction +y needs no turn, and the y scale of -1 cancels the builder's negation. The world
    // matrix then holds the spin alone.
    instance->set_direction(0, 1, 0);
    instance->set_scale(1, -1, 1);  // with the negation: identity
    frame_clock = 100;
    instance->start(true);
    frame_clock = 600;
    ASSERT_TRUE(evaluate());
    D3DXVECTOR3 p = transform_point(world, 1, 0, 0);
    EXPECT_NEAR(p.z, -1, tolerance) << "a quarter turn at t = 500";
    // 1500 have elapsed, which is t = 500 in the second pass. A spin taken from the whole elapsed
    // time would be three quarter turns and give z = +1.
    frame_clock = 1600;
    ASSERT_TRUE(evaluate());
    EXPECT_NEAR(t, 500, 1e-3f);
    p = transform_point(world, 1, 0, 0);
    EXPECT_NEAR(p.z, -1, tolerance) << "the second pass turns from 0 again";
}

TEST_F(effect_evaluation, an_attached_effect_rides_its_parents_socket)
{
    model_shell_t* parent = posed_parent();
    instance->set_direction(0, 1, 0);
    instance->set_scale(1, -1, 1);
    const float offset[9] = {1, 1, 1, 0, 0, 0, 0, 2, 0};
    instance->attach(parent, "Hand", offset);
    // A large value that would show at once in the x checked below if the position were added to
    // an attached effect.
    instance->position[0] = 99;
    ASSERT_TRUE(evaluate());
    EXPECT_EQ(instance->socket, 0);
    // offset (0, 2, 0), turned -pi/2 about z to (2, 0, 0), then the socket.
    const D3DXVECTOR3 o = transform_point(world, 0, 0, 0);
    EXPECT_NEAR(o.x, 12, tolerance) << "the position field is not used";
    EXPECT_NEAR(o.y, 0, tolerance);

    // The socket matrices are still there, but evaluation must go by the posed flag and not ride
    // on them.
    parent->posed = 0;
    EXPECT_FALSE(evaluate()) << "a parent not yet posed";
    parent->posed = 1;

    instance->attach(parent, "Nowhere", nullptr);
    EXPECT_FALSE(evaluate());
    EXPECT_EQ(instance->socket, -1);
    EXPECT_FALSE(evaluate()) << "-1 is not looked up again";

    // "Root" names a bone, so the lookup adds a socket with index 1 while the parent has one
    // matrix. Evaluation must refuse that index rather than read past the end.
    instance->attach(parent, "Root", nullptr);
    EXPECT_FALSE(evaluate()) << "a socket appended for a bone has no matrix before the next pose";
    EXPECT_EQ(instance->socket, 1);
    // Stands in for the next pose, which would supply the missing matrix at index 1.
    parent->socket_matrices.push_back(test_translation(0, 0, 5));
    ASSERT_TRUE(evaluate());
    EXPECT_NEAR(transform_point(world, 0, 0, 0).z, 5, tolerance);

    instance->attach(parent, "Hand", nullptr);
    ASSERT_TRUE(evaluate());
    // The stored parent_mesh no longer matches, which is what makes evaluation look the name up
    // again. Pose flag and matrices are set by hand once more, since no pose runs here.
    parent->set_resource("plain.msh");
    parent->posed = 1;
    parent->socket_matrices.assign(1, test_translation(-4, 0, 0));
    ASSERT_TRUE(evaluate()) << "a new mesh resolves the socket again";
    EXPECT_EQ(instance->parent_mesh, parent->mesh);
    EXPECT_NEAR(transform_point(world, 0, 0, 0).x, -4, tolerance);

    media.unload("plain.msh");
    // Forces a new lookup, which needs the mesh that was just unloaded.
    instance->socket = -2;
    EXPECT_FALSE(evaluate()) << "the parent's mesh not loaded";
}

TEST_F(effect_evaluation, a_released_parent_draws_nothing_until_attached_again_or_detached)
{
    model_shell_t* parent = posed_parent();
    instance->attach(parent, "Hand", nullptr);
    ASSERT_TRUE(evaluate());
    // Taken off the list before the release, or TearDown would release the same model a second
    // time.
    models.clear();
    parent->release();
    // The pooled model is reset: nothing of the old parent remains to ride.
    EXPECT_FALSE(evaluate());
    instance->detach();
    EXPECT_TRUE(evaluate());
    model_shell_t* other = posed_parent();
    instance->attach(other, "Hand", nullptr);
    EXPECT_TRUE(evaluate());
}

// A parent released under a riding model and a riding effect: pooled and
// handed to a new owner, or deleted because the pool is full. Nothing reads
// the old parent afterwards (the sanitizers see a use after free), and the
// riders draw nothing until the host attaches them again or detaches them.
TEST_F(effect_evaluation, riders_of_a_released_parent_let_go_of_it)
{
    media.add_material("skin.mtl");
    // Both fates of the parent in turn. Everything acquired in one round is released by its end,
    // so the second starts with the same number of models handed out.
    for (bool pool_full : {false, true}) {
        SCOPED_TRACE(pool_full);
        model_shell_t* parent = acquire_model();
        parent->set_resource("body.msh");
        parent->set_material("skin.mtl");
        model_shell_t* child = acquire_model();
        child->set_resource("plain.msh");
        child->set_material("skin.mtl");
        child->attach(parent, "Hand", nullptr);
        instance->attach(parent, "Hand", nullptr);
        mesh_draw_record record;
        // The parent is posed before its riders, because they take their place from its socket
        // matrices.
        ASSERT_TRUE(pose_model(parent, &record));
        ASSERT_TRUE(pose_model(child, &record));
        ASSERT_TRUE(evaluate());
        child->trail.push_back(*child);
        child->trail.back().parent = parent;

        // Sixty-four acquires drain whatever the pool held. Releasing them again fills it, so the
        // parent is deleted; keeping them leaves it empty, so the parent is pooled and is the next
        // one handed out.
        std::vector<model_shell_t*> others(64);
        for (model_shell_t*& other : others)
            other = acquire_model();
        if (pool_full)
            for (model_shell_t* other : others)
                other->release();
        parent->release();
        if (pool_full) {
            EXPECT_EQ(model_pool.free.size(), 64u);
            // The parent is compared as an address and not dereferenced, since the object is gone
            // in this case.
            EXPECT_EQ(std::count(model_pool.free.begin(), model_pool.free.end(), parent), 0) << "deleted";
        }
        EXPECT_TRUE(child->trail.empty()) << "its snapshots rode on the old parent's";
        // A new owner of the pooled parent, or of a model in its place.
        model_shell_t* new_owner = acquire_model();
        if (!pool_full) {
            // The hard case: the riders' old parent address is live again with another owner, so a
            // check of the address alone would let them ride on a stranger.
            EXPECT_EQ(new_owner, parent);
        }
        new_owner->set_resource("body.msh");
        new_owner->set_material("skin.mtl");
        // Several frames with the clock moving on, so that riders which stay silent in the first
        // frame are also shown not to pick up the new owner later.
        for (int frame = 0; frame < 3; ++frame) {
            frame_clock = float(100 + frame * 16);
            ASSERT_TRUE(pose_model(new_owner, &record));
            EXPECT_FALSE(pose_model(child, &record)) << "frame " << frame;
            EXPECT_FALSE(evaluate()) << "frame " << frame;
        }
        instance->detach();
        EXPECT_TRUE(evaluate()) << "detached: free again";
        child->detach();
        EXPECT_TRUE(pose_model(child, &record));
        child->attach(new_owner, "Hand", nullptr);
        instance->attach(new_owner, "Hand", nullptr);
        EXPECT_TRUE(pose_model(child, &record)) << "attached again";
        EXPECT_TRUE(evaluate());
        instance->detach();
        child->release();
        new_owner->release();
        if (!pool_full)
            for (model_shell_t* other : others)
                other->release();
    }
}

// Only objects handed out and not released, of the kind asked for, are
// found; the address the host holds is what counts.
TEST(live_objects, handed_out_objects_of_each_kind)
{
    // Memory that is no object of either kind. The lookups may compare its address but have no
    // business using its contents; the first element is checked again at the end.
    int on_the_stack[8] = {};
    model_shell_t* model = acquire_model();
    _effect_instance_shell_t* effect = acquire_effect_instance();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(live_model(model), model);
    EXPECT_EQ(live_model_of_record(model), model);
    EXPECT_EQ(live_effect_instance(effect), effect);
    EXPECT_EQ(live_model(reinterpret_cast<space_obj_shell_t*>(on_the_stack)), nullptr);
    EXPECT_EQ(live_model(nullptr), nullptr);
    // A live object asked for as the other kind must not be found, even though its address is
    // handed out.
    EXPECT_EQ(live_effect_instance(reinterpret_cast<effect_instance_shell_t*>(model)), nullptr);
    EXPECT_EQ(live_model(reinterpret_cast<space_obj_shell_t*>(static_cast<effect_instance_shell_t*>(effect))), nullptr);
    // The copy has the same contents at another address, which shows that the record itself does
    // not make a model live.
    model_t plain = *model;
    EXPECT_EQ(live_model_of_record(&plain), nullptr) << "a copy (a trail snapshot) is no placed model";
    EXPECT_EQ(live_model_of_record(&released_parent), nullptr);
    // Attaching to something that is not a live model leaves it free.
    model_shell_t* rider = acquire_model();
    rider->attach(reinterpret_cast<space_obj_shell_t*>(on_the_stack), "Hand", nullptr);
    EXPECT_EQ(rider->parent, nullptr);
    effect->attach(reinterpret_cast<space_obj_shell_t*>(on_the_stack), "Hand", nullptr);
    EXPECT_EQ(effect->parent, nullptr);
    model->release();
    effect->release();
    // The pooled object still exists, but being released is enough to make it unknown until it is
    // acquired again.
    EXPECT_EQ(live_model(model), nullptr) << "pooled";
    EXPECT_EQ(live_model_of_record(model), nullptr);
    EXPECT_EQ(live_effect_instance(effect), nullptr);
    rider->attach(model, "Hand", nullptr);
    EXPECT_EQ(rider->parent, nullptr) << "a released model is no parent";
    // The pool returns the model released last, so the same address turns from dead to live, and
    // the lookup has to follow.
    EXPECT_EQ(acquire_model(), model);
    EXPECT_EQ(live_model(model), model) << "handed out again";
    model->release();
    rider->release();
    EXPECT_EQ(on_the_stack[0], 0);
    destroy_effect_instance_pool();
}

}  // namespace
