#include "media/media_table.h"
#include "media/media_types.h"
#include "model/board_instance.h"

namespace {

media_handle find_or_create_board_media(const char* name)
{
    // Before start-up and after shut-down there is no board type: the
    // placeholder, which never draws.
    return board_media_type != 0 ? find_or_create_media(board_media_type, name, 0) : 0;
}

}  // namespace

media_handle (*find_board_media)(const char* name) = find_or_create_board_media;
