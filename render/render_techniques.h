// The ten techniques by id. Ids are read from these values, never assumed:
// a technique whose preparation fails has id 0 and the later ones shift.
#pragma once

#include <cstdint>

extern uint32_t screen_picture_technique;
extern uint32_t world_picture_technique;
extern uint32_t text_technique;
extern uint32_t object_technique;
extern uint32_t screen_box_technique;
extern uint32_t world_box_technique;
extern uint32_t screen_line_technique;
extern uint32_t world_line_technique;
extern uint32_t oriented_picture_technique;
extern uint32_t wipe_technique;

// The null technique, id 0, made current.
void register_null_technique();

// The ten techniques in their fixed order.
void register_render_techniques();

// Releases every technique (emptying the registry) and forgets the state sets
// they registered on the device.
void release_render_techniques_and_state_sets();
