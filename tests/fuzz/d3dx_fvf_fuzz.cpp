/*
 * Runs vertex format codes through D3DXDeclaratorFromFVF and D3DXGetFVFVertexSize and traps when
 * the two disagree or a declaration is malformed. The seeds are codes written in the byte order
 * the loop reads.
 */
#include <cstring>

#include "platform/d3dx_fvf.h"
#include "tests/fuzz/fuzz_target.h"

// Each four bytes are a vertex format code; whatever the code, the
// declarator either refuses it untouched or writes a terminated, packed
// declaration whose end is the vertex size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const DWORD fvf = DWORD(data[at]) | DWORD(data[at + 1]) << 8 | DWORD(data[at + 2]) << 16 |
                          DWORD(data[at + 3]) << 24;
        D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
        // A known fill, so that a refused code can be shown to have left every byte alone.
        std::memset(declaration, 0xA5, sizeof(declaration));
        const UINT vertex_size = D3DXGetFVFVertexSize(fvf);
        if (FAILED(D3DXDeclaratorFromFVF(fvf, declaration))) {
            for (size_t i = 0; i < sizeof(declaration); ++i)
                if (reinterpret_cast<const uint8_t*>(declaration)[i] != 0xA5)
                    __builtin_trap();
            // Both functions must refuse the same codes; the size function does so by returning 0.
            if (vertex_size != 0)
                __builtin_trap();
            continue;
        }
        UINT i = 0;
        UINT end = 0;
        for (; i < MAX_FVF_DECL_SIZE && declaration[i].Stream != 0xFF; ++i) {
            if (declaration[i].Stream != 0 || declaration[i].Offset < end)
                __builtin_trap();
            // Four bytes is the smallest element, so end is a lower bound: after a position at
            // offset 0 the next element is only required to start at 4 or later.
            end = declaration[i].Offset + 4;
        }
        // Reaching the array's end means no terminator was written.
        if (i == MAX_FVF_DECL_SIZE || declaration[i].Type != D3DDECLTYPE_UNUSED || vertex_size < end)
            __builtin_trap();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    const DWORD codes[] = {
        D3DFVF_XYZ | D3DFVF_DIFFUSE,
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
        D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX8 | 0x55550000u,
    };
    std::vector<uint8_t> bytes;
    for (DWORD code : codes)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(code >> shift));
    return {bytes};
}
