/*
 * Translates a Direct3D 9 flexible vertex format code into a vertex declaration or a vertex size.
 * Both public functions run the same layout pass, which checks the code and appends elements in
 * the fixed order of the format, so size and offsets cannot disagree. A code that breaks a rule is
 * refused as a whole.
 */
#include "platform/d3dx_fvf.h"

namespace {

// Of D3DFVF_RESERVED2, 0x4000 belongs to the D3DFVF_XYZW position.
constexpr DWORD reserved_bits = D3DFVF_RESERVED0 | 0x2000;
constexpr DWORD last_beta_bits = D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR;
// Position, normal, point size, diffuse, specular, eight texture sets and
// the two blend elements.
constexpr UINT most_elements = 15;

// size is both the bytes laid out so far and the offset of the next element, so elements must be
// added in memory order.
struct fvf_layout {
    D3DVERTEXELEMENT9 elements[most_elements];
    UINT count;
    UINT size;

    void add(BYTE type, UINT type_size, BYTE usage, BYTE usage_index)
    {
        elements[count++] = {0, static_cast<WORD>(size), type, D3DDECLMETHOD_DEFAULT, usage, usage_index};
        size += type_size;
    }
};

// Sets count and size itself, as callers pass an uninitialised layout. After false the layout may
// be partly filled and must not be used.
bool lay_out(DWORD fvf, fvf_layout& layout)
{
    layout.count = 0;
    layout.size = 0;
    if (fvf & reserved_bits)
        return false;

    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const DWORD last_beta = fvf & last_beta_bits;
    UINT betas = 0;
    switch (position) {
    case 0:
        break;
    case D3DFVF_XYZ:
        layout.add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_POSITION, 0);
        break;
    case D3DFVF_XYZRHW:
        layout.add(D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_POSITIONT, 0);
        break;
    case D3DFVF_XYZW:
        layout.add(D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_POSITION, 0);
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // The blend codes follow D3DFVF_XYZRHW (4) in steps of two: XYZB1 is 6 and gives 1, XYZB5
        // is 14 and gives 5.
        betas = (position - D3DFVF_XYZRHW) / 2;
        layout.add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_POSITION, 0);
        break;
    default:
        return false;
    }

    if (last_beta) {
        if (last_beta == last_beta_bits || betas == 0)
            return false;
        // The last beta holds packed indices, leaving one float fewer. XYZB5 gives four weights at
        // offset 12 and indices at 28; XYZB1 gives indices alone. The type sum relies on FLOAT1 to
        // FLOAT4 being consecutive.
        const UINT weights = betas - 1;
        if (weights > 0)
            layout.add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + (weights - 1)), 4 * weights, D3DDECLUSAGE_BLENDWEIGHT, 0);
        layout.add(last_beta == D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, 4,
                   D3DDECLUSAGE_BLENDINDICES, 0);
    } else if (betas > 0) {
        // A declaration element holds at most four floats.
        if (betas > 4)
            return false;
        layout.add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + (betas - 1)), 4 * betas, D3DDECLUSAGE_BLENDWEIGHT, 0);
    }

    if (fvf & D3DFVF_NORMAL) {
        if (position == D3DFVF_XYZRHW)
            return false;
        layout.add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_NORMAL, 0);
    }
    if (fvf & D3DFVF_PSIZE)
        layout.add(D3DDECLTYPE_FLOAT1, 4, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        layout.add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        layout.add(D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR, 1);

    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        return false;
    // Format bits for sets beyond the count are refused. With eight sets none are left over, and
    // the shift by 32 would be undefined.
    if (sets < 8 && (fvf >> (16 + 2 * sets)) != 0)
        return false;
    for (UINT i = 0; i < sets; ++i) {
        // Each set has two format bits, and zero means two floats, so a code that gives only a
        // count gets ordinary 2D coordinates.
        switch ((fvf >> (16 + 2 * i)) & 3) {
        case D3DFVF_TEXTUREFORMAT1: layout.add(D3DDECLTYPE_FLOAT1, 4, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i)); break;
        case D3DFVF_TEXTUREFORMAT2: layout.add(D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i)); break;
        case D3DFVF_TEXTUREFORMAT3: layout.add(D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i)); break;
        default: layout.add(D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i)); break;
        }
    }
    return true;
}

}  // namespace

HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    fvf_layout layout;
    if (!declaration || !lay_out(fvf, layout))
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < layout.count; ++i)
        declaration[i] = layout.elements[i];
    // The end marker takes one more entry, so up to 16 are written; a refused code writes none.
    declaration[layout.count] = D3DDECL_END();
    return D3D_OK;
}

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    fvf_layout layout;
    // Position, normal and one 2D texture set give 12 + 12 + 8 = 32. Zero means a refused code or
    // one with no elements.
    return lay_out(fvf, layout) ? layout.size : 0;
}
