// The shader half of the D3DX stand-in: an assembler for the small vs.1.1
// dialect the module's skinning shaders are written in.
#pragma once

#include "platform/d3d9_base.h"

class ID3DXBuffer;
struct D3DXMACRO;
class ID3DXInclude;

// Assembles `length` bytes of vs.1.1 assembly into a token stream (version
// token first, END token last) in a new buffer with one reference.
//
// Understood: the version line "vs_1_1" or "vs.1.1"; dcl_<usage>[index] of
// input registers before the first instruction; mov, add, sub, mul, mad,
// dp3, dp4; sources v0-v15, r0-r11, c0-c255 and c[a0.x + n], each with an
// optional leading '-' and a swizzle of one (replicated) or four
// components; destinations r0-r11, oPos, oT0-oT7 and, for mov only, a0.x,
// each with an optional ordered write mask; comments from ';' or "//" to
// the end of the line. sub becomes add with its second source negated.
//
// Anything else, defines, an include handler or non-zero flags fail with
// D3DXERR_INVALIDDATA (or E_OUTOFMEMORY) and no buffer, a null shader out
// with D3DERR_INVALIDCALL; *shader is written only on success. Error messages are never produced: a non-null
// error_messages is set to null.
HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** error_messages);

// D3DX's code for input it cannot make sense of.
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
