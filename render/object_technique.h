// The object technique: placed models posed at submission into draw
// records, queued in five buckets by bone influences, and drawn at the
// flush from the most influences down to rigid, sorted by (mesh, material)
// so that equal geometry is bound once. Effect instances go to the effect
// part queues.
#pragma once

#include <cstdint>
#include <vector>

#include "device/render_state_sets.h"
#include "model/mesh_draw_record.h"
#include "render/effect_part_queues.h"

struct model_t;
struct effect_instance_t;

// Bucket k holds the records whose mesh has k influences (0: rigid).
constexpr uint32_t mesh_influence_bucket_count = 5;

struct mesh_draw_queue {
    // Only grows; records and their matrix storage are reused every frame.
    std::vector<mesh_draw_record> records;
    uint32_t count = 0;
    std::vector<uint32_t> influence_buckets[mesh_influence_bucket_count];
};

extern mesh_draw_queue mesh_queue;

// Registry callbacks. Extra 0 submits a model_t, anything else an
// effect_instance_t.
bool prepare_objects();
void submit_object(const void* item, uint32_t extra);
void flush_objects();
void release_objects();

void enqueue_model(model_t* model);
void flush_meshes();
bool build_mesh_states();
int compare_mesh_records(const void* a, const void* b);
void clear_mesh_queue();

// The 22 mesh states for the current settings and adapter.
render_state_set mesh_states();
// The id build_mesh_states registered; 0 before it and after a release.
uint32_t mesh_state_set_id();
