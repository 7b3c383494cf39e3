// Direct3D 9 wants a depth-stencil surface at least as large as the render
// target. Models drawn into a render-target sprite larger than the device's
// own depth surface test their depth against this one instead: made when
// first needed, made again larger when a larger sprite needs it, and kept
// for reuse. It lives in the default pool, so it goes before every reset
// and at shut-down.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

// A depth surface of at least width x height in the device's depth format,
// with the multisampling of the target it serves; null when the device
// refuses it. A size refused once is not asked for again until the surface
// is released. The caller gets no reference of its own.
IDirect3DSurface9* sprite_depth_surface(uint32_t width, uint32_t height, D3DMULTISAMPLE_TYPE multisample,
                                        uint32_t quality);

// Before a reset and at shut-down; safe when there is none.
void release_sprite_depth_surface();
