#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx_buffer.h"
#include "platform/d3dx_shader.h"

namespace {

// The tokens of `text`, or an empty list when it does not assemble.
std::vector<uint32_t> assemble(const std::string& text)
{
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXAssembleShader(text.data(), UINT(text.size()), nullptr, nullptr, 0, &buffer, nullptr)))
        return {};
    const uint32_t* tokens = static_cast<const uint32_t*>(buffer->GetBufferPointer());
    std::vector<uint32_t> out(tokens, tokens + buffer->GetBufferSize() / 4);
    buffer->Release();
    return out;
}

struct token_case {
    const char* name;
    const char* text;
    std::vector<uint32_t> tokens;  // between the version token and END
};

// Tokens worked out by hand from the documented layout: instruction tokens
// are the bare opcode; a parameter has bit 31 set, the register type in bits
// 28-30, the number in bits 0-10, the write mask in 16-19 or the swizzle in
// 16-23, negation as modifier 1 in 24-27 and relative addressing in bit 13.
TEST(d3dx_assemble_shader, hand_assembled_tokens)
{
    const token_case cases[] = {
        {"dcl_blendindices", "dcl_blendindices v2", {0x0000001F, 0x80000002, 0x900F0002}},
        {"dcl with a usage index", "dcl_texcoord3 v15", {0x0000001F, 0x80030005, 0x900F000F}},
        {"dcl_positiont is not dcl_position", "dcl_positiont v1", {0x0000001F, 0x80000009, 0x900F0001}},
        {"mov a0.x with a replicated swizzle", "mov a0.x, r1.y", {0x00000001, 0xB0010000, 0x80550001}},
        {"dp4 with c[a0.x + 5]", "dp4 r2.x, v0, c[a0.x + 5]", {0x00000009, 0x80010002, 0x90E40000, 0xA0E42005}},
        {"c[a0.x] without offset", "mov r0, c[a0.x]", {0x00000001, 0x800F0000, 0xA0E42000}},
        {"c[a0.x+255] unspaced, swizzled", "mov r0, c[a0.x+255].w", {0x00000001, 0x800F0000, 0xA0FF20FF}},
        {"negation", "add r0.x, c0.x, -r0.x", {0x00000002, 0x80010000, 0xA0000000, 0x81000000}},
        {"sub negates its second source", "sub r0, r1, r2", {0x00000002, 0x800F0000, 0x80E40001, 0x81E40002}},
        {"sub of a negated source adds it", "sub r0, -r1, -r2", {0x00000002, 0x800F0000, 0x81E40001, 0x80E40002}},
        {"write mask", "mul r3.xz, r2, v1.w", {0x00000005, 0x80050003, 0x80E40002, 0x90FF0001}},
        {"full swizzle", "mad r11.xyzw, -v1.zyxw, c255, r0",
         {0x00000004, 0x800F000B, 0x91C60001, 0xA0E400FF, 0x80E40000}},
        {"oPos", "dp4 oPos.w, r3, c4", {0x00000009, 0xC0080000, 0x80E40003, 0xA0E40004}},
        {"oT7", "mov oT7.xy, v15", {0x00000001, 0xE0030007, 0x90E4000F}},
        {"dp3", "dp3 r0.yzw, v1, c0.xxyy", {0x00000008, 0x800E0000, 0x90E40001, 0xA0500000}},
        {"upper case, comments and blank lines",
         "; a comment\r\n\r\n  MOV oPos, V0 // another\n// and one more\n",
         {0x00000001, 0xC00F0000, 0x90E40000}},
    };
    for (const token_case& c : cases) {
        std::vector<uint32_t> expected = {0xFFFE0101};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        expected.push_back(0x0000FFFF);
        EXPECT_EQ(assemble(std::string("vs_1_1\n") + c.text), expected) << c.name;
    }
    EXPECT_EQ(assemble("vs.1.1"), (std::vector<uint32_t>{0xFFFE0101, 0x0000FFFF})) << "the dotted version";
    EXPECT_EQ(assemble("  ; header\nvs_1_1 ; version\n"), (std::vector<uint32_t>{0xFFFE0101, 0x0000FFFF}));
}

TEST(d3dx_assemble_shader, malformed_text_fails_without_a_buffer)
{
    const char* const cases[] = {
        "",
        "; only a comment",
        "mov r0, v0",                         // no version
        "vs_2_0",
        "ps_1_1",
        "vs_1_1 mov r0, v0",                  // the version stands alone
        "vs_1_1\nvs_1_1",
        "vs_1_1\nrcp r0, r1",                 // not in the dialect
        "vs_1_1\nmov_sat r0, r1",
        "vs_1_1\nmov r12, r0",
        "vs_1_1\nmov r0, v16",
        "vs_1_1\nmov r0, c256",
        "vs_1_1\nmov r0, c99999999999",
        "vs_1_1\nmov oT8, r0",
        "vs_1_1\nmov v0, r0",                 // inputs are read only
        "vs_1_1\nmov c0, r0",
        "vs_1_1\nmov r0, oPos",               // outputs are written only
        "vs_1_1\nmov r0, a0.x",
        "vs_1_1\nadd a0.x, r0, r1",           // a0.x is written by mov only
        "vs_1_1\nmov a0, r0",
        "vs_1_1\nmov a0.y, r0",
        "vs_1_1\nmov r0.yx, r1",              // masks keep component order
        "vs_1_1\nmov r0.xx, r1",
        "vs_1_1\nmov r0., r1",
        "vs_1_1\nmov r0.q, r1",
        "vs_1_1\nmov r0, r1.xy",              // swizzles are one or four components
        "vs_1_1\nmov r0, r1.xyzwx",
        "vs_1_1\nmov r0, r1.",
        "vs_1_1\nmov r0, c5.x.y",
        "vs_1_1\nmov r0, c 5",
        "vs_1_1\nmov r0, c[a0.y + 1]",
        "vs_1_1\nmov r0, c[a0.x - 1]",
        "vs_1_1\nmov r0, c[a0.x + 256]",
        "vs_1_1\nmov r0, c[a0.x + 5",
        "vs_1_1\nmov r0, c[5]",
        "vs_1_1\nmov r0, r[a0.x]",
        "vs_1_1\nmov r0, --r1",
        "vs_1_1\nmov r0, r1, r2",             // operand counts
        "vs_1_1\nadd r0, r1",
        "vs_1_1\nmad r0, r1, r2",
        "vs_1_1\nmov r0 r1",
        "vs_1_1\nmov r0,",
        "vs_1_1\nmov",
        "vs_1_1\nmov r0, v0\ndcl_position v0",  // declarations come first
        "vs_1_1\ndcl_position v0\ndcl_normal v0",
        "vs_1_1\ndcl_bogus v0",
        "vs_1_1\ndcl_texcoord16 v0",
        "vs_1_1\ndcl_position r0",
        "vs_1_1\ndcl_position v0.xy",
        "vs_1_1\ndcl_position",
        "vs_1_1\nend",
        "vs_1_1\nmov r0, v0 # no such comment",
    };
    for (const char* text : cases) {
        EXPECT_TRUE(assemble(text).empty()) << text;
        ID3DXBuffer* untouched = reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x1234));
        EXPECT_EQ(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &untouched, nullptr),
                  D3DXERR_INVALIDDATA)
            << text;
        EXPECT_EQ(untouched, reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x1234))) << text;
    }
    // A NUL inside the counted length is a stray byte, not the end.
    const char with_nul[] = "vs_1_1\nmov r0, v0\0garbage";
    EXPECT_TRUE(assemble(std::string(with_nul, sizeof(with_nul) - 1)).empty());
    // The length bounds the read: the text's own end beyond it is never seen.
    const char* cut = "vs_1_1\nmov r0, v0";
    EXPECT_TRUE(assemble(std::string(cut, 15)).empty()) << "\"mov r0, \" alone";
}

TEST(d3dx_assemble_shader, arguments_the_stand_in_does_not_take_fail)
{
    const char text[] = "vs_1_1";
    ID3DXBuffer* buffer = nullptr;
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x1234));
    EXPECT_EQ(D3DXAssembleShader(text, 6, nullptr, nullptr, 1, &buffer, &errors), D3DXERR_INVALIDDATA);
    EXPECT_EQ(errors, nullptr) << "no messages are ever made";
    EXPECT_EQ(buffer, nullptr);
    EXPECT_LT(D3DXAssembleShader(text, 6, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_LT(D3DXAssembleShader(nullptr, 6, nullptr, nullptr, 0, &buffer, nullptr), 0);
    EXPECT_EQ(D3DXAssembleShader(text, 6, nullptr, nullptr, 0, &buffer, &errors), D3D_OK);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferSize(), 8u);
    EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
