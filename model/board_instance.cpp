/*
 * Places boards in the scene and recycles them through board_instance_pool, holding a media handle
 * for each rather than the description itself.
 */
#include "model/board_instance.h"

#include "base/live_objects.h"

bool board_instance_t::set_board(const char* name)
{
    // A null name is looked up as the empty one, and the result is true even when the handle is 0.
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
    if (!is_live_object(object, live_kind::board))
        return nullptr;
    return static_cast<board_instance_t*>(const_cast<space_obj_shell_t*>(object));
}

void board_instance_t::release()
{
    board_instance_pool.release(this, [](board_instance_t& instance) {
        // Cleared on release so that a recycled instance starts with no board, at the origin.
        instance.board = 0;
        instance.set_position(0, 0, 0);
    });
}

object_pool<board_instance_t, space_obj_shell_t> board_instance_pool(live_kind::board);

board_instance_t* acquire_board_instance()
{
    return board_instance_pool.acquire();
}

void destroy_board_instance_pool()
{
    board_instance_pool.destroy();
}
