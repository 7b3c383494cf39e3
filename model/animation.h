// One animation of an animation set: a frame rate, a track of frame_count
// mesh-space matrices per bone, bones found by name, and the current time
// as the last set_time left it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/animation_set.h"
#include "model/bone_name_index.h"
#include "platform/d3dx_math.h"

constexpr size_t animation_name_size = 30;

class _animation_t final : public animation_t {
public:
    float get_duration(bool loop) override;
    int32_t find_bone_track(const char* bone_name) override;
    void set_time(bool loop, float t_ms) override;
    // A track that is not one of this animation's leaves *out as it was.
    void get_bone_matrix(uint32_t track, D3DXMATRIX* out) override;

    uint32_t get_track_count() const { return track_count; }

    char name[animation_name_size] = {};
    float frame_time = 0;
    uint32_t frame_count = 0;
    bone_name_index bone_tracks;
    // Track j's frames are frames [j x frame_count, (j + 1) x frame_count):
    // one block for every track keeps a large set to one allocation.
    std::vector<D3DXMATRIX> tracks;
    uint32_t track_count = 0;
    uint32_t frame_a = 0;
    uint32_t frame_b = 0;
    float blend = 0;
};
