/*
 * Pools placed effects and turns one record into the time, world matrix and effect content needed
 * to draw it. Changing the direction or scale, or attaching to a model, only marks the cached
 * direction matrix or the socket as stale; evaluate_effect_instance brings them up to date when it
 * next needs them. An effect is free, riding on a live model, or left behind by a released one,
 * and its parent pointer tells which. The hook installed here puts the riders of a released model
 * into that last state.
 */
#include "effect/effect_instance.h"

#include <cstring>
#include <new>

#include "base/frame_clock.h"
#include "base/live_objects.h"
#include "base/object_pool.h"
#include "effect/effect.h"
#include "effect/effect_instance_time.h"
#include "media/media_table.h"
#include "model/mesh.h"
#include "model/model_media_access.h"
#include "model/model_shell.h"

namespace {

object_pool<_effect_instance_shell_t, effect_instance_shell_t> effect_instance_pool(live_kind::effect_instance);

void release_effect_riding(const void* address, void* released)
{
    // The address is that of the effect_instance_shell_t base, so the cast passes through that
    // type first. With several bases, going straight from void to the derived class would skip the
    // pointer adjustment.
    auto* instance = static_cast<_effect_instance_shell_t*>(
        static_cast<effect_instance_shell_t*>(const_cast<void*>(address)));
    if (instance->parent == released)
        instance->lose_parent();
}

// A model being released lets go of every live effect riding on it.
void release_effects_riding_model(const model_t* model)
{
    for_each_live_object(live_kind::effect_instance, release_effect_riding, const_cast<model_t*>(model));
}

// Constructing the one static instance sets the hook during static initialisation, so no start-up
// call is needed.
struct release_hook_installer {
    release_hook_installer() { release_effects_riding = release_effects_riding_model; }
} release_hook_installer_instance;

}  // namespace

_effect_instance_shell_t::_effect_instance_shell_t()
{
    // reset carries both matrices over, so they need a value before its first call; otherwise they
    // would stay all zero.
    D3DXMatrixIdentity(&direction_matrix);
    D3DXMatrixIdentity(&attach_matrix);
    reset();
}

void _effect_instance_shell_t::reset()
{
    // Assigning through the base reference replaces the record fields alone and leaves the trail
    // to reset_trail.
    effect_instance_t& record = *this;
    const D3DXMATRIX kept_direction = direction_matrix;
    const D3DXMATRIX kept_attach = attach_matrix;
    record = effect_instance_t();
    direction_matrix = kept_direction;
    attach_matrix = kept_attach;
    reset_trail();
}

void _effect_instance_shell_t::set_direction(float x, float y, float z)
{
    // Inequalities, so that a NaN always counts as a change.
    if (x != direction[0] || y != direction[1] || z != direction[2]) {
        direction[0] = x;
        direction[1] = y;
        direction[2] = z;
        matrix_dirty = 1;
    }
}

void _effect_instance_shell_t::set_scale(float x, float y, float z)
{
    if (x != scale[0] || y != scale[1] || z != scale[2]) {
        scale[0] = x;
        scale[1] = y;
        scale[2] = z;
        matrix_dirty = 1;
    }
}

void _effect_instance_shell_t::start(bool loop_flag)
{
    loop = loop_flag ? 1 : 0;
    start_time = frame_clock;
    progress = 0;
}

bool _effect_instance_shell_t::attach(space_obj_shell_t* model, const char* name, const float* offset)
{
    build_effect_attach_matrix(offset, &attach_matrix);
    // Boards share the interface but have no sockets, and a pointer that is
    // not a live model is not read: the effect stays (or becomes) free.
    model_shell_t* parent_model = live_model(model);
    if (!parent_model) {
        detach();
        return true;
    }
    parent = parent_model;
    // Zeroing first and copying at most 31 characters keeps the name terminated; a longer one is
    // cut.
    std::memset(socket_name, 0, sizeof socket_name);
    if (name)
        std::strncpy(socket_name, name, sizeof socket_name - 1);
    parent_mesh = parent_model->mesh;
    // The lookup waits for evaluation, because the parent's mesh may not be ready yet.
    socket = effect_socket_unresolved;
    return true;
}

void _effect_instance_shell_t::detach()
{
    parent = nullptr;
    std::memset(socket_name, 0, sizeof socket_name);
    parent_mesh = 0;
    socket = effect_no_socket;
}

void _effect_instance_shell_t::lose_parent()
{
    // A non-null marker keeps the effect from passing for a free one, which would make it jump to
    // its own world position.
    parent = &released_parent;
    parent_mesh = 0;
    socket = effect_no_socket;
}

void _effect_instance_shell_t::release()
{
    // The pool may delete the instance, so nothing may use it after this call.
    effect_instance_pool.release(this, [](_effect_instance_shell_t& instance) { instance.reset(); });
}

void _effect_instance_shell_t::set_option(uint32_t option, uint32_t a, uint32_t b)
{
    if (option == effect_option_trail)
        switch_trail(a);
    else if (option == effect_option_trail_timing)
        time_trail(a, b);
}

_effect_instance_shell_t* acquire_effect_instance()
{
    try {
        return effect_instance_pool.acquire();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

_effect_instance_shell_t* live_effect_instance(const effect_instance_shell_t* object)
{
    if (!is_live_object(object, live_kind::effect_instance))
        return nullptr;
    return static_cast<_effect_instance_shell_t*>(const_cast<effect_instance_shell_t*>(object));
}

void destroy_effect_instance_pool()
{
    effect_instance_pool.destroy();
}

uint32_t pooled_effect_instance_count()
{
    return static_cast<uint32_t>(effect_instance_pool.free.size());
}

bool evaluate_effect_instance(effect_instance_t* instance, float* t_out, D3DXMATRIX* world_out,
                              effect_t** effect_out)
{
    void* content = nullptr;
    if (!acquire_media(instance->effect, false, &content) || !content)
        return false;
    effect_t* effect = static_cast<effect_t*>(content);

    // With start 1000, clock 1500, speed 2 and phase 0, 1000 ms have elapsed: at length 800 a loop
    // is at t = 200, while a single pass is over.
    const effect_time time = effect_instance_time(frame_clock, instance->start_time, instance->speed,
                                                  instance->phase, effect->get_length(), instance->loop != 0);
    // Stored before the shown test, so that get_progress also reports a pass that has ended.
    instance->progress = time.progress;
    if (!time.shown)
        return false;

    if (instance->matrix_dirty) {
        build_effect_direction_matrix(instance->direction, instance->scale, &instance->direction_matrix);
        instance->matrix_dirty = 0;
    }
    // Work on a copy: spin and position must not pile up in the cached matrix from frame to frame.
    D3DXMATRIX world = instance->direction_matrix;
    apply_effect_spin(effect->get_parameter(), time.t, &world);

    model_t* parent = instance->parent;
    if (!parent) {
        world._41 += instance->position[0];
        world._42 += instance->position[1];
        world._43 += instance->position[2];
    } else {
        // Released under the effect, or never a model the host held.
        if (!is_live_object(parent, live_kind::model_record) || !parent->posed)
            return false;
        // A socket index belongs to one mesh, so a parent that changed its mesh needs a new lookup
        // by name.
        if (parent->mesh != instance->parent_mesh) {
            instance->parent_mesh = parent->mesh;
            instance->socket = effect_socket_unresolved;
        }
        // While the mesh is not ready the socket stays unresolved, and the lookup is tried again
        // at the next evaluation.
        if (instance->socket == effect_socket_unresolved) {
            mesh_t* mesh = acquire_model_mesh(instance->parent_mesh);
            if (!mesh)
                return false;
            instance->socket = static_cast<int32_t>(mesh->find_socket(instance->socket_name));
        }
        // A socket find_socket has just appended for a bone name gets its
        // matrix at the parent's next pose.
        if (instance->socket < 0 || uint32_t(instance->socket) >= parent->socket_matrices.size())
            return false;
        // With row vectors the leftmost matrix acts first: attachment offset, quarter turn, the
        // effect's own spin, scale and direction, then the socket. The turn takes (0, 1, 0) to (1,
        // 0, 0). The record's position plays no part here.
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, -1.5707964f);
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &instance->attach_matrix, &turn);
        D3DXMatrixMultiply(&m, &m, &world);
        D3DXMatrixMultiply(&world, &m, &parent->socket_matrices[size_t(instance->socket)]);
    }
    *t_out = time.t;
    *world_out = world;
    *effect_out = effect;
    return true;
}
