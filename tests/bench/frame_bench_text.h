// The text part of the frame benchmark: 5,000 cached glyphs a frame in 100
// draw_text commands of a generated bitmap font, draw calls counted by the
// Direct3D double and the module's CPU per glyph with draws elided.
#pragma once

#include <windows.h>

#include "tests/support/temp_folder.h"

namespace frame_bench {

// Prints its own report; false when the module cannot start.
bool run_text_bench(HWND window, temp_folder& folder);

}  // namespace frame_bench
