// Where the next batch goes in the shared dynamic vertex buffer.
#pragma once

#include <cstdint>

struct dynamic_lock_plan {
    bool ok;                  // false: the request cannot be served
    uint32_t aligned_cursor;  // the cursor raised to the stride; kept even when not ok
    bool discard;             // renew the whole buffer and start at 0
    uint32_t offset;
    uint32_t length;          // 0 with discard: the whole buffer
    uint32_t first_vertex;
    uint32_t cursor_after;
};

// 16-bit indices reach vertex 65535: a batch drawn through the shared quad
// index buffer holds at most 16384 quads of four vertices.
constexpr uint32_t max_indexed_quads = 16384;

// Room for one quad of the largest vertex a batch uses (32 bytes).
constexpr uint32_t dynamic_vertex_bytes_per_quad = 128;

// The bytes of the shared buffer: room for max_batched_quad_count quads,
// capped at what one batch over the quad index buffer can use
// (max_indexed_quads quads, 2 MiB). Beyond that the buffer only wastes
// video memory, and one large enough fails to be created, leaving every
// batch undrawn.
uint32_t dynamic_vertex_buffer_bytes_for(int32_t max_batched_quad_count);

// Batches never wrap: one fits after the cursor (kept by the GPU meanwhile,
// so no wait) or starts a renewed buffer at 0. A request larger than the
// buffer, or with stride 0, is refused instead of locking short.
dynamic_lock_plan plan_dynamic_lock(uint32_t cursor, uint32_t size, uint32_t vertex_count, uint32_t stride);
