// The one road of the host's geometry into the render queues: each record of
// an array goes, in order, to the technique of its kind.
#pragma once

#include <cstdint>

// The low 16 bits of kind are the primitive kind. Models, effects and boards
// are placed by their own branch and are not handled here; unknown kinds,
// null items and counts below 1 do nothing at all.
void route_primitives(int32_t count, const void* items, uint32_t kind, bool screen);
