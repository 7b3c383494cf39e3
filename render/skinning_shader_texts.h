// The assembly of the four skinning vertex shaders: text k - 1 skins a
// vertex with k bone influences against a palette of 4x3 bone matrices in
// the constant registers.
//
// Inputs: v0 position (w = 1), v1 the first k - 1 blend weights (k >= 2
// only), v2 the four index bytes as a D3DCOLOR (byte i arrives in component
// z, y, x, w for i = 0 to 3), v3 texture coordinate 0.
// Constants: c0 = (1, 0, 0, 765.01); c1-c4 the transposed view-projection;
// palette entry b in c[5 + 3b] to c[7 + 3b] (the first three rows of the
// transposed bone matrix).
#pragma once

#include <cstdint>

constexpr uint32_t skinning_shader_count = 4;

// c0: x gives the blended position its w and the 1 of the last weight,
// x and y build the weight masks, w scales an index byte (arriving as
// b / 255) to 3b plus at most 0.01, so a0.x never rounds to a neighbour.
extern const float skinning_shader_c0[4];

// The register of c1: the view-projection rows live in c1 to c4.
constexpr uint32_t skinning_view_projection_register = 1;

// The text for `influences` (1 to 4), null otherwise.
const char* skinning_shader_text(uint32_t influences);
