// The model operations the host calls: what each stores, what it leaves
// alone, the answers about animation progress, and the pool that recycles
// models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "model/model_posing.h"
#include "model/model_shell.h"
#include "tests/support/model_test_media.h"

namespace {

// Calls the model's operations as a host would and reads the model's fields straight back to see
// what each call stored or left alone. The fixture fills a test media store with three animation
// sets, takes a model from the pool and gives it back in TearDown, so a model may pass from one
// test to the next. Playing depends on the global frame_clock, so the tests set it before they
// call play_animation. The pool test stands outside the fixture, because it has to start from an
// empty pool and account for every model itself.
class model_operations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is a global that outlives a test, and play_walk leaves it at 500, so it has to
        // be put back before each one.
        frame_clock = 0;
        animation_fixture set;
        // The order of the records decides the index that the tests read back from
        // model->animation: "walk" comes first and is 0.
        set.records.push_back(animation_fixture_animation("walk", {"Root"}, 10, 100));
        set.records.push_back(animation_fixture_animation("run", {"Root"}, 4, 50));
        media.add_animation_set("body.ani", set);
        animation_fixture other;
        other.records.push_back(animation_fixture_animation("jump", {"Root"}, 2, 100));
        media.add_animation_set("other.ani", other);
        animation_fixture empty;
        // This set exists in the store, unlike "missing.ani", but its one record is of the skipped
        // sort, so the two reasons for refusing a set can be tested apart.
        empty.records.push_back(animation_fixture_skipped(1, "skin", 1, 1));
        media.add_animation_set("empty.ani", empty);
    }
    void TearDown() override { model->release(); }

    // The clock has to move before play_animation, which stores it as start_time; a start at 0
    // does not play. A failed ASSERT here leaves just this helper, and the calling test runs on.
    void play_walk()
    {
        ASSERT_TRUE(model->set_animation_set("body.ani"));
        frame_clock = 500;
        model->play_animation("walk", 0.25f, false);
    }

    model_test_media media;
    // The initialiser runs while the fixture is constructed, before SetUp. The store above is
    // declared first, so it outlives the model's release in TearDown.
    model_shell_t* model = acquire_model();
};

TEST_F(model_operations, a_new_model_starts_from_the_reset_values)
{
    EXPECT_EQ(model->mesh, 0u);
    EXPECT_EQ(model->material, 0u);
    EXPECT_EQ(model->animation_set, 0u);
    EXPECT_EQ(model->rotation, 0.0f);
    EXPECT_EQ(model->scale[0], 1.0f);
    EXPECT_EQ(model->scale[2], 1.0f);
    EXPECT_EQ(model->parent, nullptr);
    EXPECT_EQ(model->animation, -1);
    EXPECT_EQ(model->speed, 1.0f);
    EXPECT_EQ(model->loop, 1);
    EXPECT_EQ(model->tint, 0xFFFFFFFFu);
    EXPECT_EQ(model->scale_dirty, 1);
    EXPECT_EQ(model->socket, -1);
    EXPECT_EQ(model->trail_on, 0u);
    // The trail's timing comes from the settings, so the test compares with them instead of fixed
    // numbers.
    EXPECT_EQ(model->trail_interval, uint32_t(settings.tail_interval));
    EXPECT_EQ(model->trail_length, uint32_t(settings.tail_count));
    // Both pointers are turned into void* after the cast to the base, so an offset between the
    // base and the whole object would show as two different addresses.
    EXPECT_EQ(static_cast<void*>(static_cast<space_obj_shell_t*>(model)), static_cast<void*>(model))
        << "the host's interface comes first";
}

TEST_F(model_operations, rotation_scale_and_speed_store_what_the_host_means)
{
    // Just the first argument counts, and half a turn is added to it: 0 is stored as 3.1415927 and
    // 1 as 4.1415927, while 5 and 6 leave no trace.
    model->set_rotation(0, 5, 6);
    EXPECT_FLOAT_EQ(model->rotation, 3.1415927f);
    model->set_rotation(1, 0, 0);
    EXPECT_FLOAT_EQ(model->rotation, 1 + 3.1415927f);

    // A new model starts with the mark set, so it is cleared by hand before each call to show
    // whether that call sets it.
    model->scale_dirty = 0;
    model->set_scale(1, 1, 1);
    EXPECT_EQ(model->scale_dirty, 0) << "the same scale";
    model->set_scale(1, 2, 1);
    EXPECT_EQ(model->scale_dirty, 1);
    model->scale_dirty = 0;
    model->set_scale(1, std::numeric_limits<float>::quiet_NaN(), 1);
    EXPECT_EQ(model->scale_dirty, 1);
    model->scale_dirty = 0;
    model->set_scale(1, std::numeric_limits<float>::quiet_NaN(), 1);
    EXPECT_EQ(model->scale_dirty, 1) << "a NaN always differs";

    // A speed below zero becomes 1, while zero is kept as it is. Negative zero is not below zero,
    // so it must not turn into 1.
    const float speeds[][2] = {{-2, 1}, {0, 0}, {0.5f, 0.5f}, {-0.0f, 0}};
    for (const auto& s : speeds) {
        model->set_animation_speed(s[0]);
        EXPECT_EQ(model->speed, s[1]) << s[0];
    }
    model->set_position(1, 2, 3);
    EXPECT_EQ(model->position[2], 3.0f);
}

TEST_F(model_operations, animation_sets_load_waiting_and_failures_change_nothing)
{
    play_walk();
    const media_handle in_use = model->animation_set;
    const int waits = media.waiting_acquisitions;
    EXPECT_FALSE(model->set_animation_set("missing.ani"));
    EXPECT_FALSE(model->set_animation_set("empty.ani")) << "no bone-matrix animation";
    EXPECT_GT(media.waiting_acquisitions, waits) << "the set is acquired waiting";
    EXPECT_EQ(model->animation_set, in_use);
    EXPECT_EQ(model->animation, 0);

    // Asking for the set already in use succeeds without restarting anything: start_time stays at
    // the 500 that play_walk gave it.
    EXPECT_TRUE(model->set_animation_set("body.ani"));
    EXPECT_EQ(model->animation, 0) << "the set in use keeps its animation";
    EXPECT_EQ(model->start_time, 500.0f);

    // Filled by hand, so that the emptying by a real change of set can be seen. Phase, loop and
    // start time also differ from their reset values at this point, thanks to play_walk.
    model->track_cache.assign(4, 0);
    EXPECT_TRUE(model->set_animation_set("other.ani"));
    EXPECT_EQ(model->animation, -1);
    EXPECT_EQ(model->phase, 0.0f);
    EXPECT_EQ(model->loop, 1);
    EXPECT_EQ(model->start_time, 0.0f);
    EXPECT_EQ(model->progress, 0.0f);
    EXPECT_TRUE(model->track_cache.empty());
}

TEST_F(model_operations, playing_and_asking_for_progress)
{
    play_walk();
    EXPECT_EQ(model->animation, 0);
    EXPECT_EQ(model->phase, 0.25f);
    EXPECT_EQ(model->loop, 0);
    EXPECT_EQ(model->start_time, 500.0f);
    EXPECT_EQ(model->get_animation_progress("walk"), 0.25f);
    EXPECT_EQ(model->get_animation_progress(nullptr), 0.25f);
    EXPECT_EQ(model->get_animation_progress("run"), -1.0f);
    EXPECT_EQ(model->get_animation_progress("nothing"), -1.0f);

    // A value unlike both the 0.25 played before and the 0.75 asked for next, so that a reset and
    // a store would both be noticed.
    model->phase = 0.5f;
    model->play_animation("nothing", 0.75f, true);
    EXPECT_EQ(model->animation, -1) << "an unknown name stops the animation";
    EXPECT_EQ(model->phase, 0.5f) << "and changes nothing else";
    EXPECT_EQ(model->loop, 0);
    EXPECT_EQ(model->get_animation_progress("walk"), -1.0f);
    // Without a name the answer does not depend on what is playing. It is still 0.25 although
    // phase is now 0.5 and no animation is set, so it does not come from phase.
    EXPECT_EQ(model->get_animation_progress(nullptr), 0.25f);
}

TEST_F(model_operations, without_a_set_playing_changes_nothing)
{
    model->play_animation("walk", 0.5f, true);
    EXPECT_EQ(model->animation, -1);
    EXPECT_EQ(model->start_time, 0.0f);
    EXPECT_EQ(model->get_animation_progress("walk"), -1.0f);
}

TEST_F(model_operations, started_before_the_first_frame_it_does_not_play)
{
    ASSERT_TRUE(model->set_animation_set("body.ani"));
    // The stored start time is then 0, the same value a model has that never started. When the
    // model is posed at 300, progress therefore stays 0, and the bone keeps the z of 1 from its
    // test mesh.
    frame_clock = 0;
    model->play_animation("walk", 0, true);
    EXPECT_EQ(model->start_time, 0.0f);
    media.add_mesh("body.msh", test_skeleton_mesh({test_bone("Root", "", test_translation(0, 0, 1), true)}, {}));
    media.add_material("m.mtl");
    model->set_resource("body.msh");
    model->set_material("m.mtl");
    frame_clock = 300;
    mesh_draw_record record;
    ASSERT_TRUE(pose_model(model, &record));
    EXPECT_EQ(model->progress, 0.0f);
    EXPECT_NEAR(pose_scratch.bone_poses[0]._43, 1, 1e-6f) << "the bind pose";
}

TEST_F(model_operations, a_new_mesh_drops_what_was_cached_for_the_old_one)
{
    media.add_mesh("a.msh", rigid_mesh_fixture());
    model->set_resource("a.msh");
    model->track_cache.assign(3, 1);
    model->socket_matrices.resize(2);
    model->posed = 1;
    model->set_resource("a.msh");
    EXPECT_EQ(model->track_cache.size(), 3u) << "the same mesh keeps them";
    // Neither "b.msh" nor "m.mtl" was added to the store, yet both calls are expected to succeed
    // and give a handle. An animation set that is missing is refused instead.
    EXPECT_TRUE(model->set_resource("b.msh"));
    EXPECT_TRUE(model->track_cache.empty());
    EXPECT_TRUE(model->socket_matrices.empty());
    EXPECT_EQ(model->posed, 0);
    EXPECT_NE(model->mesh, 0u);
    EXPECT_TRUE(model->set_material("m.mtl"));
    EXPECT_NE(model->material, 0u);
}

TEST_F(model_operations, attach_keeps_29_characters_and_a_parent_that_is_not_a_model_leaves_it_free)
{
    model_shell_t* parent = acquire_model();
    // With the rotation and offset values at zero, _11 shows the scale alone: 2 here, and 1 for
    // the null offset further down, which stands for the identity.
    const float offset[9] = {2, 2, 2, 0, 0, 0, 0, 0, 0};
    model->attach(parent, "A socket name longer than twenty-nine", offset);
    EXPECT_EQ(model->parent, static_cast<model_t*>(parent));
    EXPECT_EQ(std::string(model->socket_name), "A socket name longer than twe");
    EXPECT_EQ(model->socket, model_socket_unresolved);
    EXPECT_EQ(model->attach_matrix._11, 2.0f);
    model->attach(nullptr, "Hand", nullptr);
    EXPECT_EQ(model->parent, nullptr);
    EXPECT_EQ(model->socket, model_no_socket);
    EXPECT_EQ(model->attach_matrix._11, 1.0f);
    // TearDown releases the fixture's own model and nothing else, so the second one is given back
    // here.
    parent->release();
}

TEST_F(model_operations, options_set_the_trail_and_answer_the_query)
{
    // Option 100 switches the trail by its first value and ignores the second, as the 7 below
    // shows. Option 101 sets interval and length, and 102 is unknown and changes nothing.
    model->set_option(100, 1, 0);
    EXPECT_EQ(model->trail_on, 1u);
    model->trail.push_back(model_t());
    model->set_option(100, 1, 0);
    EXPECT_EQ(model->trail.size(), 1u) << "still on";
    model->set_option(100, 0, 7);
    EXPECT_EQ(model->trail_on, 0u);
    EXPECT_TRUE(model->trail.empty());
    model->set_option(101, 20, 5);
    EXPECT_EQ(model->trail_interval, 20u);
    EXPECT_EQ(model->trail_length, 5u);
    model->set_option(102, 1, 1);
    EXPECT_EQ(model->trail_interval, 20u);

    // Filled with 9 so that a word the query does not write can be told from one it sets to 0. The
    // unknown option 11 must leave even the first word alone.
    uint32_t out[4] = {9, 9, 9, 9};
    model->get_option(11, out, 0);
    EXPECT_EQ(out[0], 9u);
    model->get_option(10, out, 0);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 9u) << "three words only";
}

TEST(model_pool_tests, release_resets_and_the_pool_is_last_in_first_out_up_to_64)
{
    // Earlier tests leave their models in the pool, and the counts below hold only from an empty
    // one.
    destroy_model_pool();
    std::vector<model_shell_t*> models;
    for (int i = 0; i < 65; ++i)
        models.push_back(acquire_model());
    models[3]->set_position(5, 5, 5);
    models[3]->set_option(100, 1, 0);
    models[3]->attach_matrix._41 = 8;
    models[3]->trail.push_back(model_t());
    // Released in order, so models[0] lies at the bottom and models[63] on top. The pool is full
    // when models[64] comes, and from then on that pointer may be compared but not followed.
    for (model_shell_t* m : models)
        m->release();
    ASSERT_EQ(model_pool.free.size(), 64u) << "the 65th release deletes";
    EXPECT_EQ(std::count(model_pool.free.begin(), model_pool.free.end(), models[64]), 0);
    EXPECT_EQ(model_pool.free.back(), models[63]);

    model_shell_t* again = acquire_model();
    EXPECT_EQ(again, models[63]) << "last in, first out";
    again->release();
    // Taking all 64 back from the top down also makes models[3] live again, so its fields can be
    // read below.
    for (int i = 63; i >= 0; --i)
        EXPECT_EQ(acquire_model(), models[i]);
    EXPECT_EQ(models[3]->position[0], 0.0f);
    EXPECT_EQ(models[3]->trail_on, 0u);
    EXPECT_TRUE(models[3]->trail.empty());
    EXPECT_EQ(models[3]->attach_matrix._41, 8.0f) << "the offset matrix is not reset";
    for (int i = 0; i < 64; ++i)
        models[i]->release();
    destroy_model_pool();
    EXPECT_TRUE(model_pool.free.empty());
}

}  // namespace
