/*
 * Reads a board's size and picture name from an open INI file into a description.
 */
#include "model/board_description.h"

#include <cmath>

#include "include/host_file.h"

bool read_board_description(host_ini_file* ini, board_description* out)
{
    float size = board_default_size;
    ini->get_float("Board", "Size", board_default_size, &size);
    char name[board_picture_name_size] = {};
    ini->get_string("FileNames", "FileName0", "", name, board_picture_name_size);
    // A host may fill the whole buffer without a terminator.
    name[board_picture_name_size - 1] = 0;
    if (!std::isfinite(size))
        return false;
    out->size = size;
    // Both fields are written only after the size check, so a refusal leaves *out as it was.
    out->picture_name = name;
    return true;
}
