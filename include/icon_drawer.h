// The host's object that measures and draws inline icons in text. The host
// implements it, possibly with another compiler, so the two operations keep
// their slot order; there is no virtual destructor: the module never owns
// or deletes the object.
#pragma once

#include <cstdint>

class icon_drawer {
public:
    // Non-zero when the host knows the icon; it then writes the icon's
    // natural size in pixels. The module zeroes both before the call.
    virtual int32_t get_size(uint32_t icon_id, int32_t* width, int32_t* height) = 0;  // 0
    // Draws the icon with its top-left corner at the screen pixel (x, y) at
    // scale_percent of its natural size, in the fill colour in force where
    // it stands in the text. May submit primitives.
    virtual void draw(uint32_t icon_id, int32_t x, int32_t y, uint32_t colour, int32_t scale_percent) = 0;  // 1

protected:
    ~icon_drawer() = default;
};
