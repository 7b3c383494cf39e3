// Drawing one queued mesh record by the form its mesh was built in: rigid,
// fixed-function blended, fixed-function indexed, or the skinning vertex
// shaders; twice over, for posed models and for the animated mesh parts of
// effects. Each path sets what it relies on through current_gpu and puts
// back only the view matrix, the view-projection constants and the part
// blend states it borrowed.
#pragma once

#include "model/mesh_draw_record.h"
#include "render/part_mesh_record.h"

// Posed models.
void draw_mesh_record_rigid(const mesh_draw_record* record);
void draw_mesh_record_blended(const mesh_draw_record* record);
void draw_mesh_record_indexed(const mesh_draw_record* record);
void draw_mesh_record_shader(const mesh_draw_record* record);

// Effect mesh parts: the rigid draw, and the skinned one that picks its path
// by the same rule as models, both inside the part blend states.
void draw_part_mesh(const part_mesh_record* record);
void draw_part_mesh_skinned(const part_mesh_record* record);
void draw_part_mesh_blended(const part_mesh_record* record);
void draw_part_mesh_indexed(const part_mesh_record* record);
void draw_part_mesh_shader(const part_mesh_record* record);
