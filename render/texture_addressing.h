// The texture addressing of every technique's state set: clamp where the
// device takes textures of any size and the settings allow such textures,
// else wrap.
#pragma once

bool textures_clamp();
