// Placed effects: the plain record the render queues evaluate and trails
// copy whole, the host's interface over it, the pool instances are reused
// from, and the evaluation of one record at the frame clock.
#pragma once

#include <cstdint>

#include "base/afterimage_trail.h"
#include "include/effect_instance_shell.h"
#include "platform/d3dx_math.h"

typedef uint32_t media_handle;

struct model_t;
class effect_t;

constexpr uint32_t effect_socket_name_size = 32;
constexpr int32_t effect_no_socket = -1;
constexpr int32_t effect_socket_unresolved = -2;

struct effect_instance_t {
    media_handle effect = 0;
    float position[3] = {0, 0, 0};   // world position of a free effect
    float direction[3] = {0, 0, 1};  // where the effect's own +Y points
    float scale[3] = {1, 1, 1};
    // The model whose socket the effect rides on; null: free.
    model_t* parent = nullptr;
    char socket_name[effect_socket_name_size] = {};
    // The parent's mesh when the socket was last resolved.
    media_handle parent_mesh = 0;
    // Start point as a fraction of the length (trail snapshots).
    float phase = 0;
    float speed = 1.0f;
    uint8_t loop = 0;
    // frame_clock at start; 0 or less: not started.
    float start_time = 0;
    // Only the top byte is used, as a fade on every part.
    uint32_t tint = 0xFFFFFFFFu;
    // Direction rotation x scaling, rebuilt while matrix_dirty.
    D3DXMATRIX direction_matrix = {};
    uint8_t matrix_dirty = 1;
    int32_t socket = effect_no_socket;
    float progress = 0;
    // The effect relative to the parent's socket.
    D3DXMATRIX attach_matrix = {};
};

class _effect_instance_shell_t final : public effect_instance_shell_t,
                                       public effect_instance_t,
                                       public afterimage_trail<effect_instance_t> {
public:
    _effect_instance_shell_t();

    uint32_t probe(uint32_t) override { return 1; }
    void set_direction(float x, float y, float z) override;
    void set_scale(float x, float y, float z) override;
    void set_speed(float value) override { speed = value; }
    void reserved_4(uint32_t) override {}
    float get_progress() override { return progress; }
    void start(bool loop_flag) override;
    bool attach(space_obj_shell_t* model, const char* name, const float* offset) override;
    void detach() override;
    void release() override;
    void set_option(uint32_t option, uint32_t a, uint32_t b) override;

    // Record fields to their starting values (direction_matrix and
    // attach_matrix keep theirs), trail emptied, trail timing from settings.
    void reset();
    // The parent model was released under this effect: it draws nothing
    // until the host attaches it again or detaches it.
    void lose_parent();

    // Only the pool of effect instances deletes.
    ~_effect_instance_shell_t() = default;
};

// The most recently pooled instance, else a new reset one (null when
// nothing can be allocated); live from here until its release, which pools
// it while the pool holds fewer than its limit (64), else deletes it.
_effect_instance_shell_t* acquire_effect_instance();
// The instance behind a pointer from the host, or null unless it is one
// handed out and not released.
_effect_instance_shell_t* live_effect_instance(const effect_instance_shell_t* object);
// Every pooled instance deleted, the list freed.
void destroy_effect_instance_pool();
// Instances waiting in the pool, newest last.
uint32_t pooled_effect_instance_count();

// The effect time, world matrix and effect of a record at frame_clock;
// false: nothing to draw this frame (effect not ready or without parts, a
// single pass over, a parent not posed, released, or without the socket).
// Also updates progress, the direction matrix cache and the socket.
bool evaluate_effect_instance(effect_instance_t* instance, float* t_out, D3DXMATRIX* world_out,
                              effect_t** effect_out);
