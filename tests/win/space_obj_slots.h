// The 19 slots of a placed object (a model or a board) as the host calls
// them, kept apart from the module's header so that the two can disagree.
#pragma once

#include "tests/win/slot_call.h"

inline const slot_signature space_obj_slots[19] = {
    {"i", 'v'},    // 0
    {"ppp", 'v'},  // 1 attach (parent, socket name, offset)
    {"p", 'f'},    // 2 get_animation_progress (name)
    {"p", 'b'},    // 3 set_material (name)
    {"p", 'b'},    // 4 set_resource (name)
    {"p", 'b'},    // 5 set_animation_set (name)
    {"", 'v'},     // 6
    {"pfb", 'v'},  // 7 play_animation (name, phase, loop)
    {"", 'v'},     // 8 release
    {"i", 'v'},    // 9
    {"i", 'v'},    // 10
    {"fff", 'v'},  // 11 set_rotation (angle, two unused)
    {"fff", 'v'},  // 12 set_scale (x, y, z)
    {"fff", 'v'},  // 13 set_position (x, y, z)
    {"", 'v'},     // 14 detach
    {"f", 'v'},    // 15 set_animation_speed (speed)
    {"iii", 'v'},  // 16 set_option (option, a, b)
    {"ipi", 'v'},  // 17 get_option (option, out, unused)
    {"", 'v'},     // 18
};
