#include "model/board_instance.h"

bool board_instance_t::set_board(const char* name)
{
    board = find_board_media(name ? name : "");
    return true;
}

void board_instance_t::set_position(float x, float y, float z)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

void board_instance_t::release()
{
    board = 0;
    set_position(0, 0, 0);
    recycle_board_instance(this);
}

object_pool<board_instance_t> board_instance_pool;

board_instance_t* acquire_board_instance()
{
    if (board_instance_pool.free.empty())
        return new board_instance_t();
    board_instance_t* instance = board_instance_pool.free.back();
    board_instance_pool.free.pop_back();
    return instance;
}

void recycle_board_instance(board_instance_t* instance)
{
    if (board_instance_pool.free.size() < board_instance_pool.limit) {
        board_instance_pool.free.push_back(instance);
        return;
    }
    delete instance;
}

void destroy_board_instance_pool()
{
    for (board_instance_t* instance : board_instance_pool.free)
        delete instance;
    std::vector<board_instance_t*>().swap(board_instance_pool.free);
}

namespace {

// Pooled instances live until the module unloads.
struct board_instance_pool_owner {
    ~board_instance_pool_owner() { destroy_board_instance_pool(); }
} board_instance_pool_owner_instance;

}  // namespace
