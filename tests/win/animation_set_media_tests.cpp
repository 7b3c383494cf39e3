// Animation files through the reference host library and the media table,
// with and without the background loader, on the real module's start-up.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/animation_set.h"
#include "platform/d3dx_math.h"
#include "shell/shell_object.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/animation_fixtures.h"

namespace {

// Each test writes its animation files into the host's folder, calls start() with its loader
// settings, then goes through the media table as the real module does. TearDown shuts the shell
// down while the window and the folder still exist, since members are destroyed after it.
class animation_set_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are global, so values from an earlier test's config are cleared first.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
    }
    void TearDown() override { the_shell.shutdown(); }

    void start(const std::string& config)
    {
        // Must be written before initialize, which is when the config takes effect. The extra
        // lines land in the same section.
        folder.write("config.ini", "[Client]\nenable_32bits_color=1\n" + config);
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
        ASSERT_NE(animation_set_media_type, 0u);
    }

    animation_set_t* acquire_waiting(const char* name)
    {
        // Starts as a non-null dummy, so a null result shows that acquire_media wrote it. The call
        // itself is expected to succeed even when the file gives no animations.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_TRUE(acquire_media(find_or_create_media(animation_set_media_type, name, 0), true, &out)) << name;
        return static_cast<animation_set_t*>(out);
    }

    seam_guard guard;
    host_root root;
    // A reference into root, so it has to be declared after it.
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

TEST_F(animation_set_media, registered_right_after_the_material_type)
{
    start("enable_background_loader=0\n");
    EXPECT_NE(material_media_type, 0u);
    // The types are registered one after the other, so their numbers follow on: texture, material,
    // animation set.
    EXPECT_EQ(material_media_type, texture_media_type + 1);
    EXPECT_EQ(animation_set_media_type, material_media_type + 1);
}

TEST_F(animation_set_media, a_waiting_acquisition_gives_the_animations_of_the_file)
{
    folder.write("hero.ani", build_animation_file(sample_animation_fixture()));
    start("enable_background_loader=1\n");
    animation_set_t* set = acquire_waiting("hero.ani");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->get_animation_count(), 2u);
    EXPECT_EQ(set->find_animation("walk"), 0);
    EXPECT_EQ(set->find_animation("idle"), 1);
    EXPECT_EQ(set->find_animation("run"), -1);
    EXPECT_EQ(set->get_animation(2), nullptr);
    animation_t* walk = set->get_animation(0);
    ASSERT_NE(walk, nullptr);
    // The two durations differ by one frame of 100: the longer includes the step from the last
    // frame back to the first.
    EXPECT_EQ(walk->get_duration(true), 1000.0f);
    EXPECT_EQ(walk->get_duration(false), 900.0f);
    const int32_t spine = walk->find_bone_track("Bip01 Spine");
    ASSERT_EQ(spine, 1);
    // The last frame, number 9, sits at 900 and the loop closes at 1000. Time 950 is halfway, so
    // each element is the mean of frames 9 and 0.
    walk->set_time(true, 950.0f);
    D3DXMATRIX m;
    walk->get_bone_matrix(uint32_t(spine), &m);
    for (uint32_t e = 0; e < 16; ++e) {
        const float last = animation_fixture_element(1, 9, e / 4, e % 4);
        const float first = animation_fixture_element(1, 0, e / 4, e % 4);
        EXPECT_NEAR(m.m[e / 4][e % 4], (last + first) / 2, 1e-3f) << "element " << e;
    }
    EXPECT_EQ(set->get_animation(1)->find_bone_track("hand"), 1);
}

TEST_F(animation_set_media, the_loader_thread_reads_and_parses)
{
    folder.write("loaded.ani", build_animation_file(sample_animation_fixture()));
    start("enable_background_loader=1\n");
    const media_handle handle = find_or_create_media(animation_set_media_type, "loaded.ani", 0);
    void* out = nullptr;
    // Without waiting the first call only queues the work, so it returns false.
    EXPECT_FALSE(acquire_media(handle, false, &out)) << "handed to the loader";
    bool done = false;
    // Polls up to 2000 times with 5 ms sleeps, about ten seconds, so a stuck loader fails the test
    // instead of hanging it.
    for (int attempt = 0; attempt < 2000 && !done; ++attempt) {
        done = acquire_media(handle, false, &out);
        if (!done)
            Sleep(5);
    }
    ASSERT_TRUE(done) << "the loader never finished the animation set";
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<animation_set_t*>(out)->get_animation_count(), 2u);
}

TEST_F(animation_set_media, files_that_give_no_animation_end_ready_without_interface)
{
    animation_fixture skipped_only;
    // A readable file whose only record is of a kind that gets skipped, so no animation is left.
    skipped_only.records.push_back(animation_fixture_skipped(1, "skin", 2, 2));
    folder.write("skipped.ani", build_animation_file(skipped_only));
    std::vector<uint8_t> cut = build_animation_file(sample_animation_fixture());
    // One byte short, so the last record is incomplete.
    cut.resize(cut.size() - 1);
    folder.write("cut.ani", cut);
    std::vector<uint8_t> magic = build_animation_file(sample_animation_fixture());
    magic[3] = 'X';
    folder.write("magic.ani", magic);
    animation_fixture counted = sample_animation_fixture();
    // The count field no longer agrees with the bones the record was built with.
    counted.records[1].bone_count_field = 0x08888889;
    folder.write("wrapped.ani", build_animation_file(counted));
    folder.write("empty.ani", std::vector<uint8_t>());
    start("enable_background_loader=0\n");
    for (const char* name : {"missing.ani", "skipped.ani", "cut.ani", "magic.ani", "wrapped.ani", "empty.ani"}) {
        EXPECT_EQ(acquire_waiting(name), nullptr) << name;
        // The second acquisition has to give the same answer: a ready media without content is a
        // settled result, not an error to report later.
        EXPECT_EQ(acquire_waiting(name), nullptr) << name << ", again";
        EXPECT_EQ(media_table[find_media(animation_set_media_type, name)].media->state, task_state_ready) << name;
    }
}

TEST_F(animation_set_media, the_first_of_two_equal_names_is_found)
{
    animation_fixture twins;
    twins.records.push_back(animation_fixture_animation("jump", {"a"}, 2, 10.0f));
    // The twins differ in length so that the duration tells them apart: 2 frames of 10 make 20,
    // while 3 frames of 20 would make 60.
    twins.records.push_back(animation_fixture_animation("jump", {"a", "b"}, 3, 20.0f));
    folder.write("twins.ani", build_animation_file(twins));
    start("enable_background_loader=0\n");
    animation_set_t* set = acquire_waiting("twins.ani");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->find_animation("jump"), 0);
    EXPECT_EQ(set->get_animation(0)->get_duration(true), 20.0f);
}

TEST_F(animation_set_media, expiry_unloads_and_the_next_acquisition_reads_again)
{
    folder.write("again.ani", build_animation_file(sample_animation_fixture()));
    start("enable_background_loader=0\nmedia_guarantee_period=1\n");
    const media_handle handle = find_or_create_media(animation_set_media_type, "again.ani", 0);
    // The clock is set by hand, so expiry does not depend on real time. From 100 to 5000 is far
    // more than the guarantee period of 1.
    frame_clock = 100.0f;
    ASSERT_NE(acquire_waiting("again.ani"), nullptr);
    animation_fixture other;
    other.records.push_back(animation_fixture_animation("only", {"z"}, 4, 5.0f));
    // Replaced while the old content is still loaded, so the new animation can only appear if the
    // file is read a second time.
    folder.write("again.ani", build_animation_file(other));
    frame_clock = 5000.0f;
    expire_media();
    // Expiry takes the content but keeps the table entry, so the same handle can be acquired
    // again.
    EXPECT_EQ(media_table[handle].media->state, task_state_idle);
    animation_set_t* set = acquire_waiting("again.ani");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->get_animation_count(), 1u) << "the file is read again";
    EXPECT_EQ(set->find_animation("only"), 0);
}

}  // namespace
