#pragma once

#include "platform/d3d9_base.h"

// Takes clip space to the viewport's pixels, y downwards, and its depth range.
void make_viewport_matrix(D3DMATRIX* out, const D3DVIEWPORT9* viewport);
