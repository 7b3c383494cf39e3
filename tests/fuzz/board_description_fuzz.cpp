/*
 * Parses the input as ini text, reads a board description from it and aborts if an accepted one
 * has a size or picture name that drawing could not use.
 */
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/engine/host_files.h"
#include "model/board_description.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/board_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host_ini_file* ini = parse_host_ini_text(reinterpret_cast<const char*>(data), size);
    if (!ini)
        return 0;
    board_description read;
    if (read_board_description(ini, &read)) {
        // What a draw relies on: corners that exist, a name that fits.
        if (!std::isfinite(read.size) || read.picture_name.size() >= board_picture_name_size)
            std::abort();
    }
    // Reached whether or not the description was accepted, so the parsed file is closed on both
    // paths.
    ini->close();
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // Seeds a plain board, a size that is not a number with an overlong name, and a board with an
    // empty size.
    for (const board_fixture& board : {board_fixture{true, true, "2.5", "ground.png"},
                                       board_fixture{true, true, "nan", std::string(120, 'p')},
                                       board_fixture{false, true, "", "g.bmp"}}) {
        const std::string text = board_description_text(board);
        seeds.emplace_back(text.begin(), text.end());
    }
    return seeds;
}
