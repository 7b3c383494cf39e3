// The pipeline states pictures and wipes draw under. Screen and world
// pictures differ only in their filters; wipes take colour and alpha from
// the texture factor.
#pragma once

#include "device/render_state_sets.h"

// clamp: the texture addressing for textures that may not be a power of two
// in size, else wrap.
render_state_set screen_picture_states(bool clamp);
render_state_set world_picture_states(bool clamp);
render_state_set wipe_states(bool clamp);
