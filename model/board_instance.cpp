#include "model/board_instance.h"

#include <unordered_set>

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

namespace {

std::unordered_set<const void*> live_board_instances;

}  // namespace

bool is_live_board_instance(const void* pointer)
{
    return live_board_instances.count(pointer) != 0;
}

void board_instance_t::release()
{
    live_board_instances.erase(static_cast<space_obj_shell_t*>(this));
    board = 0;
    set_position(0, 0, 0);
    recycle_board_instance(this);
}

object_pool<board_instance_t> board_instance_pool;

board_instance_t* acquire_board_instance()
{
    board_instance_t* instance = nullptr;
    if (board_instance_pool.free.empty()) {
        instance = new board_instance_t();
    } else {
        instance = board_instance_pool.free.back();
        board_instance_pool.free.pop_back();
    }
    try {
        // The host holds the interface's address.
        live_board_instances.insert(static_cast<space_obj_shell_t*>(instance));
    } catch (...) {
        recycle_board_instance(instance);
        throw;
    }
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
