#include "model/model_posing.h"

#include <algorithm>
#include <cmath>

#include "base/frame_clock.h"
#include "base/live_objects.h"
#include "model/animation_set.h"
#include "model/mesh.h"
#include "model/model_media_access.h"

pose_scratch_t pose_scratch;

const D3DXMATRIX gl_bone_matrix(0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);

namespace {

constexpr float quarter_turn = 1.5707964f;
constexpr float free_model_height = 4.0f;
constexpr float sway_phase_per_depth = 0.7f;
constexpr float sway_phase_per_ms = 0.0055f;
constexpr float sway_amplitude_per_depth = 0.8f;
constexpr float al_sway_lift = 0.5f;

// 1 for a row whose length cannot be divided by, so that a degenerate bone
// leaves its sockets unscaled instead of filling them with NaN.
float inverse_row_length(const D3DXMATRIX& m, int row)
{
    const float length =
        std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
    if (!(length > 0) || !std::isfinite(length))
        return 1.0f;
    return 1.0f / length;
}

bool sways(uint32_t kind)
{
    return kind == uint32_t(bone_kind::fl_sway) || kind == uint32_t(bone_kind::al_sway) ||
           kind == uint32_t(bone_kind::gl_sway);
}

// The parent whose pose this bone's pose is built on, else -1: animated
// bones are posed in mesh space, and a sway bone without a (valid) parent
// rests in its bind pose.
int32_t pose_parent(mesh_bone_t* bone, uint32_t bone_count)
{
    if (!sways(bone->get_kind()))
        return -1;
    const int32_t parent = bone->get_parent();
    if (parent < 0 || uint32_t(parent) >= bone_count)
        return -1;
    return parent;
}

int32_t bone_track(uint32_t bone, mesh_bone_t* record)
{
    pose_scratch_t& s = pose_scratch;
    if (bone >= s.cached_track_count)
        return s.animation->find_bone_track(record->get_name());
    int32_t& track = s.cached_tracks[bone];
    if (track == model_track_unknown)
        track = s.animation->find_bone_track(record->get_name());
    return track;
}

// Animated bones are posed in mesh space from their track, else rest in
// their bind pose.
void pose_animated_bone(uint32_t bone, mesh_bone_t* record)
{
    D3DXMATRIX& pose = pose_scratch.bone_poses[bone];
    int32_t track = model_no_track;
    if (pose_scratch.animation)
        track = bone_track(bone, record);
    if (track != model_no_track)
        pose_scratch.animation->get_bone_matrix(uint32_t(track), &pose);
    else
        pose = *record->get_bind_matrix();
}

// A sway bone whose parent, if it has one, is posed already.
void pose_sway_bone(uint32_t bone, mesh_bone_t* record, int32_t parent)
{
    D3DXMATRIX& pose = pose_scratch.bone_poses[bone];
    const uint32_t kind = record->get_kind();
    if (parent < 0) {
        pose = *record->get_bind_matrix();
        return;
    }
    const float depth = float(record->get_depth());
    const float p = sway_phase_per_depth * depth + sway_phase_per_ms * frame_clock;
    const float amplitude = sway_amplitude_per_depth * depth;
    // The sway is added to a copy: the shared mesh's local bind pose is
    // never changed, so it needs no restoring.
    D3DXMATRIX local = *record->get_local_bind_matrix();
    const D3DXMATRIX& parent_pose = pose_scratch.bone_poses[uint32_t(parent)];
    if (kind == uint32_t(bone_kind::fl_sway)) {
        local._41 += amplitude * std::sin(p);
        local._42 += amplitude * std::cos(p);
        D3DXMatrixMultiply(&pose, &local, &parent_pose);
    } else if (kind == uint32_t(bone_kind::al_sway)) {
        local._43 += amplitude * std::sin(p);
        local._42 += amplitude * std::cos(p) + al_sway_lift;
        D3DXMatrixMultiply(&pose, &local, &parent_pose);
    } else {
        local._43 += amplitude * std::sin(p);
        D3DXMatrixMultiply(&pose, &local, &gl_bone_matrix);
        const D3DXVECTOR3 zero(0, 0, 0);
        D3DXVECTOR3 origin;
        // A parent pose with w = 0 puts its origin at infinity: its
        // translation row, undivided, stands in for it.
        if (!D3DXVec3TransformCoord(&origin, &zero, &parent_pose))
            origin = D3DXVECTOR3(parent_pose._41, parent_pose._42, parent_pose._43);
        pose._41 += origin.x;
        pose._42 += origin.y;
        pose._43 += origin.z;
    }
}

}  // namespace

namespace {

// Sway chains can be thousands of bones long: the chain is walked up into
// a list and posed downwards, without recursion. Out of line, so that
// evaluate_bone, which every skin bone passes through, stays small enough
// to inline.
const D3DXMATRIX* evaluate_sway_chain(uint32_t bone)
{
    pose_scratch_t& s = pose_scratch;
    std::vector<uint32_t>& chain = s.chain;
    chain.clear();
    uint32_t current = bone;
    for (;;) {
        chain.push_back(current);
        const int32_t parent = pose_parent(s.mesh->get_bone(current), s.bone_count);
        if (parent < 0 || s.done[uint32_t(parent)])
            break;
        // Parent links form a forest; a longer walk would be a cycle.
        if (chain.size() >= s.bone_count)
            break;
        current = uint32_t(parent);
    }
    for (size_t i = chain.size(); i-- > 0;) {
        const uint32_t b = chain[i];
        mesh_bone_t* record = s.mesh->get_bone(b);
        int32_t parent = pose_parent(record, s.bone_count);
        if (parent >= 0 && !s.done[uint32_t(parent)])
            parent = -1;  // only on a cycle: rest in the bind pose
        if (sways(record->get_kind()))
            pose_sway_bone(b, record, parent);
        else
            pose_animated_bone(b, record);
        s.done[b] = 1;
    }
    return &s.bone_poses[bone];
}

inline const D3DXMATRIX* evaluate_bone(uint32_t bone, mesh_bone_t* first)
{
    pose_scratch_t& s = pose_scratch;
    if (s.done[bone])
        return &s.bone_poses[bone];
    if (!sways(first->get_kind())) {
        pose_animated_bone(bone, first);
        s.done[bone] = 1;
        return &s.bone_poses[bone];
    }
    return evaluate_sway_chain(bone);
}

}  // namespace

const D3DXMATRIX* evaluate_bone_matrix(uint32_t bone)
{
    if (pose_scratch.done[bone])
        return &pose_scratch.bone_poses[bone];
    return evaluate_bone(bone, pose_scratch.mesh->get_bone(bone));
}

float animation_progress(float t, float d, bool loop)
{
    if (!loop) {
        // The frame the pose shows: a single play rests on its last frame
        // once over and on its first before it starts, and a snapshot
        // frozen at this progress must show the same frame.
        if (t >= d)
            return 1.0f;
        if (t < 0)
            return 0.0f;
    }
    if (!(d > 0) || !std::isfinite(d) || !std::isfinite(t))
        return loop ? 0.0f : 1.0f;
    float progress = std::fmod(t, d) / d;
    if (progress < 0)
        progress += 1.0f;
    // Rounding of a tiny negative remainder can reach 1 itself.
    if (!(progress < 1.0f))
        progress = 0.0f;
    return progress;
}

namespace {

bool place_attached(model_t& m, D3DXMATRIX& world)
{
    // A model the host holds rides only on a model the host holds; a
    // trail snapshot rides on its parent's snapshot, set just before.
    if (is_live_object(&m, live_kind::model_record) && !is_live_object(m.parent, live_kind::model_record))
        return false;
    model_t& parent = *m.parent;
    if (!parent.posed)
        return false;
    if (m.parent_mesh != parent.mesh) {
        m.parent_mesh = parent.mesh;
        m.socket = model_socket_unresolved;
    }
    if (m.socket == model_socket_unresolved) {
        mesh_t* parent_mesh = acquire_model_mesh(parent.mesh);
        if (!parent_mesh)
            return false;
        const uint32_t found = parent_mesh->find_socket(m.socket_name);
        m.socket = found == no_mesh_socket ? model_no_socket : int32_t(found);
    }
    if (m.socket == model_no_socket)
        return false;
    // A socket appended after the parent was posed has no matrix yet.
    if (uint32_t(m.socket) >= parent.socket_matrices.size())
        return false;
    D3DXMatrixMultiply(&world, &m.attach_matrix, &parent.socket_matrices[uint32_t(m.socket)]);
    return true;
}

void place_free(model_t& m, D3DXMATRIX& world)
{
    if (m.scale_dirty) {
        D3DXMATRIX turn;
        D3DXMatrixScaling(&m.scale_rotation, m.scale[0], m.scale[1], m.scale[2]);
        D3DXMatrixMultiply(&m.scale_rotation, &m.scale_rotation, D3DXMatrixRotationX(&turn, quarter_turn));
        m.scale_dirty = 0;
    }
    D3DXMATRIX spin;
    D3DXMatrixMultiply(&world, &m.scale_rotation, D3DXMatrixRotationZ(&spin, m.rotation));
    world._41 = m.position[0];
    world._42 = m.position[1];
    world._43 = m.position[2] + free_model_height;
}

void start_bones(model_t& m, mesh_t* mesh, uint32_t bone_count)
{
    pose_scratch_t& s = pose_scratch;
    s.model = &m;
    s.mesh = mesh;
    s.animation = nullptr;
    s.bone_count = bone_count;
    s.bone_poses.resize(bone_count);
    s.done.assign(bone_count, 0);
    if (s.chain.capacity() < bone_count)
        s.chain.reserve(bone_count);
    if (!(m.start_time > 0))
        return;
    animation_set_t* set = acquire_model_animation_set(m.animation_set);
    if (!set || m.animation == model_no_animation)
        return;
    animation_t* animation = set->get_animation(uint32_t(m.animation));
    if (!animation)
        return;
    if (m.track_cache.empty()) {
        // Counted in 64 bits: animations x bones can pass 32.
        uint64_t entries = uint64_t(set->get_animation_count()) * bone_count;
        if (entries > track_cache_limit)
            entries = track_cache_limit;
        m.track_cache.assign(size_t(entries), model_track_unknown);
    }
    // The cache entries of this animation are found once per pose, not
    // once per bone; bones past the cache's end are looked up uncached.
    const uint64_t first_entry = uint64_t(uint32_t(m.animation)) * bone_count;
    const uint64_t entries = m.track_cache.size();
    s.cached_tracks = first_entry < entries ? m.track_cache.data() + first_entry : nullptr;
    s.cached_track_count =
        first_entry < entries ? uint32_t(std::min<uint64_t>(entries - first_entry, bone_count)) : 0;
    const bool loop = m.loop != 0;
    const float d = animation->get_duration(loop);
    const float t = (frame_clock - m.start_time) * m.speed + d * m.phase;
    animation->set_time(loop, t);
    m.progress = animation_progress(t, d, loop);
    s.animation = animation;
}

void pose_sockets(model_t& m, mesh_t* mesh, const D3DXMATRIX& world)
{
    const uint32_t count = mesh->get_socket_count();
    m.socket_matrices.resize(count);
    const uint32_t bone_count = pose_scratch.bone_count;
    for (uint32_t i = 0; i < count; ++i) {
        mesh_socket_t* socket = mesh->get_socket(i);
        const int32_t bone = socket->get_bone();
        D3DXMATRIX& out = m.socket_matrices[i];
        if (bone < 0 || uint32_t(bone) >= bone_count) {
            D3DXMatrixMultiply(&out, socket->get_matrix(), &world);
            continue;
        }
        // The socket follows the bone's rotation and position, not its
        // scale: each row of the bone's pose is brought to unit length.
        D3DXMATRIX unscaled = *evaluate_bone_matrix(uint32_t(bone));
        for (int row = 0; row < 3; ++row) {
            const float factor = inverse_row_length(unscaled, row);
            for (int column = 0; column < 4; ++column)
                unscaled.m[row][column] *= factor;
        }
        D3DXMATRIX placed;
        D3DXMatrixMultiply(&placed, socket->get_matrix(), &unscaled);
        D3DXMatrixMultiply(&out, &placed, &world);
    }
}

void pose_skin(mesh_t* mesh, mesh_draw_record& r)
{
    const uint32_t count = mesh->get_skin_bone_count();
    r.skin_matrices.resize(count);
    const bool for_shader = mesh->get_palette_size() > 0 && mesh->get_fvf() == 0;
    const uint32_t bone_count = pose_scratch.bone_count;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t bone = mesh->get_skin_bone(j);
        D3DXMATRIX& out = r.skin_matrices[j];
        if (bone >= bone_count) {
            D3DXMatrixIdentity(&out);
            continue;
        }
        mesh_bone_t* record = mesh->get_bone(bone);
        const D3DXMATRIX* offset = record->get_offset_matrix();
        const D3DXMATRIX* pose = evaluate_bone(bone, record);
        if (for_shader)
            D3DXMatrixMultiplyTranspose(&out, offset, pose);
        else
            D3DXMatrixMultiply(&out, offset, pose);
    }
}

}  // namespace

bool pose_model(model_t* model, mesh_draw_record* out)
{
    model_t& m = *model;
    mesh_draw_record& r = *out;
    m.posed = 0;
    mesh_t* mesh = acquire_model_mesh(m.mesh);
    if (!mesh)
        return false;
    r.mesh = mesh;
    if (m.parent) {
        if (!place_attached(m, r.world))
            return false;
    } else {
        place_free(m, r.world);
    }
    const uint32_t bone_count = mesh->get_bone_count();
    pose_scratch.bone_count = 0;
    if (bone_count > 0)
        start_bones(m, mesh, bone_count);
    pose_sockets(m, mesh, r.world);
    // From here on children may ride on this model, even if it is not drawn.
    m.posed = 1;
    r.material = acquire_model_material(m.material);
    if (!r.material)
        return false;
    if (bone_count > 0)
        pose_skin(mesh, r);
    else
        r.skin_matrices.clear();
    r.tint = m.tint;
    return true;
}
