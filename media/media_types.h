// The registered kinds of media, by id. A kind whose initialisation refuses
// the device keeps id 0, the placeholder type, so that its requests yield
// placeholder media and nothing is drawn.
#pragma once

#include <cstdint>

extern uint32_t sprite_media_type;
extern uint32_t picture_sprite_media_type;
extern uint32_t render_target_sprite_media_type;
extern uint32_t lockable_sprite_media_type;
extern uint32_t font_media_type;
extern uint32_t mesh_media_type;
extern uint32_t texture_media_type;
extern uint32_t material_media_type;
extern uint32_t animation_set_media_type;
extern uint32_t effect_media_type;
extern uint32_t board_media_type;

// Registers the placeholder type and creates handle 0.
void register_placeholder_media();

// Every id back to 0, at shut-down. The kinds are registered by the shell
// (register_media_types), which knows every kind's code.
void forget_media_types();
