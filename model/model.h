// The plain state of a placed model: what the host set, what posing caches
// between frames, and the socket matrices its children ride on. Copied
// whole for afterimage trails.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx_math.h"

typedef uint32_t media_handle;

constexpr int32_t model_no_animation = -1;
constexpr int32_t model_no_socket = -1;
constexpr int32_t model_socket_unresolved = -2;
constexpr int32_t model_track_unknown = -2;
constexpr int32_t model_no_track = -1;
constexpr uint32_t model_socket_name_size = 30;

struct model_t {
    media_handle mesh = 0;
    media_handle material = 0;
    media_handle animation_set = 0;
    float position[3] = {0, 0, 0};
    // Radians about z, as posing uses it.
    float rotation = 0;
    float scale[3] = {1, 1, 1};
    // The model whose socket this one rides on; null: free.
    model_t* parent = nullptr;
    char socket_name[model_socket_name_size] = {};
    // The parent's mesh when the socket was last resolved.
    media_handle parent_mesh = 0;
    int32_t animation = model_no_animation;
    // Start point as a fraction of the animation's duration.
    float phase = 0;
    float speed = 1.0f;
    uint8_t loop = 1;
    // frame_clock when the animation started; 0 or less: not playing.
    float start_time = 0;
    // A8R8G8B8 texture factor.
    uint32_t tint = 0xFFFFFFFFu;
    // Scaling(scale) x RotationX(pi/2), rebuilt when scale_dirty.
    D3DXMATRIX scale_rotation = {};
    uint8_t scale_dirty = 1;
    // Index of the parent's socket; model_no_socket, or
    // model_socket_unresolved until the next pose.
    int32_t socket = model_no_socket;
    // Per (animation, bone): the bone's track in that animation, or
    // model_track_unknown / model_no_track.
    std::vector<int32_t> track_cache;
    // 0..1 through the playing animation; 1 once a single play has ended.
    float progress = 0;
    // Set once posing has computed socket_matrices; children need it.
    uint8_t posed = 0;
    std::vector<D3DXMATRIX> socket_matrices;
    // This model relative to the parent's socket.
    D3DXMATRIX attach_matrix = {};
};
