// Posing: a placed model's record turned into one draw record for this
// frame: its world matrix (free, or riding on a parent's socket), its
// animation advanced from the frame clock, every bone's pose in mesh space
// (animation, bind pose or sway), its socket matrices and its skin matrices.
// Main thread only; one pose at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "model/mesh_draw_record.h"
#include "model/model.h"

class mesh_t;
class animation_t;

// Scratch of the pose in progress; storage kept from pose to pose.
struct pose_scratch_t {
    model_t* model = nullptr;
    mesh_t* mesh = nullptr;
    // Null unless the model's animation plays this pose.
    animation_t* animation = nullptr;
    // The model's track-cache entries for that animation, one per bone up
    // to cached_track_count.
    int32_t* cached_tracks = nullptr;
    uint32_t cached_track_count = 0;
    uint32_t bone_count = 0;
    std::vector<D3DXMATRIX> bone_poses;
    std::vector<uint8_t> done;
    std::vector<uint32_t> chain;  // bones waiting for their parent's pose
};

extern pose_scratch_t pose_scratch;

// Rows (0, -3, 0, 0), (2, 0, 0, 0), (0, 0, 2, 0), (0, 0, 0, 1): the fixed
// orientation of a GL_ bone.
extern const D3DXMATRIX gl_bone_matrix;

// Track-cache entries a model keeps at most; look-ups beyond go uncached.
constexpr uint64_t track_cache_limit = uint64_t(1) << 16;

// True: draw it. The record's vectors keep their storage.
bool pose_model(model_t* model, mesh_draw_record* out);

// Mesh-space pose of a bone of the model being posed, computed once per
// pose. bone must be below the bone count.
const D3DXMATRIX* evaluate_bone_matrix(uint32_t bone);

// 0..1 through an animation of duration d at time t, the frame the pose
// shows: a single play is at 0 before it starts (t below 0) and at 1 once
// t reaches d. Otherwise a time or duration with no meaning gives the start
// of a loop, the end of a single play.
float animation_progress(float t, float d, bool loop);
