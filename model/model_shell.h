// A placed model as the host holds it: the host's interface first, then the
// model record, then its afterimage trail. Recycled through model_pool.
#pragma once

#include <cstdint>
#include <deque>

#include "base/afterimage_trail.h"
#include "base/object_pool.h"
#include "include/space_obj_shell.h"
#include "model/model.h"

typedef std::deque<model_t> object_trail;

class model_shell_t final : public space_obj_shell_t, public model_t, public afterimage_trail<model_t> {
public:
    model_shell_t();

    void reserved_0(uint32_t) override {}
    void attach(space_obj_shell_t* parent, const char* socket_name, const float* offset) override;
    float get_animation_progress(const char* name) override;
    bool set_material(const char* name) override;
    bool set_resource(const char* name) override { return set_mesh(name); }
    bool set_animation_set(const char* name) override;
    void reserved_6() override {}
    void play_animation(const char* name, float phase, bool loop) override;
    void release() override;
    void reserved_9(uint32_t) override {}
    void reserved_10(uint32_t) override {}
    void set_rotation(float angle, float, float) override;
    void set_scale(float x, float y, float z) override;
    void set_position(float x, float y, float z) override;
    void detach() override;
    void set_animation_speed(float speed) override;
    void set_option(uint32_t option, uint32_t a, uint32_t b) override;
    void get_option(uint32_t option, void* out, uint32_t) override;
    void reserved_18() override {}

    bool set_mesh(const char* name);
    // The parent was released under this model: it draws nothing until the
    // host attaches it again or detaches it.
    void lose_parent();
    // Record fields to their starting values (scale_rotation and
    // attach_matrix keep theirs), trail emptied, trail timing from settings.
    void reset();

    // Only model_pool deletes models.
    ~model_shell_t() = default;
};

extern object_pool<model_shell_t, space_obj_shell_t> model_pool;

// The parent of models and effects whose parent was released: never posed,
// never handed out, so whatever rides on it draws nothing.
extern model_t released_parent;

// The model behind a pointer from the host, or null unless it is a model
// handed out and not released.
model_shell_t* live_model(const space_obj_shell_t* object);
// The same for a model record (a parent pointer); trail snapshots and other
// plain records give null.
model_shell_t* live_model_of_record(const model_t* record);

// Placed effects let go of a model being released (set by the effects).
extern void (*release_effects_riding)(const model_t* model);

// The most recently pooled model (already reset), else a new one; live from
// here until its release, which pools it while the pool holds fewer than
// its limit, else deletes it.
model_shell_t* acquire_model();
// Every pooled model deleted, the list freed.
void destroy_model_pool();
