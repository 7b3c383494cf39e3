// The board description file: an INI file naming the board's picture and its
// half-width, read through the host's INI reader.
#pragma once

#include <cstdint>
#include <string>

class host_ini_file;

constexpr float board_default_size = 3.0f;
// The picture name's buffer: at most 79 characters.
constexpr uint32_t board_picture_name_size = 80;

struct board_description {
    float size = board_default_size;
    std::string picture_name;
};

// Looks up "Board"/"Size" and "FileNames"/"FileName0" (missing keys keep
// their defaults). False for a size that is not finite, whose corners would
// cover the screen or hold garbage: such a description is a failed load.
// The caller opened ini and closes it.
bool read_board_description(host_ini_file* ini, board_description* out);
