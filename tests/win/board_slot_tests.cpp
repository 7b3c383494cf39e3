// A placed board as the host sees it: all 19 slots called by index through
// the host's calling convention, from a table of argument types rather than
// the module's header, each checked for its argument count (the callee pops
// them on 32-bit Windows), its result where it has one, and its effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/board_instance.h"
#include "tests/win/space_obj_slots.h"

namespace {

std::string last_name;

media_handle named_board_media(const char* name)
{
    last_name = name;
    return 77;
}

class board_slots : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = find_board_media;
        find_board_media = named_board_media;
        destroy_board_instance_pool();
    }
    void TearDown() override
    {
        find_board_media = saved;
        destroy_board_instance_pool();
    }

    uint64_t call(space_obj_shell_t* object, uint32_t slot, std::initializer_list<uint64_t> arguments)
    {
        const slot_call_outcome outcome = call_slot(object, slot, space_obj_slots[slot], arguments);
        EXPECT_EQ(outcome.fault, "") << "slot " << slot;
        return outcome.result;
    }

    media_handle (*saved)(const char*) = nullptr;
};

TEST_F(board_slots, every_slot_by_index)
{
    board_instance_t* board = acquire_board_instance();
    space_obj_shell_t* object = board;

    EXPECT_EQ(call(object, 4, {pointer_argument("field.ini")}), 1u);
    EXPECT_EQ(last_name, "field.ini");
    EXPECT_EQ(board->board, 77u);
    call(object, 13, {float_argument(5.0f), float_argument(-6.0f), float_argument(7.5f)});
    EXPECT_EQ(board->position[0], 5.0f);
    EXPECT_EQ(board->position[1], -6.0f);
    EXPECT_EQ(board->position[2], 7.5f);

    // Answers of the model-only slots, in the registers the host reads.
    EXPECT_EQ(float_result(call(object, 2, {pointer_argument("walk")})), 0.0f);
    EXPECT_EQ(float_result(call(object, 2, {0})), 0.0f);
    EXPECT_EQ(call(object, 3, {pointer_argument("m.mtl")}), 0u);
    EXPECT_EQ(call(object, 5, {pointer_argument("a.ani")}), 0u);

    // The slots that do nothing take their arguments and change nothing.
    const float offset[9] = {1, 1, 1, 0, 0, 0, 8, 0, 0};
    call(object, 0, {7});
    call(object, 1, {pointer_argument(object), pointer_argument("Hand"), pointer_argument(offset)});
    call(object, 6, {});
    call(object, 7, {pointer_argument("walk"), float_argument(0.5f), 1});
    call(object, 9, {7});
    call(object, 10, {7});
    call(object, 11, {float_argument(1.0f), float_argument(2.0f), float_argument(3.0f)});
    call(object, 12, {float_argument(2.0f), float_argument(3.0f), float_argument(4.0f)});
    call(object, 14, {});
    call(object, 15, {float_argument(2.0f)});
    call(object, 16, {100, 1, 0});
    uint32_t out[3] = {9, 9, 9};
    call(object, 17, {10, pointer_argument(out), 0});
    EXPECT_EQ(out[0], 9u) << "get_option leaves its output untouched";
    EXPECT_EQ(out[2], 9u);
    call(object, 18, {});
    EXPECT_EQ(board->board, 77u);
    EXPECT_EQ(board->position[0], 5.0f);
    EXPECT_EQ(board->position[2], 7.5f);

    call(object, 8, {});
    EXPECT_EQ(board->board, 0u) << "released boards are reset";
    EXPECT_EQ(board->position[1], 0.0f);
    ASSERT_EQ(board_instance_pool.free.size(), 1u);
    EXPECT_EQ(board_instance_pool.free.back(), board);
}

}  // namespace
