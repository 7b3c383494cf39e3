#include <cstring>
#include <string>

#include "platform/d3dx_buffer.h"
#include "platform/d3dx_shader.h"
#include "render/skinning_shader_texts.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// Parameters an instruction token is followed by; 0 for a token that no
// stream of the assembler may hold.
int parameter_count(uint32_t token)
{
    switch (token) {
    case 1: return 2;                                 // mov
    case 2: case 5: case 8: case 9: return 3;         // add, mul, dp3, dp4
    case 4: return 4;                                 // mad
    case 31: return 2;                                // dcl: usage and register
    default: return 0;
    }
}

}  // namespace

// The input is assembly text; whatever it holds, the assembler either fails
// with no buffer or gives a well-formed stream: the version, whole
// instructions of the dialect whose parameters carry bit 31, then END.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ID3DXBuffer* buffer = nullptr;
    const HRESULT result = D3DXAssembleShader(reinterpret_cast<const char*>(data), UINT(size), nullptr, nullptr, 0,
                                              &buffer, nullptr);
    if (FAILED(result)) {
        if (buffer)
            __builtin_trap();
        return 0;
    }
    if (!buffer || buffer->GetBufferSize() % 4 != 0 || buffer->GetBufferSize() < 8)
        __builtin_trap();
    const uint32_t* tokens = static_cast<const uint32_t*>(buffer->GetBufferPointer());
    const size_t count = buffer->GetBufferSize() / 4;
    if (tokens[0] != 0xFFFE0101u || tokens[count - 1] != 0x0000FFFFu)
        __builtin_trap();
    size_t at = 1;
    while (at < count - 1) {
        const int parameters = parameter_count(tokens[at]);
        if (parameters == 0 || at + 1 + size_t(parameters) > count - 1)
            __builtin_trap();
        for (int i = 1; i <= parameters; ++i)
            if (!(tokens[at + size_t(i)] & 0x80000000u))
                __builtin_trap();
        at += 1 + size_t(parameters);
    }
    buffer->Release();
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t k = 1; k <= skinning_shader_count; ++k) {
        const char* text = skinning_shader_text(k);
        seeds.emplace_back(text, text + std::strlen(text));
    }
    const std::string odd = "vs.1.1 // header\nDCL_TEXCOORD7 v15\nsub oT7.xw, -c[a0.x+255].w, r11.wzyx\n";
    seeds.emplace_back(odd.begin(), odd.end());
    return seeds;
}
