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

// The bytes of the shared buffer: room for max_batched_quad_count quads of
// 128 bytes, cut to what fits in 32 bits.
uint32_t dynamic_vertex_buffer_bytes_for(int32_t max_batched_quad_count);

// Batches never wrap: one fits after the cursor (kept by the GPU meanwhile,
// so no wait) or starts a renewed buffer at 0. A request larger than the
// buffer, or with stride 0, is refused instead of locking short.
dynamic_lock_plan plan_dynamic_lock(uint32_t cursor, uint32_t size, uint32_t vertex_count, uint32_t stride);
