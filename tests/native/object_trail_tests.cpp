// Afterimage trails without a device, under a scripted clock: when free
// objects leave snapshots and how many they keep, the fading, attached
// models mirroring their parent's trail, attached effects keeping theirs,
// the switches that stop trails, lengths at their limits, and a model
// detached while its snapshots ride on the parent's.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/settings.h"
#include "effect/effect_instance.h"
#include "model/model_shell.h"
#include "shell/object_trails.h"

namespace {

// Runs the trail upkeep by hand, one call per object and frame, with the clock passed in so that
// every snapshot can be predicted. The fixture makes models and effect instances with their trails
// switched on and remembers them for release. Both kinds follow the same rules while free, so most
// tests drive one of each side by side. A trail holds its oldest snapshot in front and its newest
// at the back. An attached model's snapshots point at its parent's, so the parent's upkeep has to
// run before the child's in each frame.
constexpr float frame_ms = 16;

uint32_t alpha_of(uint32_t tint)
{
    return tint >> 24;
}

class object_trails : public ::testing::Test {
protected:
    // One test turns the shell's trail switch off; fresh settings keep that from reaching the next
    // test, even if an assertion ends it early.
    void SetUp() override { settings = settings_block(); }
    void TearDown() override
    {
        for (model_shell_t* m : models)
            m->release();
        for (_effect_instance_shell_t* e : effects)
            e->release();
        // The pools go last, since the releases above put objects back into them.
        destroy_model_pool();
        destroy_effect_instance_pool();
    }

    // The switch is set on every model taken, because a release turns it off again. A length of n
    // keeps n + 1 snapshots, the newest and n older ones.
    model_shell_t* model(uint32_t interval, uint32_t length)
    {
        model_shell_t* m = acquire_model();
        models.push_back(m);
        m->set_option(space_obj_option_trail, 1, 0);
        m->set_option(space_obj_option_trail_timing, interval, length);
        return m;
    }
    _effect_instance_shell_t* effect(uint32_t interval, uint32_t length)
    {
        _effect_instance_shell_t* e = acquire_effect_instance();
        effects.push_back(e);
        e->set_option(effect_option_trail, 1, 0);
        e->set_option(effect_option_trail_timing, interval, length);
        return e;
    }

    std::vector<model_shell_t*> models;
    std::vector<_effect_instance_shell_t*> effects;
};

TEST_F(object_trails, a_snapshot_a_frame_eleven_kept_fading_from_invisible)
{
    // The interval of 10 is shorter than a frame of 16, so every frame takes a snapshot, and the
    // length of 10 keeps eleven.
    model_shell_t* m = model(10, 10);
    _effect_instance_shell_t* e = effect(10, 10);
    float clock = 1000;
    for (int frame = 0; frame < 30; ++frame, clock += frame_ms) {
        // Moving and animating: each snapshot holds its own moment.
        m->set_position(float(frame), 0, 0);
        m->progress = float(frame) / 100;
        m->speed = 2;
        m->start_time = 500;
        e->position[0] = float(frame);
        e->progress = float(frame) / 100;
        e->start_time = 500;
        ASSERT_TRUE(keep_model_trail(*m, clock));
        ASSERT_TRUE(keep_effect_trail(*e, clock));
        EXPECT_EQ(m->trail.size(), size_t(std::min(frame + 1, 11)));
        EXPECT_EQ(e->trail.size(), m->trail.size());
    }
    // Snapshot i of n has the alpha i x 255 / n, cut to a whole number: 3 x 255 / 11 = 69.5 gives
    // 69, and the newest gets 10 x 255 / 11 = 231, never the full 255.
    const uint32_t alphas[11] = {0, 23, 46, 69, 92, 115, 139, 162, 185, 208, 231};
    for (size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        // Of the frames 0 to 29 the last eleven remain, so the oldest snapshot belongs to frame
        // 19.
        const int frame = int(19 + i);
        const model_t& s = m->trail[i];
        EXPECT_EQ(s.tint, (alphas[i] << 24) | 0xFFFFFFu);
        EXPECT_EQ(s.position[0], float(frame));
        EXPECT_EQ(s.start_time, 1000 + frame * frame_ms) << "frozen at its moment";
        EXPECT_EQ(s.speed, 0.0f);
        // The progress reached becomes the snapshot's phase. With speed 0 and the snapshot's own
        // clock as start time, it holds that pose while the model's animation goes on.
        EXPECT_EQ(s.phase, float(frame) / 100);
        const effect_instance_t& f = e->trail[i];
        EXPECT_EQ(f.tint, (alphas[i] << 24) | 0xFFFFFFu);
        EXPECT_EQ(f.position[0], float(frame));
        EXPECT_EQ(f.start_time, 1000 + frame * frame_ms);
        EXPECT_EQ(f.speed, 0.0f);
        EXPECT_EQ(f.phase, float(frame) / 100);
    }
    EXPECT_EQ(m->tint, 0xFFFFFFFFu) << "the model itself keeps its tint";
    EXPECT_EQ(m->speed, 2.0f);
}

TEST_F(object_trails, snapshots_only_when_strictly_more_than_the_interval_has_passed)
{
    struct interval_case {
        uint32_t interval;
        int every;  // frames between snapshots
    } cases[] = {{48, 4}, {47, 3}, {16, 2}, {15, 1}, {0, 1}};
    // With an interval of 48, three frames make exactly 48, which is not yet more, so the fourth
    // is due. With 47, three frames are enough.
    for (const interval_case& c : cases) {
        SCOPED_TRACE(c.interval);
        // Room for 256 snapshots, so none of the 25 frames is cut and the size counts the
        // snapshots taken.
        model_shell_t* m = model(c.interval, 255);
        _effect_instance_shell_t* e = effect(c.interval, 255);
        for (int frame = 0; frame < 25; ++frame) {
            const float clock = 3000 + frame * frame_ms;
            keep_model_trail(*m, clock);
            keep_effect_trail(*e, clock);
            const bool due = frame % c.every == 0;
            // Snapshots carry the clock they were taken at, so the newest one matches the current
            // clock just when this frame took it. The clocks are whole numbers, which a float
            // holds exactly here.
            EXPECT_EQ(m->trail.back().start_time == clock, due) << "frame " << frame;
            EXPECT_EQ(e->trail.back().start_time == clock, due) << "frame " << frame;
        }
        // The first frame always counts: with one snapshot every 4 frames, 24 / 4 + 1 = 7, from
        // frames 0, 4 and so on up to 24.
        EXPECT_EQ(m->trail.size(), size_t(24 / c.every + 1));
    }
    // A clock with no meaning takes no snapshot once there is one.
    model_shell_t* m = model(10, 10);
    keep_model_trail(*m, 100);
    // Comparing with NaN is false, so "more than the interval" is never met. The call before it
    // took its snapshot because the trail was empty.
    keep_model_trail(*m, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m->trail.size(), 1u);
}

TEST_F(object_trails, the_switches_that_stop_trails)
{
    model_shell_t* m = model(10, 10);
    _effect_instance_shell_t* e = effect(10, 10);
    for (int frame = 0; frame < 5; ++frame) {
        keep_model_trail(*m, 100 + frame * frame_ms);
        keep_effect_trail(*e, 100 + frame * frame_ms);
    }
    // The shell's switch: no growth, nothing to draw, the snapshots stay.
    settings.tail_enable = 0;
    EXPECT_FALSE(keep_model_trail(*m, 500));
    EXPECT_FALSE(keep_effect_trail(*e, 500));
    EXPECT_EQ(m->trail.size(), 5u);
    EXPECT_EQ(e->trail.size(), 5u);
    settings.tail_enable = 1;
    // The object's switch off empties its trail.
    m->set_option(space_obj_option_trail, 0, 0);
    e->set_option(effect_option_trail, 0, 0);
    EXPECT_TRUE(m->trail.empty());
    EXPECT_TRUE(e->trail.empty());
    EXPECT_FALSE(keep_model_trail(*m, 600));
    EXPECT_FALSE(keep_effect_trail(*e, 600));
    EXPECT_TRUE(m->trail.empty());
}

TEST_F(object_trails, lengths_at_their_limits)
{
    struct length_case {
        uint32_t length;
        // The count kept is the length, held to 255, plus one. The last row shows why the limit
        // must come before the addition: 0xFFFFFFFF + 1 would wrap to 0 in 32 bits.
        size_t kept;
    } cases[] = {{0, 1}, {1, 2}, {254, 255}, {255, 256}, {256, 256}, {0xFFFFFFFFu, 256}};
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.length);
        model_shell_t* m = model(0, c.length);
        _effect_instance_shell_t* e = effect(0, c.length);
        // More frames than the largest trail can hold, so every case reaches its limit.
        for (int frame = 0; frame < 300; ++frame) {
            keep_model_trail(*m, 10 + frame * frame_ms);
            keep_effect_trail(*e, 10 + frame * frame_ms);
        }
        EXPECT_EQ(m->trail.size(), c.kept);
        EXPECT_EQ(e->trail.size(), c.kept);
        EXPECT_EQ(m->trail.back().start_time, 10 + 299 * frame_ms) << "the newest is kept";
        // The oldest has index 0 and so alpha 0 at any length, even where it is the sole snapshot
        // and also the newest.
        EXPECT_EQ(alpha_of(m->trail.front().tint), 0u);
    }
    // A shorter length drops the oldest at the next upkeep.
    model_shell_t* m = model(0, 10);
    for (int frame = 0; frame < 20; ++frame)
        keep_model_trail(*m, 10 + frame * frame_ms);
    // At the next upkeep only 16 of the 1000 have passed, so no snapshot is due, yet the trail is
    // cut from 11 to 3 + 1. The newest is therefore still that of frame 19.
    m->set_option(space_obj_option_trail_timing, 1000, 3);
    keep_model_trail(*m, 10 + 20 * frame_ms);
    EXPECT_EQ(m->trail.size(), 4u);
    EXPECT_EQ(m->trail.back().start_time, 10 + 19 * frame_ms);
}

TEST_F(object_trails, an_attached_model_mirrors_its_parents_snapshots)
{
    // The lengths differ on purpose: while attached, the child follows its parent's 4 + 1
    // snapshots and not its own length of 10.
    model_shell_t* parent = model(10, 4);
    model_shell_t* child = model(10, 10);
    child->attach(parent, "Hand", nullptr);
    // Values a frozen snapshot would replace with its clock and with 0, so a plain copy of the
    // child can be recognised.
    child->start_time = 77;
    child->speed = 3;
    for (int frame = 0; frame < 8; ++frame) {
        const float clock = 100 + frame * frame_ms;
        keep_model_trail(*parent, clock);
        keep_model_trail(*child, clock);
        ASSERT_EQ(child->trail.size(), parent->trail.size());
    }
    ASSERT_EQ(parent->trail.size(), 5u);
    // The deque keeps its elements where they are as it moves on, so the
    // child's snapshots ride on what they did until the child's upkeep.
    const model_t* second = &parent->trail[1];
    EXPECT_EQ(child->trail[1].parent, second);
    // Dropping the front and adding at the back leaves the other elements of a deque at their
    // addresses, so the parent's second snapshot becomes its first without moving.
    keep_model_trail(*parent, 1000);
    EXPECT_EQ(&parent->trail[0], second);
    keep_model_trail(*child, 1000);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const model_t& s = child->trail[i];
        EXPECT_EQ(s.parent, &parent->trail[i]);
        EXPECT_EQ(s.start_time, 77.0f) << "a copy of the child, not frozen";
        EXPECT_EQ(s.speed, 3.0f);
        EXPECT_EQ(s.tint, parent->trail[i].tint);
    }
    // The parent's trail switched off: the child's follows it down.
    parent->set_option(space_obj_option_trail, 0, 0);
    // The child's own switch is still on; its trail empties because there are no parent snapshots
    // left to copy.
    keep_model_trail(*child, 1000);
    EXPECT_TRUE(child->trail.empty());
}

TEST_F(object_trails, a_model_detached_while_its_snapshots_ride_on_the_parents)
{
    // The parent is made first and so stands first in the fixture's list, which the erase near the
    // end relies on.
    model_shell_t* parent = model(0, 10);
    model_shell_t* other = model(0, 10);
    model_shell_t* child = model(0, 10);
    struct leave_case {
        const char* how;
        void (*leave)(model_shell_t* child, model_shell_t* other);
    } cases[] = {
        {"detached by the host", [](model_shell_t* c, model_shell_t*) { c->detach(); }},
        {"attached elsewhere", [](model_shell_t* c, model_shell_t* o) { c->attach(o, "Hand", nullptr); }},
    };
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.how);
        child->attach(parent, "Hand", nullptr);
        for (int frame = 0; frame < 12; ++frame) {
            keep_model_trail(*parent, 100 + frame * frame_ms);
            keep_model_trail(*child, 100 + frame * frame_ms);
        }
        ASSERT_EQ(child->trail.size(), 11u);
        // Both ways of leaving have to empty the trail at once, since each snapshot still points
        // into the old parent's trail.
        c.leave(child, other);
        EXPECT_TRUE(child->trail.empty());
        // The parent's trail moves on and frees what the old snapshots
        // rode on; the child reads none of it (the sanitizers would see).
        for (int frame = 12; frame < 30; ++frame) {
            keep_model_trail(*parent, 100 + frame * frame_ms);
            keep_model_trail(*other, 100 + frame * frame_ms);
            keep_model_trail(*child, 100 + frame * frame_ms);
            for (size_t i = 0; i < child->trail.size(); ++i) {
                // Free again: frozen copies of its own; elsewhere: mirrors.
                EXPECT_EQ(child->trail[i].parent, child->parent ? &other->trail[i] : nullptr);
            }
        }
        child->detach();
        // The next case starts its clock at 100 again. Snapshots stamped up to 100 + 29 x 16 = 564
        // would make none due until the clock had passed them.
        parent->trail.clear();
        other->trail.clear();
    }
    // The parent released under the child: its trail goes with it.
    child->attach(parent, "Hand", nullptr);
    keep_model_trail(*parent, 5000);
    keep_model_trail(*child, 5000);
    ASSERT_EQ(child->trail.size(), 1u);
    // Taken off the list first, so that TearDown does not release the parent a second time.
    models.erase(models.begin());
    parent->release();
    EXPECT_TRUE(child->trail.empty());
    // A free model with its trail on would take a snapshot at this call, so the child is not
    // treated as free after its parent's release.
    keep_model_trail(*child, 6000);
    EXPECT_TRUE(child->trail.empty()) << "nothing to mirror";
}

TEST_F(object_trails, an_attached_effect_keeps_what_it_holds)
{
    model_shell_t* parent = model(10, 10);
    _effect_instance_shell_t* e = effect(0, 10);
    for (int frame = 0; frame < 4; ++frame)
        keep_effect_trail(*e, 100 + frame * frame_ms);
    e->attach(parent, "Hand", nullptr);
    // A length of 1 would cut the trail to two, but upkeep leaves it alone while the effect is
    // attached and still reports something to draw.
    e->set_option(effect_option_trail_timing, 0, 1);
    for (int frame = 4; frame < 20; ++frame)
        EXPECT_TRUE(keep_effect_trail(*e, 100 + frame * frame_ms));
    ASSERT_EQ(e->trail.size(), 4u) << "neither grown nor cut while attached";
    EXPECT_EQ(e->trail.back().start_time, 100 + 3 * frame_ms);
    // The second of four: 1 x 255 / 4 = 63.75, cut to 63.
    EXPECT_EQ(e->trail[1].tint, (63u << 24) | 0xFFFFFFu);
    e->detach();
    keep_effect_trail(*e, 100 + 20 * frame_ms);
    // Frame 20 adds a fifth snapshot, then the length of 1 set while attached takes effect and
    // leaves 1 + 1.
    EXPECT_EQ(e->trail.size(), 2u) << "free again: grows and is cut";
}

TEST(trail_tint, alpha_steps)
{
    EXPECT_EQ(trail_tint(0, 1), 0x00FFFFFFu);
    EXPECT_EQ(trail_tint(1, 5), 0x33FFFFFFu) << "exactly 51";
    // 255 x 255 / 256 is just above 254, so even the longest trail's newest snapshot stays a step
    // below opaque.
    EXPECT_EQ(trail_tint(255, 256), 0xFEFFFFFFu);
    EXPECT_EQ(trail_capacity(0xFFFFFFFFu), 256u);
}

}  // namespace
