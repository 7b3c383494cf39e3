/*
 * Carries out the host's calls on a placed model by writing fields of its model record, which
 * posing later turns into a draw record. Names of meshes, materials and animation sets become
 * handles here, while a socket name is stored and marked unresolved. Each live model is known
 * under two addresses, its host interface and its record, so that host pointers and parent
 * pointers can each be checked before a cast. Releasing a model first cuts loose whatever rides on
 * it, then resets it for reuse.
 */
#include "model/model_shell.h"

#include <cstring>

#include "base/frame_clock.h"
#include "base/live_objects.h"
#include "model/animation_set.h"
#include "model/model_media_access.h"

namespace {

constexpr float half_turn = 3.1415927f;

}  // namespace

model_shell_t::model_shell_t()
{
    // reset() carries these two matrices over, so they need values before its first call.
    D3DXMatrixIdentity(&scale_rotation);
    D3DXMatrixIdentity(&attach_matrix);
    reset();
}

void model_shell_t::reset()
{
    // Assigning through the base reference replaces the record part alone; the trail is a separate
    // base that reset_trail() handles.
    model_t& record = *this;
    const D3DXMATRIX kept_scale_rotation = scale_rotation;
    const D3DXMATRIX kept_attach_matrix = attach_matrix;
    // The vectors keep their storage for the next user of this object.
    std::vector<int32_t> tracks = std::move(track_cache);
    // Moved out first because the assignment below would otherwise replace the vectors and lose
    // their storage; clear() then drops the elements and keeps the capacity.
    std::vector<D3DXMATRIX> sockets = std::move(socket_matrices);
    record = model_t();
    tracks.clear();
    sockets.clear();
    track_cache = std::move(tracks);
    socket_matrices = std::move(sockets);
    scale_rotation = kept_scale_rotation;
    attach_matrix = kept_attach_matrix;
    reset_trail();
}

void model_shell_t::set_position(float x, float y, float z)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

// The host's angle 0 faces the other way from the mesh's own front.
void model_shell_t::set_rotation(float angle, float, float)
{
    rotation = angle + half_turn;
}

void model_shell_t::set_scale(float x, float y, float z)
{
    // Written as inequalities so that a NaN always counts as a change.
    if (x != scale[0] || y != scale[1] || z != scale[2]) {
        scale[0] = x;
        scale[1] = y;
        scale[2] = z;
        scale_dirty = 1;
    }
}

bool model_shell_t::set_mesh(const char* name)
{
    const media_handle handle = model_media.find(model_media_kind::mesh, name);
    if (handle != mesh) {
        mesh = handle;
        // Cached tracks and socket matrices belong to the old mesh's bones and sockets, so they go
        // when the handle changes. Setting the same mesh again keeps them.
        track_cache.clear();
        socket_matrices.clear();
        posed = 0;
    }
    return true;
}

bool model_shell_t::set_material(const char* name)
{
    material = model_media.find(model_media_kind::material, name);
    return true;
}

bool model_shell_t::set_animation_set(const char* name)
{
    const media_handle handle = model_media.find(model_media_kind::animation_set, name);
    // Checked before any field changes, so a failure leaves the current set and its animation
    // playing.
    if (!acquire_model_animation_set(handle))
        return false;
    if (handle == animation_set)
        return true;
    animation_set = handle;
    // An animation index has meaning only within its own set, so a new set starts with nothing
    // playing. The speed is kept.
    animation = model_no_animation;
    phase = 0;
    loop = 1;
    start_time = 0;
    progress = 0;
    track_cache.clear();
    return true;
}

void model_shell_t::play_animation(const char* name, float start_phase, bool repeat)
{
    animation_set_t* set = acquire_model_animation_set(animation_set);
    if (!set)
        return;
    // An unknown name stops the animation and changes nothing else.
    animation = set->find_animation(name ? name : "");
    if (animation == model_no_animation)
        return;
    phase = start_phase;
    loop = repeat ? 1 : 0;
    start_time = frame_clock;
    // A progress query made before the next pose then reports the starting phase.
    progress = start_phase;
}

float model_shell_t::get_animation_progress(const char* name)
{
    if (!name)
        return progress;
    // Needed before the comparison below: an unknown name also looks up as model_no_animation and
    // would otherwise match a model that plays nothing.
    if (animation == model_no_animation)
        return -1.0f;
    animation_set_t* set = acquire_model_animation_set(animation_set);
    if (!set || set->find_animation(name) != animation)
        return -1.0f;
    return progress;
}

void model_shell_t::set_animation_speed(float value)
{
    // Zero is kept, while a negative speed becomes normal speed: -2 gives 1.
    speed = value < 0 ? 1.0f : value;
}

void model_shell_t::attach(space_obj_shell_t* parent_object, const char* name, const float* offset)
{
    D3DXMatrixIdentity(&attach_matrix);
    if (offset) {
        D3DXMATRIX step;
        // The nine floats are scale, rotation in half turns and translation. With row vectors the
        // leftmost factor acts first, so the translation is neither scaled nor rotated. A rotation
        // entry of 0.5 is a quarter turn.
        D3DXMatrixScaling(&attach_matrix, offset[0], offset[1], offset[2]);
        D3DXMatrixMultiply(&attach_matrix, &attach_matrix, D3DXMatrixRotationX(&step, offset[3] * half_turn));
        D3DXMatrixMultiply(&attach_matrix, &attach_matrix, D3DXMatrixRotationY(&step, offset[4] * half_turn));
        D3DXMatrixMultiply(&attach_matrix, &attach_matrix, D3DXMatrixRotationZ(&step, offset[5] * half_turn));
        D3DXMatrixMultiply(&attach_matrix, &attach_matrix,
                           D3DXMatrixTranslation(&step, offset[6], offset[7], offset[8]));
    }
    // Boards share the interface but have no sockets; a pointer that is not
    // a live model is not read.
    model_shell_t* parent_model = live_model(parent_object);
    // A parent that is not a live model ends any earlier attachment too.
    if (!parent_model) {
        detach();
        return;
    }
    // The trail's snapshots ride on the old parent's snapshots.
    if (parent != parent_model)
        trail.clear();
    parent = parent_model;
    // Zeroing the array and copying at most one byte less than its size keeps the name terminated;
    // a longer name is cut, and a null one leaves it empty.
    std::memset(socket_name, 0, sizeof(socket_name));
    if (name)
        std::strncpy(socket_name, name, sizeof(socket_name) - 1);
    parent_mesh = parent_model->mesh;
    socket = model_socket_unresolved;
}

void model_shell_t::detach()
{
    // Snapshots of an attached model ride on the parent's snapshots, which
    // that trail frees as it moves on.
    if (parent)
        trail.clear();
    parent = nullptr;
    std::memset(socket_name, 0, sizeof(socket_name));
    parent_mesh = 0;
    socket = model_no_socket;
}

void model_shell_t::set_option(uint32_t option, uint32_t a, uint32_t b)
{
    if (option == space_obj_option_trail)
        switch_trail(a);
    else if (option == space_obj_option_trail_timing)
        time_trail(a, b);
}

void model_shell_t::get_option(uint32_t option, void* out, uint32_t)
{
    if (option == space_obj_option_query && out) {
        const uint32_t zero[3] = {0, 0, 0};
        // The caller's buffer must hold twelve bytes; other options leave it untouched.
        std::memcpy(out, zero, sizeof(zero));
    }
}

void model_shell_t::lose_parent()
{
    trail.clear();
    parent = &released_parent;
    parent_mesh = 0;
    socket = model_no_socket;
}

model_t released_parent;
void (*release_effects_riding)(const model_t* model) = nullptr;

namespace {

void release_model_riding(const void* address, void* released)
{
    // The registered address is that of the model_t base, so the pointer must return to that type
    // before the downcast can adjust it to the whole object.
    auto* rider = static_cast<model_shell_t*>(static_cast<model_t*>(const_cast<void*>(address)));
    if (rider->parent == released)
        rider->lose_parent();
}

}  // namespace

void model_shell_t::release()
{
    model_pool.release(this, [](model_shell_t& model) {
        // Riders must not pose on a pooled model (a new owner's) or a
        // deleted one.
        model_t* record = &model;
        for_each_live_object(live_kind::model_record, release_model_riding, record);
        if (release_effects_riding)
            release_effects_riding(record);
        // Undoes the registration made in acquire_model(), before the record is reset for its next
        // owner.
        unregister_live_object(record);
        model.reset();
    });
}

model_shell_t* live_model(const space_obj_shell_t* object)
{
    // The kind check is what makes the downcast valid, since other objects share the interface.
    if (!is_live_object(object, live_kind::model))
        return nullptr;
    return static_cast<model_shell_t*>(const_cast<space_obj_shell_t*>(object));
}

model_shell_t* live_model_of_record(const model_t* record)
{
    if (!is_live_object(record, live_kind::model_record))
        return nullptr;
    return static_cast<model_shell_t*>(const_cast<model_t*>(record));
}

object_pool<model_shell_t, space_obj_shell_t> model_pool(live_kind::model);

model_shell_t* acquire_model()
{
    // The host holds the interface; parents are reached by the record.
    model_shell_t* model = model_pool.acquire();
    try {
        register_live_object(static_cast<model_t*>(model), live_kind::model_record);
    } catch (...) {
        // The record was not registered and nothing rides on it yet, so the model goes back
        // without the usual clean-up.
        model_pool.release(model, [](model_shell_t&) {});
        throw;
    }
    return model;
}

void destroy_model_pool()
{
    model_pool.destroy();
}
