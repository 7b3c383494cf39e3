// The host's records of geometry, read in place by the module. Their
// layouts are shared with a separately built host, so every offset is
// pinned.
#pragma once

#include <cstddef>
#include <cstdint>

enum primitive_kind : uint32_t {
    primitive_kind_line = 1,
    primitive_kind_frame = 2,
    primitive_kind_picture = 3,
    primitive_kind_clipped_picture = 4,
    primitive_kind_cornered_picture = 5,
    primitive_kind_stretched_picture = 6,
    primitive_kind_box = 8,
    primitive_kind_wipe = 9,
    primitive_kind_oriented_picture = 10,
    primitive_kind_model = 12,
    primitive_kind_effect = 13,
    primitive_kind_board = 18,
};

struct line_primitive {
    float x0, y0, z0;
    float x1, y1, z1;
    uint32_t colour0;
    uint32_t colour1;
};

struct frame_primitive {
    float x0, y0, z0;
    float x1, y1, z1;
    uint32_t colour;
    uint32_t unused;
};

// The top byte of colour is a transparency level, not an alpha.
struct box_primitive {
    float x0, y0, z0;
    float x1, y1, z1;
    uint32_t colour;
};

struct wipe_primitive {
    float x0, y0, z0;
    float x1, y1, z1;
    uint32_t colour;
    float fraction;
};

static_assert(sizeof(line_primitive) == 32, "line record");
static_assert(sizeof(frame_primitive) == 32, "frame record");
static_assert(sizeof(box_primitive) == 28, "box record");
static_assert(sizeof(wipe_primitive) == 32, "wipe record");
static_assert(offsetof(line_primitive, colour1) == 0x1C, "line colours");
static_assert(offsetof(box_primitive, colour) == 0x18, "box colour");
static_assert(offsetof(wipe_primitive, fraction) == 0x1C, "wipe fraction");
