/*
 * Works out, with no Direct3D calls, where a batch goes in the shared buffer and how large that
 * buffer should be.
 */
#include "device/dynamic_vertex_buffer_plan.h"

dynamic_lock_plan plan_dynamic_lock(uint32_t cursor, uint32_t size, uint32_t vertex_count, uint32_t stride)
{
    dynamic_lock_plan plan = {};
    plan.aligned_cursor = cursor;
    if (stride == 0)
        return plan;
    // Rounds up to a whole vertex: cursor 100 with stride 32 gives 128, so first_vertex is 4. The
    // 64-bit sums cannot wrap near the top of the u32 range.
    const uint64_t aligned = (uint64_t(cursor) + stride - 1) / stride * stride;
    plan.aligned_cursor = aligned > size ? size : static_cast<uint32_t>(aligned);
    const uint64_t bytes = uint64_t(vertex_count) * stride;
    if (aligned + bytes <= size) {
        plan.ok = true;
        plan.offset = static_cast<uint32_t>(aligned);
        plan.length = static_cast<uint32_t>(bytes);
        plan.first_vertex = static_cast<uint32_t>(aligned / stride);
        plan.cursor_after = static_cast<uint32_t>(aligned + bytes);
    } else if (bytes <= size) {
        plan.ok = true;
        plan.discard = true;
        plan.cursor_after = static_cast<uint32_t>(bytes);
    }
    return plan;
}

uint32_t dynamic_vertex_buffer_bytes_for(int32_t max_batched_quad_count)
{
    // A negative count reads as a huge one, as the setting's u32 use does.
    const uint32_t quads = static_cast<uint32_t>(max_batched_quad_count);
    // -1 becomes 4294967295, is capped at 16384 and gives 2097152 bytes.
    return (quads > max_indexed_quads ? max_indexed_quads : quads) * dynamic_vertex_bytes_per_quad;
}
