// A placed effect as the host configures it. The host calls these
// operations by slot, possibly from code built by another compiler, so their
// order, their argument counts and the slot that does nothing never change;
// floats go by value. There is no virtual destructor: instances go back
// through release.
#pragma once

#include <cstdint>

class space_obj_shell_t;

class effect_instance_shell_t {
public:
    virtual uint32_t probe(uint32_t) = 0;                                   // 0  always 1
    virtual void set_direction(float x, float y, float z) = 0;             // 1
    virtual void set_scale(float x, float y, float z) = 0;                 // 2
    virtual void set_speed(float speed) = 0;                               // 3
    virtual void reserved_4(uint32_t) = 0;                                 // 4
    virtual float get_progress() = 0;                                      // 5
    virtual void start(bool loop) = 0;                                     // 6
    // offset: nine floats {scale x, y, z; rotation x, y, z in half turns;
    // translation x, y, z}, or null. Always true.
    virtual bool attach(space_obj_shell_t* model, const char* socket_name, const float* offset) = 0;  // 7
    virtual void detach() = 0;                                             // 8
    virtual void release() = 0;                                            // 9
    virtual void set_option(uint32_t option, uint32_t a, uint32_t b) = 0;  // 10

protected:
    ~effect_instance_shell_t() = default;
};

enum effect_instance_option : uint32_t {
    effect_option_trail = 100,         // a: on / off
    effect_option_trail_timing = 101,  // a: interval in ms, b: length
};
