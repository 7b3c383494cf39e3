// What the picture techniques share: how many quads one lock of the shared
// vertex buffer draws, the texture addressing their state sets use, and the
// optional early upload of a queued texture.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

// Quads of that many vertex bytes that fit the shared dynamic vertex buffer
// and the quad index buffer at once: a longer queue is drawn in batches of
// this size, never dropped. Tiling gives one item at most this many quads.
uint32_t quads_per_picture_batch(uint32_t vertex_bytes_per_quad);

// Clamp where textures may be any size, else wrap.
bool picture_textures_clamp();

// With preload_gpu_resources_on_batching, a managed texture goes to video
// memory as it is queued rather than at its draw.
void preload_picture_texture(IDirect3DTexture9* texture);
