// The four skinning vertex shaders, owned by the object technique: built at
// its prepare, freed at its release. The shader drawing paths bind the one
// for a mesh's influence count.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

class gpu_t;

// Builds the shaders when the device can run vs.1.1 (software or mixed
// vertex processing, or an adapter with vertex shader 1.1 or later): sets
// c0 as a constant the device layer replays after resets, makes c1 the
// view-projection register, then assembles and creates each shader. A
// shader that fails to assemble or create stays null. On any other device
// nothing is set and every shader stays null.
void build_skinning_vertex_shaders(gpu_t* gpu);

// Releases the shaders and forgets them; safe when none were built.
void release_skinning_vertex_shaders();

// The shader for `influences` (1 to 4); null when it was not built or the
// count is out of range.
IDirect3DVertexShader9* skinning_vertex_shader(uint32_t influences);

// Whether the last build found a device that runs the shaders, so that c0
// and the view-projection register are in place; false after a release.
bool skinning_vertex_shaders_usable();
