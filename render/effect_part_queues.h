// The effect half of the object technique: a placed effect is evaluated at
// submission and every part visible at its time becomes one record in the
// queue of its kind; the flush draws part meshes (rigid, then by rising
// influence count), quads and billboards, domes, static rings and animated
// rings, each queue sorted so that equal geometry and textures meet, all
// under the additive effect-part states.
#pragma once

#include <cstdint>
#include <vector>

#include "device/render_state_sets.h"
#include "render/effect_part_records.h"

struct effect_instance_t;
struct IDirect3DVertexBuffer9;

constexpr uint32_t part_mesh_bucket_count = 5;

struct part_quad_queue_t {
    std::vector<part_quad_record> records;
    std::vector<uint32_t> indices;
};

struct part_indexed_queue_t {
    std::vector<part_indexed_record> records;
    std::vector<uint32_t> indices;
};

struct part_strip_queue_t {
    std::vector<part_strip_record> records;
    std::vector<uint32_t> static_indices;
    std::vector<uint32_t> animated_indices;
};

struct part_mesh_queue_t {
    // Only grows; records and their matrix storage are reused every frame.
    std::vector<part_mesh_record> records;
    uint32_t count = 0;
    std::vector<uint32_t> influence_buckets[part_mesh_bucket_count];
};

extern part_quad_queue_t part_quad_queue;
extern part_indexed_queue_t part_indexed_queue;
extern part_strip_queue_t part_strip_queue;
extern part_mesh_queue_t part_mesh_queue;
// Four vertices of the square from -1 to 1 in x and y, u along x, v down.
extern IDirect3DVertexBuffer9* unit_quad_vertex_buffer;

// The unit quad and the effect-part state set; false only when the quad's
// buffer cannot be made, and the state set is then not registered.
bool create_effect_part_resources();
void enqueue_effect_instance(effect_instance_t* instance);
void flush_effect_parts();
// Releases the unit quad and frees every record, index array and bucket.
void clear_effect_part_queues();
// Lengthens the mesh records to n when shorter, never shortens; count = n.
void resize_part_mesh_queue(uint32_t n);

// What each queue sorts by, ascending: the first key, then the second, as
// unsigned addresses. Quads and billboards by texture; domes and static
// rings by part (their geometry), then texture; animated rings by texture;
// part meshes by mesh, then texture.
struct part_sort_key {
    uintptr_t first;
    uintptr_t second;
};
part_sort_key part_quad_sort_key(const part_quad_record& record);
part_sort_key part_indexed_sort_key(const part_indexed_record& record);
part_sort_key part_strip_sort_key(const part_strip_record& record);
part_sort_key part_strip_texture_sort_key(const part_strip_record& record);
part_sort_key part_mesh_sort_key(const part_mesh_record& record);

// The 22 effect-part states for the current settings and adapter.
render_state_set effect_part_states();
// The id create_effect_part_resources registered; 0 before and after.
uint32_t effect_part_state_set_id();
