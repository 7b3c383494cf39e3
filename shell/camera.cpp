#include "shell/camera.h"

#include <algorithm>

#include "base/saturating_truncation.h"

int32_t next_camera_zoom(int32_t zoom, int32_t delta, uint32_t back_buffer_width)
{
    int64_t highest = 5000;
    if (back_buffer_width == 800)
        highest = 6600;
    else if (back_buffer_width == 1024 || back_buffer_width == 1280)
        highest = 5500;
    const int64_t wanted = int64_t(zoom) - int64_t(delta);
    return int32_t(std::min<int64_t>(std::max<int64_t>(wanted, 1500), highest));
}

float camera_view_factor(int32_t zoom)
{
    // Zoom 5500 gives a factor of about 1, and 6000 about 1.11.
    return float(zoom - 1000) * (1.0f / 4500.0f);
}

void screen_to_scene_point(const camera_view& view, uint32_t viewport_width, uint32_t viewport_height, int32_t* x,
                           int32_t* y, int32_t height)
{
    if (!x || !y)
        return;
    const float w = float(viewport_width), h = float(viewport_height);
    // Before the first camera the view is empty: every point is the focus.
    const float scene_x =
        view.width == 0.0f ? view.focus_x : view.focus_x - view.width / 2 + float(*x) * view.width / w;
    // y runs over twice the view's height, from focus_y - height at the top to focus_y + height at
    // the bottom, whereas x spans the width once.
    const float scene_y =
        view.height == 0.0f ? view.focus_y : view.focus_y - view.height + 2 * float(*y) * view.height / h;
    // Arithmetic shift: rounds towards minus infinity.
    const int64_t lift = (int64_t(height) * 887) >> 9;
    *x = saturating_truncation(scene_x);
    *y = saturating_truncation(double(saturating_truncation(scene_y)) + double(lift));
}
