// The branch of draw_primitives for placed objects: models, effects and
// boards are placed, optionally at screen points under a camera of their
// own, and queued (models and effects on the object technique, boards as
// world pictures).
#pragma once

#include <cstdint>

struct model_t;

// Kinds 12, 13 and 18 (low 16 bits of kind); false for any other kind, which
// the caller routes on. Null items and counts below 1 do nothing.
bool draw_placed_objects(int32_t count, const void* items, uint32_t kind);

// The object technique's road for a model record, whatever technique
// holds that id.
void queue_placed_model(const model_t* record);

// What draw_primitives does with an array of any kind: placed objects go
// through their branch, every other kind through the router.
void draw_primitive_records(int32_t count, const void* items, uint32_t kind, bool screen);
