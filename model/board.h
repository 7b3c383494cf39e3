// A loaded board description: the picture lying in the scene and its size.
#pragma once

#include <cstdint>

class board_t {
public:
    // The media handle of the board's picture sprite.
    virtual uint32_t get_picture() = 0;  // 0
    // Half the side of the square, in scene units.
    virtual float get_size() = 0;  // 1

protected:
    ~board_t() = default;
};
