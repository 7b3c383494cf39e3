// Where pictures go: the quads of screen, world and oriented pictures and
// the polygons of radial wipes, computed from the host's records and the
// sprite and frame they name, and the vertices the techniques write for
// them. Nothing here touches the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "include/primitive_records.h"
#include "platform/d3d9_base.h"
#include "platform/d3dx_math.h"
#include "render/picture_scale.h"
#include "sprite_font/sprite.h"

// Vertices: screen pictures (pre-transformed, coloured, 28 bytes), world
// pictures (24 bytes), oriented pictures (pre-transformed, untinted, 24
// bytes) and wipes (pre-transformed, coloured by the texture factor).
struct screen_picture_vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct world_picture_vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct oriented_picture_vertex {
    float x, y, z, rhw;
    float u, v;
};
struct wipe_vertex {
    float x, y, z, rhw;
};
static_assert(sizeof(screen_picture_vertex) == 28, "XYZRHW | DIFFUSE | TEX1");
static_assert(sizeof(world_picture_vertex) == 24, "XYZ | DIFFUSE | TEX1");
static_assert(sizeof(oriented_picture_vertex) == 24, "XYZRHW | TEX1");
static_assert(sizeof(wipe_vertex) == 16, "XYZRHW");

constexpr uint32_t screen_picture_fvf = 0x144;
constexpr uint32_t world_picture_fvf = 0x142;
constexpr uint32_t oriented_picture_fvf = 0x104;
constexpr uint32_t wipe_fvf = 0x004;

// Textures are held without a reference: content is unloaded only by the
// expiry after the frame's last flush.
struct screen_quad {
    float x0, y0, x1, y1;  // final pixels: scaled and on pixel centres
    float tu0, tv0, tu1, tv1;
    IDirect3DTexture9* texture;
    uint32_t colour;
};

// Corner rows in the order top-left, top-right, bottom-right, bottom-left;
// each row x, y, z, 1 so that a frame's placement applies as a product.
struct world_quad {
    D3DXMATRIX corners;
    float tu0, tv0, tu1, tv1;
    IDirect3DTexture9* texture;
    uint32_t colour;
    uint8_t cut_out;
};

// Corners c0 to c3 take the frame's top-left, top-right, bottom-right and
// bottom-left texels.
struct oriented_quad {
    float corners[4][2];
    float tu0, tv0, tu1, tv1;
    IDirect3DTexture9* texture;
};

struct wipe_point {
    float x, y;
};
// A triangle fan around its first point.
struct wipe_polygon {
    std::vector<wipe_point> points;
    uint32_t colour;
};

// The name field holds its terminator: nothing past the field is read.
bool picture_name_terminated(const picture_primitive& item);

picture_source_rectangle read_source_rectangle(const picture_primitive& item);

// The tint of a picture: its colour with picture_has_colour, else white.
uint32_t picture_colour(const picture_primitive& item);

// One screen quad: placed (anchored, raw or by the frame offset), stretched,
// cut to the source rectangle, then multiplied by scale and moved half a
// pixel. size_before_scale gets its width and height before scaling.
void place_screen_quad(const picture_primitive& item, uint32_t extra, sprite_t& sprite, sprite_frame_t& frame,
                       picture_scale_factors scale, screen_quad* out, float size_before_scale[2]);

// How many whole copies of a quad of `size` fit `span`: at least 1, at most
// limit. A ratio that is not a finite number of 2 or more gives 1.
uint32_t whole_tile_count(float span, float size, uint32_t limit);

// When the picture tiles, appends copies of the queue's last quad (the
// picture's own): to the right with picture_tile_across, else downwards with
// picture_tile_down. The count is taken in the record's own units, before
// scaling, so a scaled picture covers the scaled rectangle; at most limit
// quads for the item, its own included.
void append_screen_tiles(std::vector<screen_quad>& queue, const picture_primitive& item,
                         const float size_before_scale[2], uint32_t limit);

// top-left, top-right, bottom-left, bottom-right, as the quad index buffer
// expects.
void write_screen_quad_vertices(const screen_quad& quad, screen_picture_vertex out[4]);

// A world quad: anchored upright, explicit corners, lying flat or standing,
// the first case that applies; the frame's placement inside the canvas
// applied unless anchored, raw or full canvas; texture coordinates pulled in
// by half a texel. cut_out is left 0.
void place_world_quad(const picture_primitive& item, uint32_t extra, sprite_t& sprite, sprite_frame_t& frame,
                      world_quad* out);

// Corner rows TL TR BR BL become vertices TL TR BL BR.
void write_world_quad_vertices(const world_quad& quad, world_picture_vertex out[4]);

// A zero direction gives a square of no size at the origin.
void place_oriented_quad(const oriented_picture_primitive& item, sprite_frame_t& frame, oriented_quad* out);

// A triangle strip: c0, c1, c3, c2.
void write_oriented_quad_vertices(const oriented_quad& quad, oriented_picture_vertex out[4]);

// The part of the rectangle the clock hand has not yet swept. False for a
// fraction of 1 or more (nothing left); below 0 and not a number count as 0.
bool build_wipe_polygon(const wipe_primitive& item, wipe_polygon* out);

// Calls draw(first, count) for each stretch of consecutive items in [begin,
// end) that same(a, b) joins, in order.
template <typename same_function, typename draw_function>
void for_each_run(size_t begin, size_t end, same_function same, draw_function draw)
{
    size_t first = begin;
    for (size_t i = begin + 1; i <= end; ++i) {
        if (i == end || !same(first, i)) {
            if (i > first)
                draw(first, i - first);
            first = i;
        }
    }
}

// Calls batch(first, count) for consecutive slices of at most per_batch of
// total items; stops early when batch returns false.
template <typename batch_function>
void for_each_batch(size_t total, size_t per_batch, batch_function batch)
{
    if (per_batch == 0)
        return;
    for (size_t first = 0; first < total; first += per_batch) {
        const size_t count = total - first < per_batch ? total - first : per_batch;
        if (!batch(first, count))
            return;
    }
}
