// What the module needs to know of an adapter's capabilities, condensed.
#pragma once

#include <cstdint>

struct caps_summary {
    uint8_t clip_tl_vertices;
    uint32_t max_vertex_blend_matrices;
    uint32_t palette_size;
    uint32_t vertex_shader_version;
    uint32_t max_vertex_shader_constants;
    uint32_t max_texture_aspect_ratio;  // 0: no limit
    uint32_t max_texture_width;
    uint32_t max_texture_height;
    uint32_t texture_size_rule;
};

enum texture_size_rule_value : uint32_t {
    texture_size_any = 0,
    texture_size_conditional_non_pow2 = 1,
    texture_size_pow2_only = 2,
};

enum vertex_processing_mode : uint32_t {
    vertex_processing_software = 0,
    vertex_processing_mixed = 1,
    vertex_processing_hardware = 2,
    vertex_processing_pure_hardware = 3,
};

// The raw capability fields the summary is made of.
struct raw_caps {
    uint32_t primitive_misc_caps;
    uint32_t max_vertex_blend_matrices;
    uint32_t max_vertex_blend_matrix_index;
    uint32_t vertex_shader_version;
    uint32_t max_vertex_shader_constants;
    uint32_t texture_caps;
    uint32_t max_texture_aspect_ratio;
    uint32_t max_texture_width;
    uint32_t max_texture_height;
    uint32_t dev_caps;
};

constexpr uint32_t caps_clip_tl_vertices = 0x200;      // D3DPMISCCAPS_CLIPTLVERTS
constexpr uint32_t caps_texture_pow2 = 0x2;            // D3DPTEXTURECAPS_POW2
constexpr uint32_t caps_texture_square_only = 0x20;    // D3DPTEXTURECAPS_SQUAREONLY
constexpr uint32_t caps_texture_nonpow2_conditional = 0x100;
constexpr uint32_t caps_hardware_transform = 0x10000;  // D3DDEVCAPS_HWTRANSFORMANDLIGHT
constexpr uint32_t caps_pure_device = 0x100000;        // D3DDEVCAPS_PUREDEVICE
constexpr uint32_t vertex_shader_1_1 = 0xFFFE0101;

caps_summary summarize_caps(const raw_caps& caps, bool treat_zero_aspect_ratio_as_one);

// The hardware mode the device capabilities offer: software, hardware or
// pure hardware (never mixed).
vertex_processing_mode hardware_vertex_processing(uint32_t dev_caps);

// Bones a vs_1_1 shader palette can hold: 5 registers are taken by the
// skinning shaders' other inputs, each bone needs 3.
uint32_t shader_palette_bones(const caps_summary& caps);

// The mode a new device is created with: hardware when the device can skin
// 12 bones itself, mixed when it cannot blend 4 matrices either.
vertex_processing_mode choose_vertex_processing_mode(vertex_processing_mode hardware, const caps_summary& caps);
