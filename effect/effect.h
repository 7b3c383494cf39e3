// The public faces of a loaded effect and of its parts. The render queues
// and the draw-record builders reach parts only through these slots, whose
// order never changes.
#pragma once

#include <cstdint>

#include "platform/d3dx_math.h"

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

typedef uint32_t media_handle;

class effect_part_t {
public:
    virtual uint32_t get_kind() = 0;                                   // 0  effect_part_kind
    virtual uint32_t get_blend_mode() = 0;                             // 1
    virtual bool is_visible(float t) = 0;                              // 2
    virtual uint32_t get_color(float t) = 0;                           // 3  A8R8G8B8
    // Left unwritten for a part of no kind.
    virtual void get_transform(float t, D3DXMATRIX* out) = 0;          // 4
    virtual media_handle get_texture() = 0;                            // 5  sprite
    virtual float get_frame_rate_scale() = 0;                          // 6
    virtual uint32_t get_first_frame() = 0;                            // 7
    virtual void get_scale(float t, D3DXVECTOR3* out) = 0;             // 8
    virtual uint32_t get_segment_count() = 0;                          // 9
    // The device vertex buffer of a static ring, else the address of the
    // ring's vertices in memory.
    virtual void* get_ring_vertices() = 0;                             // 10
    virtual bool is_static_ring() = 0;                                 // 11
    // The same as get_scale; both keep their places.
    virtual void get_size(float t, D3DXVECTOR3* out) = 0;              // 12
    virtual IDirect3DVertexBuffer9* get_vertex_buffer() = 0;           // 13 dome
    virtual IDirect3DIndexBuffer9* get_index_buffer() = 0;             // 14 dome, 16-bit
    virtual uint32_t get_vertex_count() = 0;                           // 15
    virtual uint32_t get_triangle_count() = 0;                         // 16
    virtual media_handle get_mesh() = 0;                               // 17
    virtual media_handle get_animation_set() = 0;                      // 18
    // The track of a bone of the part's mesh in animation 0 of its
    // animation set, -1 for none; false while either is still loading.
    virtual bool map_bone(uint32_t bone, int32_t* out) = 0;            // 19

protected:
    ~effect_part_t() = default;
};

class effect_t {
public:
    virtual float get_length() = 0;                  // 0 ms of one pass
    virtual float get_parameter() = 0;               // 1 spin, radians per second
    virtual uint32_t get_part_count() = 0;           // 2
    // index below the part count.
    virtual effect_part_t* get_part(uint32_t index) = 0;  // 3

protected:
    ~effect_t() = default;
};

// The map_bone entry of a bone not looked up yet, and of one without track.
constexpr int32_t bone_track_unknown = -2;
constexpr int32_t bone_track_none = -1;
