// The eleven kinds of media in their fixed order. It lives above every
// subsystem that implements a kind, so that none of them includes another.
#pragma once

// Stores each kind's id in its value (media/media_types.h); a kind that
// refuses the device keeps 0.
void register_media_types();
