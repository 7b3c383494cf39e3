/*
 * Checks how Direct3D 9 vertex format codes turn into vertex declarations and vertex sizes. One
 * table lists valid codes with their exact elements, another lists codes that must be refused, and
 * a sweep over 0 to 0xFFFF checks general properties instead of exact contents. In all three,
 * D3DXDeclaratorFromFVF and D3DXGetFVFVertexSize are given the same code and have to agree.
 * Declarations are filled with a sentinel before the call, so elements that were not written can
 * be recognised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3dx_fvf.h"

namespace {

// The members of D3DVERTEXELEMENT9 that differ between cases; the stream and the method are
// compared with fixed values in the test.
struct element {
    WORD offset;
    BYTE type;
    BYTE usage;
    BYTE usage_index;
};

// A code and what it must produce. elements leaves out the end marker, which the test expects at
// index elements.size().
struct valid_case {
    const char* name;
    DWORD fvf;
    std::vector<element> elements;
    UINT size;
};

// The size bits of set i; the header's macros shift a signed int, which
// overflows for the last set.
constexpr DWORD tex_size(DWORD format, DWORD set) { return format << (16 + 2 * set); }

constexpr BYTE F1 = D3DDECLTYPE_FLOAT1, F2 = D3DDECLTYPE_FLOAT2, F3 = D3DDECLTYPE_FLOAT3, F4 = D3DDECLTYPE_FLOAT4;
constexpr BYTE COLOR = D3DDECLTYPE_D3DCOLOR, UBYTE4 = D3DDECLTYPE_UBYTE4;
// Diffuse and specular share one usage and differ in the usage index, so DIFFUSE with index 1 in
// the table is the specular colour. A transformed position has its own usage, POST, and four
// floats.
constexpr BYTE POS = D3DDECLUSAGE_POSITION, POST = D3DDECLUSAGE_POSITIONT, WEIGHT = D3DDECLUSAGE_BLENDWEIGHT,
               INDICES = D3DDECLUSAGE_BLENDINDICES, NORMAL = D3DDECLUSAGE_NORMAL, PSIZE = D3DDECLUSAGE_PSIZE,
               DIFFUSE = D3DDECLUSAGE_COLOR, TEX = D3DDECLUSAGE_TEXCOORD;

const std::vector<valid_case>& valid_cases()
{
    // Offsets add up the sizes before them. A code with n blend values and a last-beta flag yields
    // n - 1 float weights and then one four-byte index element: XYZB3 has FLOAT2 weights at 12 and
    // indices at 20. XYZB1 then has no weights at all, and without the flag all n values are
    // weights. A texture set without size bits has two floats, so the mixed case adds up to 12 +
    // 12 + 8 + 8 + 16 + 8 + 8 + 4 + 16 = 92.
    static const std::vector<valid_case> cases = {
        {"nothing", 0, {}, 0},
        {"xyz_diffuse", D3DFVF_XYZ | D3DFVF_DIFFUSE, {{0, F3, POS, 0}, {12, COLOR, DIFFUSE, 0}}, 16},
        {"xyzrhw_diffuse", D3DFVF_XYZRHW | D3DFVF_DIFFUSE, {{0, F4, POST, 0}, {16, COLOR, DIFFUSE, 0}}, 20},
        {"xyzrhw_diffuse_tex1", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         {{0, F4, POST, 0}, {16, COLOR, DIFFUSE, 0}, {20, F2, TEX, 0}}, 28},
        {"xyz_diffuse_tex1", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, COLOR, DIFFUSE, 0}, {16, F2, TEX, 0}}, 24},
        {"xyz_normal_tex1", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F3, NORMAL, 0}, {24, F2, TEX, 0}}, 32},
        {"xyz_normal_diffuse_specular_tex2",
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
         {{0, F3, POS, 0}, {12, F3, NORMAL, 0}, {24, COLOR, DIFFUSE, 0}, {28, COLOR, DIFFUSE, 1}, {32, F2, TEX, 0},
          {40, F2, TEX, 1}},
         48},
        {"xyzw_psize", D3DFVF_XYZW | D3DFVF_PSIZE, {{0, F4, POS, 0}, {16, F1, PSIZE, 0}}, 20},
        {"xyzrhw_psize_specular", D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_SPECULAR,
         {{0, F4, POST, 0}, {16, F1, PSIZE, 0}, {20, COLOR, DIFFUSE, 1}}, 24},

        {"xyzb1_ubyte4_normal_tex1", D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, UBYTE4, INDICES, 0}, {16, F3, NORMAL, 0}, {28, F2, TEX, 0}}, 36},
        {"xyzb2_ubyte4_normal_tex1", D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F1, WEIGHT, 0}, {16, UBYTE4, INDICES, 0}, {20, F3, NORMAL, 0}, {32, F2, TEX, 0}},
         40},
        {"xyzb3_ubyte4_normal_tex1", D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F2, WEIGHT, 0}, {20, UBYTE4, INDICES, 0}, {24, F3, NORMAL, 0}, {36, F2, TEX, 0}},
         44},
        {"xyzb4_ubyte4_normal_tex1", D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F3, WEIGHT, 0}, {24, UBYTE4, INDICES, 0}, {28, F3, NORMAL, 0}, {40, F2, TEX, 0}},
         48},
        {"xyzb5_ubyte4_normal_tex1", D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F4, WEIGHT, 0}, {28, UBYTE4, INDICES, 0}, {32, F3, NORMAL, 0}, {44, F2, TEX, 0}},
         52},
        {"xyzb1_d3dcolor_normal_tex1", D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, COLOR, INDICES, 0}, {16, F3, NORMAL, 0}, {28, F2, TEX, 0}}, 36},
        {"xyzb2_d3dcolor_normal_tex1", D3DFVF_XYZB2 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F1, WEIGHT, 0}, {16, COLOR, INDICES, 0}, {20, F3, NORMAL, 0}, {32, F2, TEX, 0}},
         40},
        {"xyzb3_d3dcolor_normal_tex1", D3DFVF_XYZB3 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F2, WEIGHT, 0}, {20, COLOR, INDICES, 0}, {24, F3, NORMAL, 0}, {36, F2, TEX, 0}},
         44},
        {"xyzb4_d3dcolor_normal_tex1", D3DFVF_XYZB4 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F3, WEIGHT, 0}, {24, COLOR, INDICES, 0}, {28, F3, NORMAL, 0}, {40, F2, TEX, 0}},
         48},
        {"xyzb5_d3dcolor_normal_tex1", D3DFVF_XYZB5 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{0, F3, POS, 0}, {12, F4, WEIGHT, 0}, {28, COLOR, INDICES, 0}, {32, F3, NORMAL, 0}, {44, F2, TEX, 0}},
         52},
        {"xyzb1_weights_only", D3DFVF_XYZB1, {{0, F3, POS, 0}, {12, F1, WEIGHT, 0}}, 16},
        {"xyzb4_weights_only", D3DFVF_XYZB4 | D3DFVF_DIFFUSE,
         {{0, F3, POS, 0}, {12, F4, WEIGHT, 0}, {28, COLOR, DIFFUSE, 0}}, 32},

        {"tex1_size1", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), {{0, F3, POS, 0}, {12, F1, TEX, 0}}, 16},
        {"tex1_size2", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE2(0), {{0, F3, POS, 0}, {12, F2, TEX, 0}}, 20},
        {"tex1_size3", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), {{0, F3, POS, 0}, {12, F3, TEX, 0}}, 24},
        {"tex1_size4", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), {{0, F3, POS, 0}, {12, F4, TEX, 0}}, 28},
        {"tex1_without_position", D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), {{0, F3, TEX, 0}}, 12},
        {"tex8_mixed_sizes",
         D3DFVF_XYZ | D3DFVF_TEX8 | tex_size(D3DFVF_TEXTUREFORMAT3, 0) | tex_size(D3DFVF_TEXTUREFORMAT4, 3) |
             tex_size(D3DFVF_TEXTUREFORMAT1, 6) | tex_size(D3DFVF_TEXTUREFORMAT4, 7),
         {{0, F3, POS, 0},
          {12, F3, TEX, 0},
          {24, F2, TEX, 1},
          {32, F2, TEX, 2},
          {40, F4, TEX, 3},
          {56, F2, TEX, 4},
          {64, F2, TEX, 5},
          {72, F1, TEX, 6},
          {76, F4, TEX, 7}},
         92},
    };
    return cases;
}

// Taking the array by reference makes sizeof cover the whole array rather than a pointer. The
// filled Stream reads 0xA5A5, which is neither the 0 of a real element nor the 0xFF of the end
// marker.
void fill_with_sentinel(D3DVERTEXELEMENT9 (&declaration)[MAX_FVF_DECL_SIZE])
{
    std::memset(declaration, 0xA5, sizeof(declaration));
}

TEST(d3dx_fvf, declarations_and_sizes_of_valid_codes)
{
    for (const valid_case& c : valid_cases()) {
        SCOPED_TRACE(c.name);
        D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
        fill_with_sentinel(declaration);
        // Asserted, because the elements mean nothing after a failure.
        ASSERT_EQ(D3DXDeclaratorFromFVF(c.fvf, declaration), D3D_OK);
        for (size_t i = 0; i < c.elements.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(declaration[i].Stream, 0);
            EXPECT_EQ(declaration[i].Offset, c.elements[i].offset);
            EXPECT_EQ(declaration[i].Type, c.elements[i].type);
            EXPECT_EQ(declaration[i].Method, D3DDECLMETHOD_DEFAULT);
            EXPECT_EQ(declaration[i].Usage, c.elements[i].usage);
            EXPECT_EQ(declaration[i].UsageIndex, c.elements[i].usage_index);
        }
        const D3DVERTEXELEMENT9 end = D3DDECL_END();
        // The marker must follow the last element directly; for the code 0 it is the first entry.
        // Comparing bytes works because the structure's eight bytes have no padding.
        EXPECT_EQ(std::memcmp(&declaration[c.elements.size()], &end, sizeof(end)), 0);
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size);
    }
}

TEST(d3dx_fvf, invalid_codes_fail_and_leave_the_declaration_alone)
{
    // The texture count sits in bits 8 to 11 and may not exceed 8, so 0x900 is one too many.
    // 0x4000 is the bit that XYZW adds to XYZ and is refused with the other positions here. Five
    // blend values do not fit the widest float type, so XYZB5 needs a last-beta flag. Each set has
    // two size bits from bit 16 up; bit 31 therefore belongs to set 7, which TEX7, with sets 0 to
    // 6, does not have.
    const struct {
        const char* name;
        DWORD fvf;
    } cases[] = {
        {"reserved0", D3DFVF_XYZ | D3DFVF_RESERVED0},
        {"reserved2_free_bit", D3DFVF_XYZ | 0x2000},
        {"nine_texture_sets", D3DFVF_XYZ | 0x900},
        {"fifteen_texture_sets", D3DFVF_XYZ | D3DFVF_TEXCOUNT_MASK},
        {"both_last_beta_flags", D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR},
        {"last_beta_with_xyz", D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4},
        {"last_beta_with_xyzw", D3DFVF_XYZW | D3DFVF_LASTBETA_UBYTE4},
        {"last_beta_with_xyzrhw", D3DFVF_XYZRHW | D3DFVF_LASTBETA_D3DCOLOR},
        {"last_beta_without_position", D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_DIFFUSE},
        {"five_float_weights", D3DFVF_XYZB5},
        {"xyzrhw_normal", D3DFVF_XYZRHW | D3DFVF_NORMAL},
        {"w_bit_alone", 0x4000},
        {"w_bit_with_xyzrhw", 0x4000 | D3DFVF_XYZRHW},
        {"w_bit_with_xyzb1", 0x4000 | D3DFVF_XYZB1},
        {"w_bit_with_xyzb5", 0x4000 | D3DFVF_XYZB5},
        {"size_bits_without_sets", D3DFVF_XYZ | D3DFVF_TEXCOORDSIZE3(0)},
        {"size_bits_past_the_count", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(1)},
        {"top_bit_with_seven_sets", D3DFVF_XYZ | D3DFVF_TEX7 | 0x80000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
        D3DVERTEXELEMENT9 before[MAX_FVF_DECL_SIZE];
        fill_with_sentinel(declaration);
        fill_with_sentinel(before);
        EXPECT_EQ(D3DXDeclaratorFromFVF(c.fvf, declaration), D3DERR_INVALIDCALL);
        // The whole array is compared, so elements written before the code was found to be invalid
        // would show too.
        EXPECT_EQ(std::memcmp(declaration, before, sizeof(declaration)), 0);
        // A size of 0 does not by itself mean failure, as the valid code 0 also has it; the result
        // code tells them apart.
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), 0u);
    }
}

TEST(d3dx_fvf, null_declaration_fails)
{
    EXPECT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE, nullptr), D3DERR_INVALIDCALL);
}

// The size in bytes of the types expected from vertex format codes. Any other type gives 0, which
// the sweep below treats as a failure.
UINT type_size(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR: return 4;
    case D3DDECLTYPE_UBYTE4: return 4;
    default: return 0;
    }
}

// Every code of the low sixteen bits: the declaration is packed, in stream 0,
// ends within the array, and the vertex size agrees with it.
TEST(d3dx_fvf, every_low_code_gives_a_packed_declaration_matching_its_size)
{
    // The size bits of the texture sets start at bit 16, so they are all clear here and the sweep
    // does not vary the set sizes; the tables cover that.
    for (DWORD fvf = 0; fvf <= 0xFFFF; ++fvf) {
        D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
        fill_with_sentinel(declaration);
        const HRESULT result = D3DXDeclaratorFromFVF(fvf, declaration);
        const UINT size = D3DXGetFVFVertexSize(fvf);
        if (FAILED(result)) {
            ASSERT_EQ(result, D3DERR_INVALIDCALL) << std::hex << fvf;
            ASSERT_EQ(size, 0u) << std::hex << fvf;
            continue;
        }
        UINT offset = 0;
        UINT i = 0;
        // Ends at the marker, whose stream is 0xFF, or at the end of the array. An element left at
        // the sentinel does not end the loop but fails the stream check.
        for (; i < MAX_FVF_DECL_SIZE && declaration[i].Stream != 0xFF; ++i) {
            ASSERT_EQ(declaration[i].Stream, 0) << std::hex << fvf;
            // offset is the sum of the sizes so far, so a gap or an overlap fails: after a
            // three-float position the next element has to be at 12.
            ASSERT_EQ(declaration[i].Offset, offset) << std::hex << fvf;
            ASSERT_NE(type_size(declaration[i].Type), 0u) << std::hex << fvf;
            offset += type_size(declaration[i].Type);
        }
        // i equals the array size when no marker was found, so this has to be checked before
        // declaration[i] is read.
        ASSERT_LT(i, MAX_FVF_DECL_SIZE) << std::hex << fvf;
        ASSERT_EQ(declaration[i].Type, D3DDECLTYPE_UNUSED) << std::hex << fvf;
        ASSERT_EQ(size, offset) << std::hex << fvf;
    }
}

}  // namespace
