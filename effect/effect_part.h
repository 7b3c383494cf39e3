// One part of an effect as the file describes it: what it is, its five
// animated properties and the geometry it carries, with the questions the
// render queues ask a part at a time t (milliseconds into the current pass).
// The device side (texture, mesh and animation-set handles, device buffers)
// wraps this record and adds nothing to its evaluation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/effect_geometry.h"
#include "effect/key_track.h"
#include "platform/d3dx_math.h"

enum effect_part_kind : uint32_t {
    upright_quad = 0,
    flat_quad = 1,
    billboard = 2,
    ring_band = 3,
    dome = 4,
    animated_mesh = 5,
    // A file type without a kind: kept, never drawn, no transform.
    no_part_kind = 6,
};

// The kind a file's type byte gives: 1 flat quad, 2 upright quad, 3 dome,
// 4 ring band, 5 billboard, 6 animated mesh, anything else none.
effect_part_kind effect_part_kind_from_type(uint8_t type);

// A colour channel as a byte: 0 at or below 0 (NaN too), 255 at or above 1,
// else rounded from x 255.
uint8_t colour_channel_byte(float x);

struct effect_part_data {
    effect_part_kind kind = no_part_kind;
    // 0: alpha-blended with depth writes; else additive without them.
    uint32_t blend_mode = 0;
    flag_track visibility;  // default 1; non-zero is visible
    colour_track color;     // r, g, b, a in 0 to 1; default (1, 1, 1, 1)
    vector_track position;  // in the effect's frame, base position included
    float_track angle;      // yaw, radians
    // (w, h, d), default (1, 1, 1); for quads and billboards already halved
    // and scaled by the part's width and height, so the unit quad spans it.
    vector_track size;
    std::string texture_name;
    float frame_rate_scale = 0;
    uint32_t first_frame = 0;

    // Ring bands. A static ring is baked at its size at time 0 and its size
    // track then holds (1, 1, 1) alone; an animated ring keeps the file's
    // radii and is scaled per frame.
    bool static_ring = false;
    uint32_t segment_count = 0;
    std::vector<effect_vertex> ring_vertices;  // 2 (segments + 1)

    // Domes.
    std::vector<effect_vertex> dome_vertices;
    std::vector<uint16_t> dome_indices;
    uint32_t vertex_count = 0;
    uint32_t triangle_count = 0;

    // Animated meshes.
    std::string mesh_name;
    std::string animation_set_name;

    // The last rotation and colour evaluated, with what they were made
    // from. Most parts hold one angle and one colour for a whole pass and
    // are evaluated for every instance of their effect every frame, and
    // the sines and the float-to-byte conversions are the dear part of an
    // evaluation on i686's x87. Inputs are compared bit for bit, so a hit
    // gives exactly what the computation would.
    struct rotation_memo {
        bool valid = false;
        uint32_t yaw_bits = 0;
        uint32_t pitch_bits = 0;
        D3DXMATRIX rotation = {};
    };
    struct colour_memo {
        bool valid = false;
        uint32_t bits[4] = {};
        uint32_t word = 0;
    };
    rotation_memo last_rotation;
    colour_memo last_colour;

    effect_part_data();
    // Built in place and moved, never copied: the device side keeps
    // references to what a part holds.
    effect_part_data(const effect_part_data&) = delete;
    effect_part_data& operator=(const effect_part_data&) = delete;
    effect_part_data(effect_part_data&&) = default;
    effect_part_data& operator=(effect_part_data&&) = default;

    bool is_visible(float t) { return visibility.step_value(t) != 0; }
    // A8R8G8B8.
    uint32_t get_color(float t);
    void get_size(float t, D3DXVECTOR3* out) { size.lerp(t, out); }
    // The part's local matrix in the effect's frame; false, with out
    // unwritten, for a part of no kind.
    bool get_transform(float t, D3DXMATRIX* out);
};

// Scaling, then yaw-pitch-roll, with row vectors: scaling acts first.
void compose_part_matrix(const D3DXVECTOR3& scale, float yaw, float pitch, float roll, D3DXMATRIX* out);
