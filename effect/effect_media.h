// An effect file as a media object: read whole and parsed (on the loader
// thread when background loading is on) into its parts, the parts' static
// rings and domes uploaded by the device step, their sprite, mesh and
// animation-set names turned into handles on the main thread. Its effect_t
// exists while it holds at least one part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect.h"
#include "effect/effect_part.h"
#include "media/media_object.h"

class ID3DXBuffer;

class _effect_part_t final : public effect_part_t {
public:
    _effect_part_t() = default;
    // The part holds one reference on each device buffer: a copy would
    // share them without adding any.
    _effect_part_t(const _effect_part_t&) = delete;
    _effect_part_t& operator=(const _effect_part_t&) = delete;
    ~_effect_part_t() { release_geometry(); }

    uint32_t get_kind() override { return data.kind; }
    uint32_t get_blend_mode() override { return data.blend_mode; }
    bool is_visible(float t) override { return data.is_visible(t); }
    uint32_t get_color(float t) override { return data.get_color(t); }
    void get_transform(float t, D3DXMATRIX* out) override { data.get_transform(t, out); }
    media_handle get_texture() override { return texture; }
    float get_frame_rate_scale() override { return data.frame_rate_scale; }
    uint32_t get_first_frame() override { return data.first_frame; }
    void get_scale(float t, D3DXVECTOR3* out) override { data.get_size(t, out); }
    uint32_t get_segment_count() override { return data.segment_count; }
    void* get_ring_vertices() override;
    bool is_static_ring() override { return data.static_ring; }
    void get_size(float t, D3DXVECTOR3* out) override { data.get_size(t, out); }
    IDirect3DVertexBuffer9* get_vertex_buffer() override { return dome_vertex_buffer; }
    IDirect3DIndexBuffer9* get_index_buffer() override { return dome_index_buffer; }
    uint32_t get_vertex_count() override { return data.vertex_count; }
    uint32_t get_triangle_count() override { return data.triangle_count; }
    media_handle get_mesh() override { return mesh; }
    media_handle get_animation_set() override { return animation_set; }
    bool map_bone(uint32_t bone, int32_t* out) override;

    // Device buffers and the geometry arrays; safe twice.
    void release_geometry();

    effect_part_data data;
    media_handle texture = 0;
    media_handle mesh = 0;
    media_handle animation_set = 0;
    IDirect3DVertexBuffer9* ring_vertex_buffer = nullptr;  // static rings
    IDirect3DVertexBuffer9* dome_vertex_buffer = nullptr;
    IDirect3DIndexBuffer9* dome_index_buffer = nullptr;
    // Per bone of the mesh: its track, bone_track_unknown or bone_track_none.
    std::vector<int32_t> bone_map;
};

class effect_media_t final : public media_t, public effect_t {
public:
    explicit effect_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override;
    // Main thread: the parts' names to handles; nothing loads here.
    void finish() override;
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    // Every buffer lives in the managed pool or in system memory.
    void on_device_lost() override {}

    float get_length() override { return length; }
    float get_parameter() override;
    uint32_t get_part_count() override { return part_count; }
    // Null past the count rather than a part that is not there.
    effect_part_t* get_part(uint32_t index) override { return index < part_count ? &parts[index] : nullptr; }

    std::string name;
    // The whole file from read until parse, never longer.
    ID3DXBuffer* file_data = nullptr;
    float length = 0;
    uint32_t parameter = 0;  // the spin rate's bits as stored
    // Sized once, filled in place; part_count of them.
    std::unique_ptr<_effect_part_t[]> parts;
    uint32_t part_count = 0;

private:
    ~effect_media_t() = default;
    bool upload_geometry();
};

media_t* create_effect_media(const char* name, uintptr_t arg);
