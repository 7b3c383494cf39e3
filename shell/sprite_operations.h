// The shell's operations on sprites by name or handle: creating render-target
// and lockable sprites, the queries, drawing and clearing into render
// targets, locking, and loading an image file into 16-bit pixels. Every one
// acquires its media waiting and reports failure by its result alone.
#pragma once

#include <cstdint>

#include "include/sprite_records.h"

typedef uint32_t media_handle;

media_handle create_drawable_sprite(const char* name, uint32_t width, uint32_t height, uint32_t type);

bool read_sprite_info(const char* name, sprite_info* out, uint32_t image_type);
bool read_frame_info(const char* name, int32_t frame, int32_t* offset_out, int32_t* size_out, uint32_t image_type);
int32_t read_pixel_alpha(const char* name, int32_t frame, int32_t x, int32_t y, uint32_t image_type);

void draw_into_sprite(int32_t count, const void* items, uint32_t kind_and_flags, const char* name,
                      media_handle handle, media_handle* cached_handle);
void clear_render_target_sprite(media_handle handle);

void* lock_lockable_sprite(const char* name, sprite_lock_info* out);
void unlock_lockable_sprite(const char* name);

loaded_image* load_image_pixels(const char* file_name);
