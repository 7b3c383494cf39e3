/*
 * Checks the media cache: lookup by type and name, loading with and without a loader, expiry of
 * unused media, and release. A handle indexes media_table, whose entry holds the media, its last
 * use and its place in the least-recently-used list. acquire_media takes a media from idle through
 * queued and loaded to ready, and expire_media takes it back to idle. The table, lists, loader,
 * settings and clock are shared globals, so the fixture sets them up before a test and releases
 * them after it. The manual loader finishes a request only when told to, which lets a test look at
 * the states in between.
 */
#include <gtest/gtest.h>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "media/loader.h"
#include "media/media_table.h"
#include "tests/support/test_media.h"

namespace {

media_t* create_recording(const char*, uintptr_t)
{
    return new recording_media;
}

bool refuse()
{
    return false;
}

class media_cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        frame_clock = 0.0f;
        // Order matters here: the dummy type has to be registered first to become type 0, and its
        // unnamed media created first to take handle 0, the placeholder. The recording type comes
        // after both.
        register_media_type(return_true, create_dummy_media, do_nothing);
        find_or_create_media(0, "", 0);
        type = register_media_type(return_true, create_recording, do_nothing);
    }
    void TearDown() override
    {
        // Nothing else finishes requests held by the manual loader, so they are completed before
        // the release.
        if (fake && !fake->requests.empty())
            while (!fake->requests.empty())
                fake->complete_next();
        release_all_media();
    }

    // Installs the fake as the global loader. The fixture keeps its own pointer for the members a
    // test drives by hand; release_all_media ends the use of both.
    void use_manual_loader(bool device_step = false)
    {
        fake = new manual_loader;
        fake->device_step = device_step;
        loader = fake;
    }

    // Valid only for handles of the recording type. The placeholder is made by another function,
    // so the cast must not be used on handle 0.
    recording_media* media(media_handle h) { return static_cast<recording_media*>(media_table[h].media); }

    uint32_t type = 0;
    manual_loader* fake = nullptr;
};

TEST_F(media_cache, handles_by_type_and_name)
{
    const media_handle a = find_or_create_media(type, "a.png", 0);
    EXPECT_EQ(a, 1u) << "handle 0 is the placeholder";
    EXPECT_EQ(find_or_create_media(type, "a.png", 77), a) << "the argument of a later request is ignored";
    EXPECT_NE(find_or_create_media(0, "a.png", 0), a) << "the same name under another type";
    EXPECT_EQ(find_media(type, "a.png"), a);
    EXPECT_EQ(find_media(type, "A.png"), 0u) << "names are exact byte strings";
    // 0 is both the placeholder's handle and the answer for not found, so a caller cannot tell the
    // two apart by it.
    EXPECT_EQ(find_media(0, ""), 0u);
    EXPECT_EQ(find_media(type, ""), 0u);
    EXPECT_EQ(get_media_type(a), type);
    EXPECT_EQ(get_media_type(999), 0u);
    EXPECT_EQ(find_or_create_media(99, "x", 0), 0u) << "an unregistered type gives the placeholder";
    // When the first callback returns false the type gets no number of its own, and 0 comes back.
    EXPECT_EQ(register_media_type(refuse, create_recording, do_nothing), 0u);
    void* out = nullptr;
    EXPECT_FALSE(acquire_media(999, true, &out));
    EXPECT_EQ(media(a)->reads, 0) << "creating reads nothing";
}

TEST_F(media_cache, without_a_loader_media_load_at_once)
{
    const media_handle h = find_or_create_media(type, "now", 0);
    void* out = nullptr;
    // Even without asking to wait, the one call runs all the steps on the calling thread.
    ASSERT_TRUE(acquire_media(h, false, &out));
    EXPECT_EQ(out, media(h));
    EXPECT_EQ(media(h)->state, task_state_ready);
    EXPECT_EQ(media(h)->creates, 1);
    EXPECT_EQ(media(h)->finishes, 1);
    // Success and a usable pointer are separate things: a true result can come with null, so
    // callers must check both.
    ASSERT_TRUE(acquire_media(0, false, &out));
    EXPECT_EQ(out, nullptr) << "the placeholder has no interface";
}

TEST_F(media_cache, loading_states_through_the_loader)
{
    use_manual_loader();
    const media_handle h = find_or_create_media(type, "queued", 0);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(acquire_media(h, false, &out));
    EXPECT_EQ(media(h)->state, task_state_queued);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1)) << "out untouched while loading";
    EXPECT_FALSE(acquire_media(h, false, &out));
    EXPECT_EQ(fake->requests.size(), 1u) << "queued once";

    fake->complete_next();
    // This call collects the finished task, makes the device objects and moves the media to ready.
    ASSERT_TRUE(acquire_media(h, false, &out));
    EXPECT_EQ(out, media(h));
    EXPECT_EQ(media(h)->creates, 1) << "the main thread made the device objects the loader did not";
    EXPECT_EQ(media(h)->state, task_state_ready);

    const media_handle waited = find_or_create_media(type, "waited", 0);
    ASSERT_TRUE(acquire_media(waited, true, &out)) << "waiting on an idle media loads it at once";
    EXPECT_TRUE(fake->requests.empty()) << "and never queues it";
}

TEST_F(media_cache, collecting_one_media_marks_every_finished_task)
{
    use_manual_loader(true);
    const media_handle a = find_or_create_media(type, "a", 0);
    const media_handle b = find_or_create_media(type, "b", 0);
    void* out = nullptr;
    EXPECT_FALSE(acquire_media(a, false, &out));
    EXPECT_FALSE(acquire_media(b, false, &out));
    fake->complete_next();
    fake->complete_next();
    // Collecting a empties the whole finished queue, so b becomes loaded without being asked for.
    // It still needs its own acquire to become ready.
    ASSERT_TRUE(acquire_media(a, false, &out));
    EXPECT_EQ(media(b)->state, task_state_loaded) << "b was taken on the way";
    ASSERT_TRUE(acquire_media(b, false, &out));
    EXPECT_EQ(media(b)->creates, 1) << "the loader made b's device objects: not again";
}

TEST_F(media_cache, a_wait_takes_tasks_until_its_own)
{
    use_manual_loader();
    const media_handle a = find_or_create_media(type, "a", 0);
    const media_handle b = find_or_create_media(type, "b", 0);
    void* out = nullptr;
    acquire_media(a, false, &out);
    acquire_media(b, false, &out);
    fake->complete_next();
    fake->complete_next();
    // a finished first, so the wait must take it on the way to b. It is marked as loaded and not
    // lost, but only b goes on to ready.
    ASSERT_TRUE(acquire_media(b, true, &out));
    EXPECT_EQ(media(a)->state, task_state_loaded);
    EXPECT_EQ(media(b)->state, task_state_ready);
}

TEST_F(media_cache, a_failing_step_ends_ready_without_interface)
{
    const media_handle h = find_or_create_media(type, "bad", 0);
    // Can be set here because creating a media reads nothing yet.
    media(h)->throw_in_parse = true;
    void* out = reinterpret_cast<void*>(0x1);
    ASSERT_TRUE(acquire_media(h, true, &out));
    // The failure shows as a null interface, not as a false result, which would tell the caller
    // that the media is still loading.
    EXPECT_EQ(out, nullptr);
    EXPECT_GE(media(h)->unloads, 1);
    EXPECT_TRUE(acquire_media(h, false, &out));
}

TEST_F(media_cache, expiry_in_least_recently_used_order)
{
    // The period is in seconds and the clock in milliseconds: a, used at 1000, is fresh up to and
    // including 61000, and b, used at 2000, up to 62000.
    settings.media_guarantee_period = 60;
    const media_handle a = find_or_create_media(type, "a", 0);
    const media_handle b = find_or_create_media(type, "b", 0);
    void* out = nullptr;
    frame_clock = 1000.0f;
    acquire_media(a, false, &out);
    frame_clock = 2000.0f;
    acquire_media(b, false, &out);

    frame_clock = 61000.0f;
    expire_media();
    EXPECT_EQ(media(a)->state, task_state_ready) << "exactly the period is still fresh";
    frame_clock = 61000.5f;
    expire_media();
    EXPECT_EQ(media(a)->state, task_state_idle);
    EXPECT_EQ(media(a)->unloads, 1);
    // An unloaded media leaves the list as well, and node 0 means it is not in it.
    EXPECT_EQ(media_table[a].lru_node, 0u);
    EXPECT_EQ(media_table[a].last_use, 0.0f);
    EXPECT_EQ(media(b)->state, task_state_ready);

    // The new use puts a behind b, so at 70000 the walk meets b first: 68000 ms unused against
    // 8999.5 for a.
    acquire_media(a, false, &out);
    EXPECT_EQ(media(a)->reads, 2) << "the handle still works: read again";
    frame_clock = 70000.0f;
    expire_media();
    EXPECT_EQ(media(b)->state, task_state_idle);
    EXPECT_EQ(media(a)->state, task_state_ready) << "used at 61000.5, fresh until 121000.5";
}

TEST_F(media_cache, expiry_passes_over_queued_media_and_keeps_their_place)
{
    use_manual_loader();
    settings.media_guarantee_period = 1;
    const media_handle queued = find_or_create_media(type, "queued", 0);
    const media_handle done = find_or_create_media(type, "done", 0);
    void* out = nullptr;
    // Acquired first, so it stands ahead of the other media in the list and the walk reaches it
    // first.
    acquire_media(queued, false, &out);
    acquire_media(done, true, &out);
    frame_clock = 5000.0f;
    expire_media();
    EXPECT_EQ(media(queued)->state, task_state_queued);
    EXPECT_NE(media_table[queued].lru_node, 0u);
    EXPECT_EQ(media(done)->state, task_state_idle) << "the walk goes on past a queued media";

    fake->complete_next();
    // No acquire comes in between, so expire_media itself has to notice that the loader has
    // finished.
    expire_media();
    EXPECT_EQ(media(queued)->state, task_state_idle) << "unloaded once the loader let go of it";
}

TEST_F(media_cache, huge_guarantee_periods_do_not_wrap)
{
    // 5000000 * 1000 in 32 bits would leave 705032704, which is below the clock value of 1.0e9
    // used here, so a wrapped period would unload the media.
    settings.media_guarantee_period = 5000000;  // times 1000 is above 2^32
    const media_handle h = find_or_create_media(type, "h", 0);
    void* out = nullptr;
    acquire_media(h, false, &out);
    frame_clock = 1.0e9f;
    expire_media();
    EXPECT_EQ(media(h)->state, task_state_ready);
}

TEST_F(media_cache, device_reset_preparation_and_release)
{
    use_manual_loader();
    const media_handle a = find_or_create_media(type, "a", 0);
    void* out = nullptr;
    acquire_media(a, false, &out);
    fake->complete_next();
    // Collects the finished task but makes no device objects, so the media stops at loaded.
    wait_for_pending_media();
    EXPECT_EQ(media(a)->state, task_state_loaded);
    notify_media_device_lost();
    EXPECT_EQ(media(a)->device_losses, 1);

    const media_handle b = find_or_create_media(type, "b", 0);
    acquire_media(b, false, &out);
    fake->complete_next();
    // b is finished but was never collected, so the release has to deal with that task too.
    release_all_media();
    // The loader is gone after the release, so TearDown must not reach it through this pointer.
    fake = nullptr;
    EXPECT_EQ(loader, nullptr);
    EXPECT_TRUE(media_table.empty());
    EXPECT_TRUE(media_types.empty());
    // Only entry 0, which belongs to no media, is left.
    EXPECT_EQ(media_lru.nodes.size(), 1u);
    // Shows that the cache can be set up again after a release, and gives TearDown a filled one to
    // release.
    SetUp();
}

}  // namespace
