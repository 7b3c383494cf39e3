// The public face of an animation set: named animations, each sampling the
// mesh-space pose of named bones at a fixed frame rate.
#pragma once

#include <cstdint>

struct D3DXMATRIX;

class animation_t {
public:
    // Milliseconds: frame_time x frame_count when looping, one frame fewer
    // when not (the last frame is where a single play ends).
    virtual float get_duration(bool loop) = 0;
    // The track of that bone in this animation, -1 when it has none.
    virtual int32_t find_bone_track(const char* bone_name) = 0;
    // Chooses the two frames around t and the weight of the second. The
    // time lives in the shared animation: set it right before reading.
    virtual void set_time(bool loop, float t_ms) = 0;
    // The track's matrix at the current time, blended element by element.
    virtual void get_bone_matrix(uint32_t track, D3DXMATRIX* out) = 0;

protected:
    ~animation_t() = default;
};

class animation_set_t {
public:
    virtual uint32_t get_animation_count() = 0;
    // Null for an index not below the count.
    virtual animation_t* get_animation(uint32_t index) = 0;
    // The first animation of exactly that name, -1 when none.
    virtual int32_t find_animation(const char* name) = 0;

protected:
    ~animation_set_t() = default;
};
