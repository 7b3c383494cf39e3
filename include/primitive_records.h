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

// The common head of the picture kinds 3 to 6. The module resolves name to a
// media handle once and writes it back into handle (and handle_copy), so a
// record submitted again skips the name look-up; a host that changes name
// zeroes handle.
struct picture_primitive {
    float x0, y0, z0;
    float x1, y1, z1;
    uint32_t colour;     // a tint, when flags has picture_has_colour
    uint8_t flags;       // picture_has_colour, picture_tile_across, picture_tile_down
    uint8_t placement;   // picture_anchored, picture_raw_position
    uint8_t unused_1e[2];
    uint32_t image_type;  // picture_image_sprite_file, or an image file or existing sprite
    char name[128];       // NUL-terminated within the field
    uint32_t handle;
    uint32_t handle_copy;  // written with handle, never read
    int16_t frame;
    uint8_t unused_ae[2];
};

// Kinds 4 and 5: the part of the frame image drawn, in its pixels.
struct picture_source_rectangle {
    int32_t left, top, right, bottom;
};

struct clipped_picture_primitive {
    picture_primitive head;
    picture_source_rectangle source;
};

// Kind 5 in the world: four corners given outright, the first and third
// being the head's (x0, y0, z0) and (x1, y1, z1).
struct cornered_picture_primitive {
    picture_primitive head;
    picture_source_rectangle source;
    float corner_top_right[3];
    float corner_bottom_left[3];
};

// Kind 10: a square of side head.x1 centred at distance from the origin
// towards the target, its top edge facing the target.
struct oriented_picture_primitive {
    picture_primitive head;
    float target_x, target_y;
    float distance;
    float origin_x, origin_y;
};

// Bits of picture_primitive::flags.
constexpr uint8_t picture_has_colour = 0x08;
constexpr uint8_t picture_tile_across = 0x10;
constexpr uint8_t picture_tile_down = 0x20;  // ignored with picture_tile_across

// Bits of picture_primitive::placement.
constexpr uint8_t picture_anchored = 0x01;      // raw_position is then not looked at
constexpr uint8_t picture_raw_position = 0x02;
constexpr uint8_t picture_board = 0x04;         // set in the records made for boards; read by no technique

// image_type 1 names a sprite file; any other value an image file or an
// existing render-target or lockable sprite.
constexpr uint32_t picture_image_sprite_file = 1;

// The picture flag word handed to the picture techniques with each kind.
constexpr uint32_t picture_stretch_to_rectangle = 0x40;
constexpr uint32_t picture_use_source_rectangle = 0x80;
constexpr uint32_t picture_use_explicit_corners = 0x100;

constexpr uint32_t picture_flag_word_of_kind(uint32_t kind)
{
    return kind == primitive_kind_clipped_picture    ? picture_use_source_rectangle
           : kind == primitive_kind_cornered_picture ? picture_use_source_rectangle | picture_use_explicit_corners
           : kind == primitive_kind_stretched_picture ? picture_stretch_to_rectangle
                                                      : 0;
}

static_assert(sizeof(line_primitive) == 32, "line record");
static_assert(sizeof(frame_primitive) == 32, "frame record");
static_assert(sizeof(box_primitive) == 28, "box record");
static_assert(sizeof(wipe_primitive) == 32, "wipe record");
static_assert(offsetof(line_primitive, colour1) == 0x1C, "line colours");
static_assert(offsetof(box_primitive, colour) == 0x18, "box colour");
static_assert(offsetof(wipe_primitive, fraction) == 0x1C, "wipe fraction");

static_assert(sizeof(picture_primitive) == 176, "picture record head");
static_assert(sizeof(clipped_picture_primitive) == 192, "picture record with source rectangle");
static_assert(sizeof(cornered_picture_primitive) == 216, "picture record with source rectangle and corners");
static_assert(sizeof(oriented_picture_primitive) == 196, "oriented picture record");
static_assert(offsetof(picture_primitive, x0) == 0x00, "picture x0");
static_assert(offsetof(picture_primitive, y0) == 0x04, "picture y0");
static_assert(offsetof(picture_primitive, z0) == 0x08, "picture z0");
static_assert(offsetof(picture_primitive, x1) == 0x0C, "picture x1");
static_assert(offsetof(picture_primitive, y1) == 0x10, "picture y1");
static_assert(offsetof(picture_primitive, z1) == 0x14, "picture z1");
static_assert(offsetof(picture_primitive, colour) == 0x18, "picture colour");
static_assert(offsetof(picture_primitive, flags) == 0x1C, "picture flags");
static_assert(offsetof(picture_primitive, placement) == 0x1D, "picture placement");
static_assert(offsetof(picture_primitive, image_type) == 0x20, "picture image type");
static_assert(offsetof(picture_primitive, name) == 0x24, "picture name");
static_assert(offsetof(picture_primitive, handle) == 0xA4, "picture handle");
static_assert(offsetof(picture_primitive, handle_copy) == 0xA8, "picture handle copy");
static_assert(offsetof(picture_primitive, frame) == 0xAC, "picture frame");
static_assert(offsetof(clipped_picture_primitive, source) == 0xB0, "source rectangle");
static_assert(offsetof(clipped_picture_primitive, source.left) == 0xB0, "source left");
static_assert(offsetof(clipped_picture_primitive, source.top) == 0xB4, "source top");
static_assert(offsetof(clipped_picture_primitive, source.right) == 0xB8, "source right");
static_assert(offsetof(clipped_picture_primitive, source.bottom) == 0xBC, "source bottom");
static_assert(offsetof(cornered_picture_primitive, source) == 0xB0, "cornered source rectangle");
static_assert(offsetof(cornered_picture_primitive, corner_top_right) == 0xC0, "top-right corner");
static_assert(offsetof(cornered_picture_primitive, corner_bottom_left) == 0xCC, "bottom-left corner");
static_assert(offsetof(oriented_picture_primitive, target_x) == 0xB0, "oriented target x");
static_assert(offsetof(oriented_picture_primitive, target_y) == 0xB4, "oriented target y");
static_assert(offsetof(oriented_picture_primitive, distance) == 0xB8, "oriented distance");
static_assert(offsetof(oriented_picture_primitive, origin_x) == 0xBC, "oriented origin x");
static_assert(offsetof(oriented_picture_primitive, origin_y) == 0xC0, "oriented origin y");

// Kinds 12, 13 and 18: a placed model, effect instance or board. The camera
// fields are read from the first record of a call only.
struct object_primitive {
    // Scene position; under an own camera the screen point in back-buffer
    // pixels, and for effects and boards the scene point found is written
    // back here.
    float x, y, z;
    uint8_t flags;  // object_camera_sized
    uint8_t unused_0d[3];
    uint32_t own_camera;  // exactly object_own_camera in the first record
    uint32_t unused_14;
    // In the host's axes: its second coordinate is the scene's height, its
    // third the negated scene y.
    float target_x, target_y, target_z;
    float eye_x, eye_y, eye_z;
    float width, height;  // orthographic size, with object_camera_sized
    // A space_obj_shell_t for models and boards, an effect_instance_shell_t
    // for effects; null skips the record.
    void* object;
};

constexpr uint8_t object_camera_sized = 0x04;
constexpr uint32_t object_own_camera = 1;

static_assert(offsetof(object_primitive, flags) == 0x0C, "object flags");
static_assert(offsetof(object_primitive, own_camera) == 0x10, "object own camera");
static_assert(offsetof(object_primitive, target_x) == 0x18, "object camera target");
static_assert(offsetof(object_primitive, eye_x) == 0x24, "object camera eye");
static_assert(offsetof(object_primitive, width) == 0x30, "object camera width");
static_assert(offsetof(object_primitive, height) == 0x34, "object camera height");
static_assert(offsetof(object_primitive, object) == 0x38, "object pointer");
// The 32-bit host's record is 60 bytes; the 64-bit build's pointer keeps its
// offset and widens the record to 64.
static_assert(sizeof(object_primitive) == (sizeof(void*) == 4 ? 60 : 64), "object record");
