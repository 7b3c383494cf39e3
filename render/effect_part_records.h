// The draw records of effect parts, one per visible part and frame, and the
// builders that fill them from a part at an effect time. A builder answers
// false when the part cannot be drawn this frame (its sprite frame or mesh
// not ready); the queue then drops the record.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"
#include "platform/d3dx_math.h"
#include "render/part_mesh_record.h"

class effect_part_t;

// Upright and flat quads and billboards, drawn from the unit quad.
struct part_quad_record {
    D3DXMATRIX world = {};
    uint32_t color = 0xFFFFFFFFu;
    IDirect3DTexture9* texture = nullptr;
    uint32_t blend_mode = 0;
};

// Domes: the part's vertex and index buffers.
struct part_indexed_record {
    D3DXMATRIX world = {};
    uint32_t color = 0xFFFFFFFFu;
    IDirect3DTexture9* texture = nullptr;
    effect_part_t* part = nullptr;
    uint32_t blend_mode = 0;
};

// Ring bands; an animated ring is scaled by size at the draw.
struct part_strip_record {
    D3DXMATRIX world = {};
    uint32_t color = 0xFFFFFFFFu;
    IDirect3DTexture9* texture = nullptr;
    effect_part_t* part = nullptr;
    float size[3] = {1, 1, 1};
    uint32_t blend_mode = 0;
};

// The texture of the sprite frame the part shows at t, acquired without
// waiting; null while the sprite or the frame is not ready, or absent.
IDirect3DTexture9* get_part_frame_texture(effect_part_t* part, float t, float length);

bool build_quad_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_quad_record* out);
bool build_billboard_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                                 const D3DXMATRIX* view, part_quad_record* out);
bool build_ring_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_strip_record* out);
bool build_dome_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_indexed_record* out);
// The mesh and the texture without waiting; only then, for a skinned mesh,
// the animation set, waiting for it. The record's bone matrices are reused.
bool build_mesh_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_mesh_record* out);
