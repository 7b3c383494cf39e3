// The text technique's three state sets: the glyph bodies, and the borders
// drawn either from the same vertices (border colour in the specular) or
// from a second pass of their own. Only texels whose alpha equals the
// reference pass, opaque, so body and border never mix.
#pragma once

#include "device/render_state_sets.h"

render_state_set text_fill_states(bool clamp);
render_state_set text_border_states_one_pass(bool clamp);
render_state_set text_border_states_two_pass(bool clamp);
