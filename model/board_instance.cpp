/*
 * Hands out placed boards and takes them back through a pool. An instance is registered as live
 * while it is out and unregistered before it returns to the pool, so the registry decides whether
 * a pointer still counts as a board.
 */
#include "model/board_instance.h"

#include "base/live_objects.h"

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

board_instance_t* live_board_instance(const space_obj_shell_t* object)
{
    // The cast below is valid only because the registry has confirmed the kind for this address.
    if (!is_live_object(object, live_kind::board))
        return nullptr;
    return static_cast<board_instance_t*>(const_cast<space_obj_shell_t*>(object));
}

void board_instance_t::release()
{
    unregister_live_object(static_cast<space_obj_shell_t*>(this));
    // Reset here because a pooled instance is handed out again without being constructed anew.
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
        register_live_object(static_cast<space_obj_shell_t*>(instance), live_kind::board);
    } catch (...) {
        // The instance is in neither the pool nor the caller's hands at this point, so it would
        // leak if registration threw.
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
    // The swap also leaves the list empty, so no deleted pointer stays in it.
    std::vector<board_instance_t*>().swap(board_instance_pool.free);
}

namespace {

// Pooled instances live until the module unloads.
struct board_instance_pool_owner {
    ~board_instance_pool_owner() { destroy_board_instance_pool(); }
} board_instance_pool_owner_instance;

}  // namespace
