/*
 * Builds two pictures in memory by testing pixels against shapes given as formulas. For the
 * sprite, each frame is classified pixel by pixel into a palette index and an alpha value, with
 * outlines found by probing neighbouring pixels; the palette is filled separately and must agree
 * with the index enum. The landscape is painted in layers, where a later layer replaces an earlier
 * one. Both store pixels row by row from the top.
 */
#include "host/demo/demo_pictures.h"

#include <cmath>
#include <functional>

#include "tools/pixel_font.h"

namespace {

const int shape_size = 48;
const int digit_scale = 3;
// Dark rings about the shape's edge and about the digit.
const int shape_outline = 2;
const int digit_outline = 1;

// Palette indices of the sprite.
enum : uint8_t { outline_index = 1, digit_index, red_index, green_index, blue_index, yellow_index };

// Whether pixel (x, y) of the canvas is inside the shape of frame k.
bool inside_shape(int k, int x, int y)
{
    // The centre is 23.5, between pixels 23 and 24, so the shapes are symmetric on the even-sized
    // canvas. Coordinates outside the canvas are valid here, because the outline search probes
    // past its edges.
    const float c = (shape_size - 1) / 2.0f;
    const float dx = float(x) - c, dy = float(y) - c;
    switch (k) {
    case 0:
        return dx * dx + dy * dy <= 23.0f * 23.0f;
    case 1:
        return std::fabs(dx) <= 21.0f && std::fabs(dy) <= 21.0f;
    case 2:  // apex at the top, base along the bottom
        // Each row down adds half a pixel on either side: row 1 covers columns 23 and 24, row 46
        // covers columns 1 to 46.
        return y >= 1 && y <= shape_size - 2 && std::fabs(dx) <= float(y - 1) / 2.0f + 0.5f;
    default:
        return std::fabs(dx) + std::fabs(dy) <= 24.0f;
    }
}

// k must be 0 to 3, since it indexes the four fill colours and gives the digit.
sprite_fixture_frame numbered_frame(int k)
{
    const uint8_t fill[] = {red_index, green_index, blue_index, yellow_index};
    sprite_fixture_frame frame;
    frame.width = frame.height = shape_size;
    // The digit sits lower in the triangle, where it is wide enough.
    const int digit_w = pixel_font_columns * digit_scale, digit_h = pixel_font_rows * digit_scale;
    const int digit_x = (shape_size - digit_w) / 2, digit_y = k == 2 ? 22 : (shape_size - digit_h) / 2;
    const char digit = char('0' + k);
    auto lit = [&](int x, int y) {
        // The lower bounds are tested before dividing because integer division rounds towards
        // zero: an offset of -1 would give 0 and repeat the font's first column or row.
        return x >= digit_x && y >= digit_y && pixel_font_lit(digit, (x - digit_x) / digit_scale, (y - digit_y) / digit_scale);
    };
    // Near the edge of the shape, or of the digit: the dark outline.
    auto near = [&](int x, int y, int reach, const std::function<bool(int, int)>& test, bool value) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (test(x + dx, y + dy) == value)
                    return true;
        return false;
    };
    auto in_shape = [&](int x, int y) { return inside_shape(k, x, y); };
    for (int y = 0; y < shape_size; ++y)
        for (int x = 0; x < shape_size; ++x) {
            uint8_t index = fill[k];
            // The order decides overlaps: outside stays transparent, the digit covers any outline,
            // and only what is left can become outline or fill.
            if (!in_shape(x, y))
                index = 0;
            else if (lit(x, y))
                index = digit_index;
            else if (near(x, y, shape_outline, in_shape, false) || near(x, y, digit_outline, lit, true))
                index = outline_index;
            frame.indices.push_back(index);
            frame.alpha.push_back(index == 0 ? 0 : 0xFF);
        }
    return frame;
}

uint32_t rgb(int r, int g, int b)
{
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// From a at t = 0 to b at t = 1, per channel.
uint32_t blend(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

}  // namespace

sprite_fixture numbered_shapes_sprite()
{
    sprite_fixture sprite;
    sprite.canvas[0] = sprite.canvas[1] = shape_size;
    sprite.anchor[0] = sprite.anchor[1] = shape_size / 2;
    sprite.frame_interval = 250;
    sprite.palette.assign(3 * 256, 0);
    // Listed in the order of the index enum, after entry 0, which is used only with alpha 0. The
    // shifts 16, 8 and 0 store each as red, green, blue.
    const uint32_t colours[] = {0x000000, 0x181818, 0xFFFFFF, 0xE02828, 0x28B838, 0x2860F0, 0xF0D020};
    for (size_t i = 0; i < sizeof(colours) / sizeof(colours[0]); ++i)
        for (int c = 0; c < 3; ++c)
            sprite.palette[3 * i + c] = uint8_t(colours[i] >> (16 - 8 * c));
    for (int k = 0; k < 4; ++k)
        sprite.frames.push_back(numbered_frame(k));
    return sprite;
}

std::vector<uint32_t> landscape_pixels(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels;
    const float horizon = float(height) * 0.7f;
    const float sun_x = float(width) * 0.2f, sun_y = float(height) * 0.25f, sun_r = float(height) * 0.15f;
    // The house: walls from 65 % to 85 % of the width above the horizon, a
    // roof rising to a peak above their middle.
    const float wall_left = float(width) * 0.65f, wall_right = float(width) * 0.85f;
    const float wall_top = horizon - float(height) * 0.22f, peak = wall_top - float(height) * 0.18f;
    // The extra 2 pixels make the roof overhang the walls on both sides.
    const float middle = (wall_left + wall_right) / 2.0f, half = (wall_right - wall_left) / 2.0f + 2.0f;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            uint32_t colour;
            if (fy >= horizon)
                colour = blend(rgb(70, 170, 60), rgb(25, 90, 25), (fy - horizon) / (float(height) - horizon));
            else
                colour = blend(rgb(20, 40, 140), rgb(150, 200, 250), fy / horizon);
            if (std::hypot(fx - sun_x, fy - sun_y) <= sun_r)
                colour = rgb(255, 220, 40);
            if (fx >= wall_left && fx <= wall_right && fy >= wall_top && fy < horizon)
                colour = rgb(230, 220, 200);
            // The roof's half-width grows linearly from zero at the peak. At height 100 the peak
            // is at 30 and the wall top at 48, so at 39 it is half its full width.
            if (fy >= peak && fy < wall_top && std::fabs(fx - middle) <= half * (fy - peak) / (wall_top - peak))
                colour = rgb(180, 40, 30);
            pixels.push_back(colour);
        }
    return pixels;
}
