#include "model/board_instance.h"

namespace {

// No media types exist in the portable build.
media_handle no_board_media(const char*)
{
    return 0;
}

}  // namespace

media_handle (*find_board_media)(const char* name) = no_board_media;
