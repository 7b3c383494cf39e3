// The 16-bit index buffer of quads shared by the batching techniques; each
// holder keeps one Direct3D reference.
#pragma once

#include <cstdint>

#include "device/dynamic_vertex_buffer_plan.h"
#include "platform/d3d9_base.h"

extern IDirect3DIndexBuffer9* quad_index_buffer;

// The quads the shared buffer holds: twice max_batched_quad_count, within
// what 16-bit indices can address.
uint32_t quad_index_buffer_quads();

bool create_quad_index_buffer(uint32_t quads, IDirect3DIndexBuffer9** out);
bool take_quad_index_buffer();
void release_quad_index_buffer();
