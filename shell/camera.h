// The orthographic camera's arithmetic: the zoom kept within the range the
// back-buffer width allows, the view size it gives, and screen points
// mapped onto the ground. Everything saturates: no host value overflows.
#pragma once

#include <cstdint>

// The camera's zoom at module load; never reset.
constexpr int32_t initial_camera_zoom = 6000;

// zoom - delta, clamped to the range of that back-buffer width.
int32_t next_camera_zoom(int32_t zoom, int32_t delta, uint32_t back_buffer_width);

// The view's size in scene units per viewport pixel at that zoom.
float camera_view_factor(int32_t zoom);

struct camera_view {
    float focus_x, focus_y;
    float width, height;  // scene units the viewport spans
};

// The ground point under the screen point (x, y) of a viewport
// viewport_width x viewport_height, lifted by height; rewrites x and y.
void screen_to_scene_point(const camera_view& view, uint32_t viewport_width, uint32_t viewport_height, int32_t* x,
                           int32_t* y, int32_t height);
