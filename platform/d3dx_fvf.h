// The vertex-format half of the D3DX stand-in: flexible vertex format codes
// turned into vertex declarations and vertex sizes.
#pragma once

#include "platform/d3d9_base.h"

constexpr UINT MAX_FVF_DECL_SIZE = MAXD3DDECLLENGTH + 1;

// Fills declaration with the elements of fvf in the documented order
// (position, blend weights, blend indices, normal, point size, diffuse,
// specular, texture coordinate sets), all in stream 0 at accumulating
// offsets, and ends it with D3DDECL_END(). Fails with D3DERR_INVALIDCALL,
// leaving the array untouched, for a null array and for a code that no
// vertex can have: reserved bits, an unknown position kind, both or an
// unneeded last-beta flag, five floating blend weights, a normal with a
// transformed position, more than eight texture sets, or size bits for a
// texture set beyond the count.
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]);

// The bytes of one vertex of fvf; 0 for any code D3DXDeclaratorFromFVF
// refuses.
UINT D3DXGetFVFVertexSize(DWORD fvf);
