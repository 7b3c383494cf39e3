// Placed boards without the media table: the board name reaches the media
// seam, the model-only operations answer as a board does, release resets
// and pools, and the pool keeps 64.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/board_instance.h"
#include "model/model_shell.h"

namespace {

// Kept at namespace scope because find_board_media is a plain function pointer, so its replacement
// has nowhere else to record calls. SetUp clears it for each test.
std::vector<std::string> names_asked;

media_handle numbered_board_media(const char* name)
{
    names_asked.push_back(name);
    // The handle encodes the name's length, so a test can tell which name arrived: "grass.ini" has
    // 9 characters and gives 49, the empty name gives 40.
    return 40 + static_cast<media_handle>(std::string(name).size());
}

class board_instances : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool is global, so it is emptied on both sides of a test; the exact free counts and
        // the reuse checks below depend on starting with no pooled boards.
        destroy_board_instance_pool();
        saved = find_board_media;
        find_board_media = numbered_board_media;
        names_asked.clear();
    }
    void TearDown() override
    {
        find_board_media = saved;
        destroy_board_instance_pool();
    }
    media_handle (*saved)(const char*) = nullptr;
};

TEST_F(board_instances, operations_of_a_board)
{
    board_instance_t* board = acquire_board_instance();
    EXPECT_EQ(board->board, 0u);
    EXPECT_EQ(board->position[0], 0.0f);
    // The operations go through the base type while the results are read from the board itself.
    space_obj_shell_t* object = board;

    EXPECT_TRUE(object->set_resource("grass.ini"));
    EXPECT_EQ(board->board, 49u);
    // Must come before the null call below, which asks for a second name.
    EXPECT_EQ(names_asked, std::vector<std::string>{"grass.ini"}) << "named only, nothing read";
    EXPECT_TRUE(object->set_resource(nullptr));
    EXPECT_EQ(board->board, 40u) << "no name is the empty name";

    object->set_position(1.5f, -2.0f, 7.0f);
    EXPECT_EQ(board->position[0], 1.5f);
    EXPECT_EQ(board->position[1], -2.0f);
    EXPECT_EQ(board->position[2], 7.0f);

    EXPECT_EQ(object->get_animation_progress("walk"), 0.0f);
    EXPECT_EQ(object->get_animation_progress(nullptr), 0.0f);
    EXPECT_FALSE(object->set_material("m.mtl"));
    EXPECT_FALSE(object->set_animation_set("a.ani"));
    // Nonzero markers, so that even a write of zeros would show.
    uint32_t out[3] = {7, 8, 9};
    object->get_option(10, out, 0);
    EXPECT_EQ(out[0], 7u) << "get_option leaves its output untouched";
    EXPECT_EQ(out[2], 9u);
    object->attach(object, "socket", nullptr);
    object->set_rotation(1, 2, 3);
    object->set_scale(2, 2, 2);
    object->set_option(100, 1, 0);
    object->play_animation("walk", 0.5f, true);
    object->detach();
    EXPECT_EQ(board->board, 40u) << "the ignored operations change nothing";
    EXPECT_EQ(board->position[1], -2.0f);

    object->release();
    // Reading the board after its release is valid only because the pool has room and keeps the
    // object instead of deleting it.
    EXPECT_EQ(board->board, 0u) << "released boards are reset";
    EXPECT_EQ(board->position[0], 0.0f);
    EXPECT_EQ(board->position[2], 0.0f);
    EXPECT_EQ(acquire_board_instance(), board) << "and handed out again";
    board->release();
}

TEST_F(board_instances, the_pool_is_last_in_first_out_and_keeps_64)
{
    // All 70 are acquired before any is released, so none can be a reused one and the addresses
    // must differ.
    std::vector<board_instance_t*> boards;
    for (int i = 0; i < 70; ++i)
        boards.push_back(acquire_board_instance());
    EXPECT_EQ(std::set<board_instance_t*>(boards.begin(), boards.end()).size(), 70u);
    // Released in order, boards 0 to 63 fill the pool and 64 to 69 find it full, which leaves
    // boards[63] on top.
    for (board_instance_t* board : boards)
        board->release();
    // The last six were deleted (the sanitizers see a double free or a
    // leak otherwise).
    ASSERT_EQ(board_instance_pool.free.size(), 64u);
    EXPECT_EQ(board_instance_pool.free.back(), boards[63]);
    EXPECT_EQ(acquire_board_instance(), boards[63]);
    EXPECT_EQ(acquire_board_instance(), boards[62]);
    EXPECT_EQ(board_instance_pool.free.size(), 62u);
    // 62 free plus these two makes 64, so both fit and TearDown's destroy reaches them.
    boards[63]->release();
    boards[62]->release();
}

TEST_F(board_instances, only_boards_handed_out_and_not_released_are_live)
{
    int on_the_stack = 0;
    // The pointer leads to a mere int, so the lookup has to judge by address without reading a
    // board through it.
    EXPECT_EQ(live_board_instance(reinterpret_cast<space_obj_shell_t*>(&on_the_stack)), nullptr);
    EXPECT_EQ(live_board_instance(nullptr), nullptr);
    board_instance_t* board = acquire_board_instance();
    const space_obj_shell_t* as_host_holds_it = board;
    EXPECT_EQ(live_board_instance(as_host_holds_it), board);
    model_shell_t* model = acquire_model();
    EXPECT_EQ(live_board_instance(model), nullptr) << "a model is not a board";
    model->release();
    board->release();
    EXPECT_EQ(live_board_instance(as_host_holds_it), nullptr) << "pooled";
    // The same address turns live again: liveness follows acquire and release, not the object's
    // identity.
    EXPECT_EQ(acquire_board_instance(), board);
    EXPECT_EQ(live_board_instance(as_host_holds_it), board) << "handed out again";
    board->release();
}

}  // namespace
