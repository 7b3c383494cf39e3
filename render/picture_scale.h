// The factors by which 2-D picture coordinates are multiplied: 1 except
// while pictures are drawn into a render target whose texture is smaller
// than its nominal size, which sets them for that drawing and resets them.
#pragma once

struct picture_scale_factors {
    float x, y;
};

extern picture_scale_factors picture_scale;
