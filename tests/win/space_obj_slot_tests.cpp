// A placed model as the host sees it: every one of the 19 slots called by
// index through the host's calling convention, from a table of argument
// types rather than from the module's header, each call checked by its
// effect, so a slot moved, an argument read in another position or as
// another type, or a float returned the wrong way fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "base/frame_clock.h"
#include "model/model_shell.h"
#include "tests/support/model_test_media.h"
#include "tests/win/space_obj_slots.h"

namespace {

// Holds the named media that the slot calls load. Tests go through call(), so a broken calling
// convention is reported for the slot that broke it, whatever effect the test checks next.
class space_obj_slots_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Not zero, so the start time of 250 expected after slot 7 cannot come from a field left
        // at zero.
        frame_clock = 250;
        animation_fixture set;
        // Order matters: "walk" gets index 0 and "run" index 1, so playing "run" gives an
        // animation number that differs from zero.
        set.records.push_back(animation_fixture_animation("walk", {"Root"}, 10, 100));
        set.records.push_back(animation_fixture_animation("run", {"Root"}, 10, 100));
        media.add_animation_set("body.ani", set);
        media.add_mesh("body.msh", rigid_mesh_fixture());
        media.add_material("body.mtl");
    }

    // The argument count comes from the slot's signature string, not from the list: a short list
    // is filled up with zeros and surplus values are ignored. The slot must be below 19, the size
    // of the table.
    uint64_t call(space_obj_shell_t* object, uint32_t slot, std::initializer_list<uint64_t> arguments)
    {
        const slot_call_outcome outcome = call_slot(object, slot, space_obj_slots[slot], arguments);
        EXPECT_EQ(outcome.fault, "") << "slot " << slot;
        return outcome.result;
    }

    model_test_media media;
};

TEST_F(space_obj_slots_test, every_slot_by_index)
{
    model_shell_t* model = acquire_model();
    model_shell_t* parent = acquire_model();
    space_obj_shell_t* object = model;
    const model_t before = *model;

    // The do-nothing slots take their arguments and change nothing.
    call(object, 0, {7});
    call(object, 6, {});
    call(object, 9, {7});
    call(object, 10, {7});
    call(object, 18, {});
    EXPECT_EQ(model->rotation, before.rotation);
    EXPECT_EQ(model->mesh, before.mesh);

    EXPECT_EQ(call(object, 4, {pointer_argument("body.msh")}), 1u);
    EXPECT_NE(model->mesh, 0u);
    EXPECT_EQ(call(object, 3, {pointer_argument("body.mtl")}), 1u);
    EXPECT_NE(model->material, 0u);
    EXPECT_EQ(call(object, 5, {pointer_argument("missing.ani")}), 0u);
    EXPECT_EQ(call(object, 5, {pointer_argument("body.ani")}), 1u);

    // 0.375 is exact in binary, so the float can be compared with plain equality after travelling
    // as a bit pattern.
    call(object, 7, {pointer_argument("run"), float_argument(0.375f), 0});
    EXPECT_EQ(model->animation, 1);
    EXPECT_EQ(model->phase, 0.375f);
    EXPECT_EQ(model->loop, 0);
    EXPECT_EQ(model->start_time, 250.0f);
    EXPECT_EQ(float_result(call(object, 2, {pointer_argument("run")})), 0.375f);
    // Progress is -1 for an animation that is not the one playing, while a null name asks for the
    // current one.
    EXPECT_EQ(float_result(call(object, 2, {pointer_argument("walk")})), -1.0f);
    EXPECT_EQ(float_result(call(object, 2, {0})), 0.375f);
    call(object, 7, {pointer_argument("walk"), float_argument(0.5f), 1});
    EXPECT_EQ(model->loop, 1);

    // The two unused arguments are far from the angle, so a callee that read the wrong position
    // would give about 53 or 63 instead of 4.14.
    call(object, 11, {float_argument(1.0f), float_argument(50.0f), float_argument(60.0f)});
    EXPECT_FLOAT_EQ(model->rotation, 1.0f + 3.1415927f);
    call(object, 12, {float_argument(2.0f), float_argument(3.0f), float_argument(4.0f)});
    EXPECT_EQ(model->scale[0], 2.0f);
    EXPECT_EQ(model->scale[1], 3.0f);
    EXPECT_EQ(model->scale[2], 4.0f);
    call(object, 13, {float_argument(5.0f), float_argument(6.0f), float_argument(7.0f)});
    EXPECT_EQ(model->position[0], 5.0f);
    EXPECT_EQ(model->position[1], 6.0f);
    EXPECT_EQ(model->position[2], 7.0f);
    call(object, 15, {float_argument(-2.0f)});
    EXPECT_EQ(model->speed, 1.0f);
    call(object, 15, {float_argument(0.25f)});
    EXPECT_EQ(model->speed, 0.25f);

    const float offset[9] = {1, 1, 1, 0, 0, 0, 8, 0, 0};
    // The pointer travels as a plain integer, so no compiler converts it on the way; the cast must
    // already give the base address that the callee expects.
    call(object, 1, {pointer_argument(static_cast<space_obj_shell_t*>(parent)), pointer_argument("Hand"),
                     pointer_argument(offset)});
    EXPECT_EQ(model->parent, static_cast<model_t*>(parent));
    EXPECT_STREQ(model->socket_name, "Hand");
    EXPECT_EQ(model->attach_matrix._41, 8.0f);
    // Detaching clears the parent but leaves the last attach matrix in place.
    call(object, 14, {});
    EXPECT_EQ(model->parent, nullptr);
    EXPECT_EQ(model->attach_matrix._41, 8.0f);

    call(object, 16, {101, 20, 5});
    EXPECT_EQ(model->trail_interval, 20u);
    EXPECT_EQ(model->trail_length, 5u);
    call(object, 16, {100, 1, 0});
    EXPECT_EQ(model->trail_on, 1u);
    // Filled with 9 so that written zeros show, and so that the fourth word proves the call
    // stopped before it.
    uint32_t out[4] = {9, 9, 9, 9};
    call(object, 17, {10, pointer_argument(out), 0});
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 9u);

    call(object, 8, {});
    EXPECT_EQ(model->mesh, 0u) << "released models are reset";
    EXPECT_EQ(model_pool.free.back(), model);
    // The pool hands back the model released last, so the same address returns; it is then
    // released again to leave the pool as it was.
    EXPECT_EQ(acquire_model(), model);
    model->release();
    parent->release();
}

}  // namespace
