// The records the host exchanges with the sprite operations of shell_t:
// their layouts are part of the interface and never change.
#pragma once

#include <cstddef>
#include <cstdint>

// Filled by shell_t::get_sprite_info. Values wider than 16 bits keep their
// low 16 bits; the frame interval is truncated towards zero.
struct sprite_info {
    uint16_t frame_count;
    uint16_t frame_interval;
    uint16_t canvas_width;
    uint16_t canvas_height;
    uint16_t anchor_x;
    uint16_t anchor_y;
    uint16_t info_word;
};
static_assert(sizeof(sprite_info) == 14, "seven u16");

// The pixel formats shell_t::lock_sprite reports.
enum sprite_pixel_format : uint32_t {
    sprite_pixel_format_555 = 1,  // X1R5G5B5 or A1R5G5B5
    sprite_pixel_format_565 = 2,  // R5G6B5
};

// Filled by shell_t::lock_sprite.
struct sprite_lock_info {
    uint32_t width;
    uint32_t height;
    int32_t pitch;  // bytes per row of the lock
    uint32_t pixel_format;
    void* bits;     // the first locked pixel
};
static_assert(offsetof(sprite_lock_info, bits) == 16, "the pointer follows four 32-bit fields");
static_assert(sizeof(void*) != 4 || sizeof(sprite_lock_info) == 20, "20 bytes in a 32-bit process");

// What shell_t::load_image returns, one block from malloc: the size, then
// width x height 16-bit pixels in the lockable sprite format, rows top to
// bottom without padding. shell_t::free_image takes it back.
struct loaded_image {
    uint32_t width;
    uint32_t height;
    uint16_t pixels[1];
};
constexpr size_t loaded_image_header_bytes = 8;
static_assert(offsetof(loaded_image, pixels) == loaded_image_header_bytes, "pixels follow the two sizes");
