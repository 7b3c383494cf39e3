// The pools of placed models, boards and effects, each through the
// interface the host holds: a second release, or a release of an object
// never handed out, does nothing, so no object is pooled twice and handed
// to two owners.
#include <gtest/gtest.h>

#include <cstddef>

#include "effect/effect_instance.h"
#include "model/board_instance.h"
#include "model/model_shell.h"

namespace {

// One kind of placed object, by the address the host holds.
struct pool_row {
    const char* kind;
    void* (*acquire)();
    void (*release)(void* held);
    bool (*live)(void* held);
    size_t (*pooled)();
    void (*destroy)();
    // One of the class made outside the pool, and its deletion.
    void* (*make_stranger)();
    void (*delete_stranger)(void* held);
};

template <typename object, typename held_as, object* (*acquire)(), object* (*live)(const held_as*)>
pool_row row(const char* kind, size_t (*pooled)(), void (*destroy)())
{
    return {kind,
            [] { return static_cast<void*>(static_cast<held_as*>(acquire())); },
            [](void* held) { static_cast<held_as*>(held)->release(); },
            [](void* held) { return live(static_cast<held_as*>(held)) != nullptr; },
            pooled,
            destroy,
            [] { return static_cast<void*>(static_cast<held_as*>(new object())); },
            [](void* held) { delete static_cast<object*>(static_cast<held_as*>(held)); }};
}

size_t pooled_models()
{
    return model_pool.free.size();
}

size_t pooled_boards()
{
    return board_instance_pool.free.size();
}

size_t pooled_effects()
{
    return pooled_effect_instance_count();
}

const pool_row rows[] = {
    row<model_shell_t, space_obj_shell_t, acquire_model, live_model>("models", pooled_models, destroy_model_pool),
    row<board_instance_t, space_obj_shell_t, acquire_board_instance, live_board_instance>(
        "boards", pooled_boards, destroy_board_instance_pool),
    row<_effect_instance_shell_t, effect_instance_shell_t, acquire_effect_instance, live_effect_instance>(
        "effects", pooled_effects, destroy_effect_instance_pool),
};

TEST(placed_object_pool, a_second_release_does_nothing_and_two_creations_get_two_objects)
{
    for (const pool_row& r : rows) {
        SCOPED_TRACE(r.kind);
        r.destroy();
        void* first = r.acquire();
        ASSERT_NE(first, nullptr);
        r.release(first);
        r.release(first);
        EXPECT_EQ(r.pooled(), 1u) << "pooled once";
        EXPECT_FALSE(r.live(first));
        void* a = r.acquire();
        void* b = r.acquire();
        EXPECT_NE(a, b);
        EXPECT_EQ(a, first) << "the pooled one comes back";
        EXPECT_TRUE(r.live(a));
        EXPECT_TRUE(r.live(b));
        EXPECT_EQ(r.pooled(), 0u);
        // A release after a new owner took it is that owner's: once too.
        r.release(a);
        r.release(a);
        r.release(b);
        EXPECT_EQ(r.pooled(), 2u);
        EXPECT_FALSE(r.live(a));
        EXPECT_FALSE(r.live(b));
        r.destroy();
    }
}

TEST(placed_object_pool, a_release_of_one_never_handed_out_does_nothing)
{
    for (const pool_row& r : rows) {
        SCOPED_TRACE(r.kind);
        r.destroy();
        void* stranger = r.make_stranger();
        r.release(stranger);
        EXPECT_EQ(r.pooled(), 0u);
        EXPECT_FALSE(r.live(stranger));
        void* made = r.acquire();
        EXPECT_NE(made, stranger);
        r.release(made);
        r.delete_stranger(stranger);
        r.destroy();
    }
}

}  // namespace
