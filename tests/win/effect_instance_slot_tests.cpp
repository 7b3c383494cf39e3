// A placed effect as the host sees it: each of the 11 slots called by index
// through the host's calling convention, from a table of argument types
// rather than from the module's header, each call checked by its effect,
// so a slot moved, an argument read in another position or as another type,
// or a float returned the wrong way fails here.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "effect/effect_instance.h"
#include "model/model_shell.h"
#include "tests/win/slot_call.h"

namespace {

const slot_signature effect_instance_slots[11] = {
    {"i", 'i'},    // 0 probe
    {"fff", 'v'},  // 1 set_direction (x, y, z)
    {"fff", 'v'},  // 2 set_scale (x, y, z)
    {"f", 'v'},    // 3 set_speed
    {"i", 'v'},    // 4
    {"", 'f'},     // 5 get_progress
    {"b", 'v'},    // 6 start (loop)
    {"ppp", 'b'},  // 7 attach (model, socket name, offset)
    {"", 'v'},     // 8 detach
    {"", 'v'},     // 9 release
    {"iii", 'v'},  // 10 set_option (option, a, b)
};

uint64_t call(effect_instance_shell_t* object, uint32_t slot, std::initializer_list<uint64_t> arguments)
{
    const slot_call_outcome outcome = call_slot(object, slot, effect_instance_slots[slot], arguments);
    EXPECT_EQ(outcome.fault, "") << "slot " << slot;
    return outcome.result;
}

TEST(effect_instance_slots, every_slot_by_index)
{
    settings = settings_block();
    _effect_instance_shell_t* instance = acquire_effect_instance();
    ASSERT_NE(instance, nullptr);
    effect_instance_shell_t* object = instance;
    model_shell_t* model = acquire_model();

    EXPECT_EQ(call(object, 0, {0xABCDu}), 1u);
    const effect_instance_t before = *instance;
    call(object, 4, {7});
    EXPECT_EQ(instance->speed, before.speed);
    EXPECT_EQ(instance->effect, before.effect);

    instance->matrix_dirty = 0;
    call(object, 1, {float_argument(1.0f), float_argument(2.0f), float_argument(3.0f)});
    EXPECT_EQ(instance->direction[0], 1.0f);
    EXPECT_EQ(instance->direction[1], 2.0f);
    EXPECT_EQ(instance->direction[2], 3.0f);
    EXPECT_EQ(instance->matrix_dirty, 1);
    instance->matrix_dirty = 0;
    call(object, 2, {float_argument(4.0f), float_argument(5.0f), float_argument(6.0f)});
    EXPECT_EQ(instance->scale[0], 4.0f);
    EXPECT_EQ(instance->scale[1], 5.0f);
    EXPECT_EQ(instance->scale[2], 6.0f);
    EXPECT_EQ(instance->matrix_dirty, 1);
    call(object, 3, {float_argument(0.25f)});
    EXPECT_EQ(instance->speed, 0.25f);

    frame_clock = 777;
    instance->progress = 0.625f;
    EXPECT_EQ(float_result(call(object, 5, {})), 0.625f);
    call(object, 6, {1});
    EXPECT_EQ(instance->loop, 1);
    EXPECT_EQ(instance->start_time, 777.0f);
    EXPECT_EQ(float_result(call(object, 5, {})), 0.0f);
    call(object, 6, {0});
    EXPECT_EQ(instance->loop, 0);

    const float offset[9] = {1, 1, 1, 0, 0, 0, 0, 0, 6};
    EXPECT_EQ(call(object, 7, {pointer_argument(static_cast<space_obj_shell_t*>(model)), pointer_argument("Hand"),
                               pointer_argument(offset)}),
              1u);
    EXPECT_EQ(instance->parent, static_cast<model_t*>(model));
    EXPECT_STREQ(instance->socket_name, "Hand");
    EXPECT_EQ(instance->socket, -2);
    EXPECT_EQ(instance->attach_matrix._43, 6.0f);
    call(object, 8, {});
    EXPECT_EQ(instance->parent, nullptr);
    EXPECT_EQ(instance->socket, -1);
    EXPECT_EQ(call(object, 7, {0, 0, 0}), 1u) << "nothing to attach to is still true";
    EXPECT_EQ(instance->parent, nullptr);

    call(object, 10, {101, 20, 5});
    EXPECT_EQ(instance->trail_interval, 20u);
    EXPECT_EQ(instance->trail_length, 5u);
    call(object, 10, {100, 1, 0});
    EXPECT_EQ(instance->trail_on, 1u);

    call(object, 9, {});
    EXPECT_EQ(instance->speed, 1.0f) << "released instances are reset";
    EXPECT_EQ(instance->trail_on, 0u);
    EXPECT_EQ(acquire_effect_instance(), instance) << "and pooled";
    instance->release();
    model->release();
}

}  // namespace
