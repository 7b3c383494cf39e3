/*
 * Evaluates an effect part at a time t and fills the record it is later drawn from: placement,
 * tinted colour, blend mode and the texture of its current sprite frame. Quads, rings and domes go
 * through fill_placed_record, billboards take their matrix from the view, and mesh parts add one
 * matrix for each skin bone. When a builder returns false the record is only partly written and
 * must not be drawn. Bone matrices hold offset and pose but not the part's world, which the draw
 * applies.
 */
#include "render/effect_part_records.h"

#include "effect/effect.h"
#include "effect/part_record_rules.h"
#include "media/media_table.h"
#include "model/animation_set.h"
#include "model/mesh.h"
#include "model/model_media_access.h"
#include "sprite_font/sprite.h"

namespace {

// The part's transform at t placed by the instance.
void place_part(effect_part_t* part, float t, const D3DXMATRIX* world, D3DXMATRIX* out)
{
    D3DXMATRIX local;
    D3DXMatrixIdentity(&local);
    part->get_transform(t, &local);
    place_local_matrix(local, *world, out);
}

uint32_t record_color(effect_part_t* part, uint32_t tint, float t)
{
    return tint_part_color(part->get_color(t), tint);
}

// The pose of skin bone b: its track in animation 0 when it has one, else
// its bind pose.
D3DXMATRIX bone_pose(effect_part_t* part, mesh_bone_t* bone, uint32_t b, animation_t* animation)
{
    int32_t track = bone_track_none;
    // The sign is tested before the cast below, where -2 would turn into 4294967294; a negative
    // track takes the bind pose instead.
    if (animation && part->map_bone(b, &track) && track != bone_track_none && track >= 0) {
        D3DXMATRIX pose;
        animation->get_bone_matrix(uint32_t(track), &pose);
        return pose;
    }
    return *bone->get_bind_matrix();
}

// The fields every placed record shares: the frame texture (false without
// one), the placement, the tinted colour and the blend mode.
template <typename record_type>
bool fill_placed_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                        record_type* out)
{
    // The texture comes first, so a part that is not ready skips the transform and colour work.
    out->texture = get_part_frame_texture(part, t, length);
    if (!out->texture)
        return false;
    place_part(part, t, world, &out->world);
    out->color = record_color(part, tint, t);
    out->blend_mode = part->get_blend_mode();
    return true;
}

}  // namespace

IDirect3DTexture9* get_part_frame_texture(effect_part_t* part, float t, float length)
{
    void* content = nullptr;
    if (!acquire_media(part->get_texture(), false, &content) || !content)
        return nullptr;
    sprite_t* sprite = static_cast<sprite_t*>(content);
    const uint32_t n = sprite->get_frame_count();
    if (n == 0)
        return nullptr;
    // The interval, the first frame and the frame count together pick the frame for t. An empty
    // sprite has already returned, so n is at least 1 in both rules.
    const float interval = part_frame_interval(part->get_frame_rate_scale(), sprite->get_frame_interval(), length, n);
    sprite_frame_t* frame = nullptr;
    if (!sprite->get_frame(part_frame_index(part->get_first_frame(), n, interval, t), false, &frame) || !frame)
        return nullptr;
    return frame->get_texture();
}

bool build_quad_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_quad_record* out)
{
    return fill_placed_record(part, tint, t, length, world, out);
}

bool build_billboard_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                                 const D3DXMATRIX* view, part_quad_record* out)
{
    out->texture = get_part_frame_texture(part, t, length);
    if (!out->texture)
        return false;
    // The view goes into this matrix, so the record holds for one camera only and has to be
    // rebuilt when the view changes.
    build_part_axis_matrix(part, t, world, view, &out->world);
    out->color = record_color(part, tint, t);
    out->blend_mode = part->get_blend_mode();
    return true;
}

bool build_ring_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_strip_record* out)
{
    if (!fill_placed_record(part, tint, t, length, world, out))
        return false;
    // A plain pointer: the part must stay alive until the record is drawn.
    out->part = part;
    // Starts at 1 on each axis, the neutral scale, before get_size writes to it.
    D3DXVECTOR3 size(1, 1, 1);
    part->get_size(t, &size);
    out->size[0] = size.x;
    out->size[1] = size.y;
    out->size[2] = size.z;
    return true;
}

bool build_dome_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_indexed_record* out)
{
    if (!fill_placed_record(part, tint, t, length, world, out))
        return false;
    out->part = part;
    return true;
}

bool build_mesh_part_record(effect_part_t* part, uint32_t tint, float t, float length, const D3DXMATRIX* world,
                            part_mesh_record* out)
{
    mesh_t* mesh = acquire_model_mesh(part->get_mesh());
    if (!mesh)
        return false;
    out->texture = get_part_frame_texture(part, t, length);
    if (!out->texture)
        return false;
    const uint32_t skin_bones = mesh->get_skin_bone_count();
    // Reused storage: the loop below writes each of the skin_bones entries, so no matrix of an
    // earlier frame survives.
    out->bone_matrices.resize(skin_bones);
    animation_t* animation = nullptr;
    if (skin_bones > 0) {
        // The one wait of a submission: a skinned part without its
        // animation would show its bind pose for the frames it loads.
        animation_set_t* set = acquire_model_animation_set(part->get_animation_set());
        if (set && set->get_animation_count() > 0)
            animation = set->get_animation(0);
        // The time must be set before the loop, because get_bone_matrix takes no time of its own
        // and reads the animation where it stands.
        if (animation)
            animation->set_time(false, part_mesh_animation_time(animation->get_duration(false), t, length));
    }
    const uint32_t bone_count = mesh->get_bone_count();
    for (uint32_t j = 0; j < skin_bones; ++j) {
        // Entry j belongs to skin bone j, not mesh bone j: if skin bone 0 is mesh bone 7, entry 0
        // holds the matrix of bone 7.
        const uint32_t b = mesh->get_skin_bone(j);
        mesh_bone_t* bone = b < bone_count ? mesh->get_bone(b) : nullptr;
        D3DXMATRIX& m = out->bone_matrices[j];
        if (!bone) {
            D3DXMatrixIdentity(&m);
            continue;
        }
        const D3DXMATRIX pose = bone_pose(part, bone, b, animation);
        // Offset first, then pose: a vertex goes from mesh space into the bone's space and out
        // again at the bone's current pose.
        D3DXMatrixMultiply(&m, bone->get_offset_matrix(), &pose);
    }
    out->mesh = mesh;
    place_part(part, t, world, &out->world);
    out->color = record_color(part, tint, t);
    out->blend_mode = part->get_blend_mode();
    return true;
}
