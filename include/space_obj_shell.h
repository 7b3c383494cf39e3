// A placed object of the scene (a model or a board) as the host configures
// it. The host calls these operations by slot, possibly from code built by
// another compiler, so their order, their argument counts and the slots that
// do nothing never change; floats go by value. There is no virtual
// destructor: objects go back through release.
#pragma once

#include <cstdint>

class space_obj_shell_t {
public:
    virtual void reserved_0(uint32_t) = 0;                                                         // 0
    // offset: nine floats {scale x, y, z; rotation x, y, z in half turns;
    // translation x, y, z}, or null.
    virtual void attach(space_obj_shell_t* parent, const char* socket_name, const float* offset) = 0;  // 1
    virtual float get_animation_progress(const char* name) = 0;                                    // 2
    virtual bool set_material(const char* name) = 0;                                               // 3
    virtual bool set_resource(const char* name) = 0;                                               // 4
    virtual bool set_animation_set(const char* name) = 0;                                          // 5
    virtual void reserved_6() = 0;                                                                 // 6
    virtual void play_animation(const char* name, float phase, bool loop) = 0;                     // 7
    virtual void release() = 0;                                                                    // 8
    virtual void reserved_9(uint32_t) = 0;                                                         // 9
    virtual void reserved_10(uint32_t) = 0;                                                        // 10
    virtual void set_rotation(float angle, float, float) = 0;                                      // 11
    virtual void set_scale(float x, float y, float z) = 0;                                         // 12
    virtual void set_position(float x, float y, float z) = 0;                                      // 13
    virtual void detach() = 0;                                                                     // 14
    virtual void set_animation_speed(float speed) = 0;                                             // 15
    virtual void set_option(uint32_t option, uint32_t a, uint32_t b) = 0;                          // 16
    virtual void get_option(uint32_t option, void* out, uint32_t) = 0;                             // 17
    virtual void reserved_18() = 0;                                                                // 18

protected:
    ~space_obj_shell_t() = default;
};

enum space_obj_option : uint32_t {
    space_obj_option_query = 10,           // get_option: three zero words
    space_obj_option_trail = 100,          // a: on / off
    space_obj_option_trail_timing = 101,   // a: interval in ms, b: length
};
