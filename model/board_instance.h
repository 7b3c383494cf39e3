// A placed board: a board description and the centre of its square. It
// shares the host's placed-object interface with models but uses only the
// resource, position and release slots; the others do nothing and answer
// as a board must. Recycled through board_instance_pool.
#pragma once

#include <cstdint>

#include "base/object_pool.h"
#include "include/space_obj_shell.h"

typedef uint32_t media_handle;

class board_instance_t final : public space_obj_shell_t {
public:
    void reserved_0(uint32_t) override {}
    void attach(space_obj_shell_t*, const char*, const float*) override {}
    float get_animation_progress(const char*) override { return 0.0f; }
    bool set_material(const char*) override { return false; }
    bool set_resource(const char* name) override { return set_board(name); }
    bool set_animation_set(const char*) override { return false; }
    void reserved_6() override {}
    void play_animation(const char*, float, bool) override {}
    void release() override;
    void reserved_9(uint32_t) override {}
    void reserved_10(uint32_t) override {}
    void set_rotation(float, float, float) override {}
    void set_scale(float, float, float) override {}
    void set_position(float x, float y, float z) override;
    void detach() override {}
    void set_animation_speed(float) override {}
    void set_option(uint32_t, uint32_t, uint32_t) override {}
    void get_option(uint32_t, void*, uint32_t) override {}
    void reserved_18() override {}

    // The description is only named here; a draw loads it.
    bool set_board(const char* name);

    media_handle board = 0;
    float position[3] = {0, 0, 0};

    // Only board_instance_pool deletes.
    ~board_instance_t() = default;
};

// The board media of a name, created on first request. A seam: the module
// goes to the media table, tests to media of their own.
extern media_handle (*find_board_media)(const char* name);

extern object_pool<board_instance_t, space_obj_shell_t> board_instance_pool;

// The most recently pooled instance, else a new one (no board, at the
// origin); live from here until its release, which pools it while the pool
// holds fewer than its limit, else deletes it.
board_instance_t* acquire_board_instance();
// The board behind a pointer from the host, or null unless it is a board
// handed out and not released: a record's object is looked up here before
// it is touched, so a released, foreign or stale pointer is never read.
board_instance_t* live_board_instance(const space_obj_shell_t* object);
// Every pooled instance deleted, the list freed.
void destroy_board_instance_pool();
