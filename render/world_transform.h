// Batched world geometry (boxes, lines, pictures) is written in world
// coordinates: it is drawn by the fixed-function pipeline, unblended, under
// an identity world matrix.
#pragma once

void use_world_transform();
