/*
 * Checks three pieces of device bookkeeping that need no device: the precomputed differences
 * between registered render state sets, the placing of batches in a shared dynamic vertex buffer,
 * and the matrix from clip space to pixels. State sets are registered first and then addressed by
 * id, in order of registration. The vertex buffer planner is a calculation on a cursor, a buffer
 * size, a vertex count and a stride, so its cases are a table of inputs and expected plans. The
 * matrix is tested by sending corner points through it.
 */
#include <gtest/gtest.h>

#include "device/dynamic_vertex_buffer_plan.h"
#include "device/render_state_sets.h"
#include "device/viewport_matrix.h"

namespace {

// Differs from the default set in exactly six fields: four render states, one texture stage state
// and one sampler state. The pair counts below depend on this, so changing another field here
// changes them too.
render_state_set blended_set()
{
    render_state_set set = default_render_state_set;
    set.lighting = 0;
    set.alpha_blend_enable = 1;
    set.src_blend = 5;
    set.dest_blend = 6;
    set.color_op = 2;
    set.min_filter = 2;
    return set;
}

TEST(render_state_sets, ids_and_transitions)
{
    state_transition_table table;
    EXPECT_EQ(table.register_set(default_render_state_set), 0u);
    EXPECT_EQ(table.register_set(blended_set()), 1u);
    EXPECT_EQ(table.register_set(default_render_state_set), 2u) << "equal sets get ids of their own";

    // A transition lists only the fields that differ between source and target, split by the kind
    // of device call that sets them.
    const state_transition* to_blended = table.transition(0, 1);
    ASSERT_NE(to_blended, nullptr);
    ASSERT_EQ(to_blended->render_pairs.size(), 4u);
    EXPECT_EQ(to_blended->render_pairs[0].state, 137u);  // lighting first, in set order
    EXPECT_EQ(to_blended->render_pairs[0].value, 0u);
    EXPECT_EQ(to_blended->render_pairs[3].state, 20u);
    EXPECT_EQ(to_blended->render_pairs[3].value, 6u);
    ASSERT_EQ(to_blended->stage_pairs.size(), 1u);
    EXPECT_EQ(to_blended->stage_pairs[0].state, 1u);
    ASSERT_EQ(to_blended->sampler_pairs.size(), 1u);
    EXPECT_EQ(to_blended->sampler_pairs[0].state, 6u);
    // The total over the three lists: 4 + 1 + 1.
    EXPECT_EQ(to_blended->pair_count, 6u);

    // Set 2 equals the default, so this undoes the first transition with the same six states.
    const state_transition* back = table.transition(1, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pair_count, 6u);
    EXPECT_EQ(back->render_pairs[0].value, 1u) << "pairs carry the target's values";
    // Two ids with equal contents need no state changes, just like a set followed by itself.
    EXPECT_EQ(table.transition(0, 2)->pair_count, 0u);
    EXPECT_EQ(table.transition(1, 1)->pair_count, 0u);

    EXPECT_EQ(table.transition(0xFFFFFFFF, 1), nullptr) << "no set in force";
    // Ids 0 to 2 are registered, so 3 is the first one out of range.
    EXPECT_EQ(table.transition(1, 3), nullptr) << "an unregistered target";

    // With no known previous state nothing can be left out, so the full transition carries every
    // state of the set.
    state_transition full;
    build_full_transition(&full, table.set(1));
    EXPECT_EQ(full.pair_count, render_state_count);
}

// A batch starts at the cursor rounded up to a multiple of its stride, so that its first vertex is
// a whole number. Cursor 100 with stride 32 becomes 128, which is vertex 4, and one vertex moves
// the cursor to 160.
TEST(dynamic_vertex_buffer, batches_share_the_buffer_without_wrapping)
{
    struct lock_case {
        const char* name;
        uint32_t cursor, size, count, stride;
        bool ok, discard;
        uint32_t first_vertex, cursor_after, aligned;
    };
    // At cursor 127990 the start rounds up to 128000 and 320 more bytes do not fit, so the plan
    // discards and begins again at 0. In the wrapping cases 0x08000000 x 32 becomes 0 in 32 bits,
    // and 0xFFFFFF00 + 512 becomes 0x100; either would look as if it fitted.
    const lock_case cases[] = {
        {"first batch", 0, 128000, 10, 32, true, false, 0, 320, 0},
        {"second batch", 320, 128000, 10, 32, true, false, 10, 640, 320},
        {"another stride, aligned already", 640, 128000, 4, 20, true, false, 32, 720, 640},
        {"cursor raised to the stride", 100, 128000, 1, 32, true, false, 4, 160, 128},
        {"does not fit: renew", 127990, 128000, 10, 32, true, true, 0, 320, 128000},
        {"exactly fills", 0, 320, 10, 32, true, false, 0, 320, 0},
        {"larger than the buffer", 64, 128000, 4001, 32, false, false, 0, 0, 64},
        {"stride 0", 64, 128000, 10, 0, false, false, 0, 0, 64},
        {"count times stride wraps in 32 bits", 0, 128000, 0x08000000u, 32, false, false, 0, 0, 0},
        {"cursor plus bytes wraps in 32 bits", 0xFFFFFF00u, 0xFFFFFFFFu, 0x10, 32, true, true, 0, 512, 0xFFFFFF00u},
    };
    for (const lock_case& c : cases) {
        const dynamic_lock_plan plan = plan_dynamic_lock(c.cursor, c.size, c.count, c.stride);
        EXPECT_EQ(plan.ok, c.ok) << c.name;
        // Checked before the early exit because a refused plan still reports its aligned cursor.
        // With stride 0 there is nothing to round to, so the cursor of 64 comes back unchanged.
        EXPECT_EQ(plan.aligned_cursor, c.aligned) << c.name;
        if (!plan.ok)
            continue;
        EXPECT_EQ(plan.discard, c.discard) << c.name;
        EXPECT_EQ(plan.first_vertex, c.first_vertex) << c.name;
        EXPECT_EQ(plan.cursor_after, c.cursor_after) << c.name;
        if (!plan.discard) {
            EXPECT_EQ(plan.offset, c.aligned) << c.name;
            EXPECT_EQ(plan.length, c.count * c.stride) << c.name;
        }
    }
}

// Each quad takes 128 bytes, so 10 quads give 1280. The size stops growing at 16384 quads, 2097152
// bytes, and a negative setting gets that maximum as well.
TEST(dynamic_vertex_buffer, its_size_follows_the_setting_up_to_the_largest_batch)
{
    struct size_case {
        int32_t quads;
        uint32_t bytes;
    };
    const size_case cases[] = {
        {0, 0},
        {10, 1280},
        {1000, 128000},
        {16384, 2097152},
        {16385, 2097152},
        {100000000, 2097152},  // 12.8 GB asked: no device creates that, and nothing would use it
        {0x7FFFFFFF, 2097152},
        {-1, 2097152},
    };
    for (const size_case& c : cases)
        EXPECT_EQ(dynamic_vertex_buffer_bytes_for(c.quads), c.bytes) << c.quads;
}

TEST(viewport_matrix, clip_space_to_pixels)
{
    // The offset, size and depth range are all different and non-trivial, so a swapped or
    // forgotten term shows in the results.
    const D3DVIEWPORT9 viewport = {10, 20, 640, 480, 0.25f, 0.75f};
    D3DMATRIX m;
    make_viewport_matrix(&m, &viewport);
    // Multiplies a row vector with w = 1 by the matrix, which puts the translation in the fourth
    // row.
    auto apply = [&m](float x, float y, float z, float out[3]) {
        out[0] = x * m._11 + y * m._21 + z * m._31 + m._41;
        out[1] = x * m._12 + y * m._22 + z * m._32 + m._42;
        out[2] = x * m._13 + y * m._23 + z * m._33 + m._43;
    };
    float p[3];
    // Clip-space y points up while pixel y points down, so (-1, 1) is the top left corner of the
    // viewport at its nearest depth.
    apply(-1, 1, 0, p);
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[1], 20.0f);
    EXPECT_FLOAT_EQ(p[2], 0.25f);
    // The opposite corner: 10 + 640 = 650, 20 + 480 = 500, and z = 1 maps to the far depth.
    apply(1, -1, 1, p);
    EXPECT_FLOAT_EQ(p[0], 650.0f);
    EXPECT_FLOAT_EQ(p[1], 500.0f);
    EXPECT_FLOAT_EQ(p[2], 0.75f);
    EXPECT_FLOAT_EQ(m._44, 1.0f);
    EXPECT_FLOAT_EQ(m._12, 0.0f);
}

}  // namespace
