#include "render/skinning_shader_texts.h"

#include <string>

const float skinning_shader_c0[4] = {1.0f, 0.0f, 0.0f, 765.01f};

namespace {

// Influence i transforms the position by palette entry r1[i] and adds it,
// weighted, into r3. A single influence needs no weight and writes r3
// directly; otherwise the first is scaled into r3, the rest are added, and
// the last takes the weight r0.x the others leave.
void append_influence(std::string& text, uint32_t i, uint32_t influences)
{
    static const char components[] = "xyzw";
    const std::string c(1, components[i]);
    const char* target = influences == 1 ? "r3" : "r2";
    text += "; influence " + std::to_string(i) + "\n";
    text += "mov a0.x, r1." + c + "\n";
    for (uint32_t row = 0; row < 3; ++row)
        text += std::string("dp4 ") + target + "." + components[row] + ", v0, c[a0.x + " + std::to_string(5 + row) +
                "]\n";
    if (influences == 1)
        return;
    const std::string weight = i + 1 == influences ? "r0.x" : "v1." + c;
    if (i == 0)
        text += "mul r3.xyz, r2, " + weight + "\n";
    else
        text += "mad r3.xyz, r2, " + weight + ", r3\n";
}

std::string build_text(uint32_t influences)
{
    // The weight mask of k influences is the first three components of c0
    // swizzled: (1, 0, 0), (1, 1, 0), (1, 1, 1) for k = 2, 3, 4.
    static const char* const weight_masks[skinning_shader_count] = {"", "c0", "c0.xxyy", "c0.x"};
    std::string text = "vs_1_1\n"
                       "dcl_position v0\n";
    if (influences > 1)
        text += "dcl_blendweight v1\n";
    text += "dcl_blendindices v2\n"
            "dcl_texcoord v3\n"
            "; palette offsets: index byte i, arriving in component zyxw[i], times 3 (+0.01)\n"
            "mul r1, v2.zyxw, c0.w\n";
    if (influences > 1) {
        text += "; the last weight is what the others leave of 1\n";
        text += std::string("dp3 r0.x, v1, ") + weight_masks[influences - 1] + "\n";
        text += "add r0.x, c0.x, -r0.x\n";
    }
    for (uint32_t i = 0; i < influences; ++i)
        append_influence(text, i, influences);
    text += "mov r3.w, c0.x\n"
            "dp4 oPos.x, r3, c1\n"
            "dp4 oPos.y, r3, c2\n"
            "dp4 oPos.z, r3, c3\n"
            "dp4 oPos.w, r3, c4\n"
            "mov oT0, v3\n";
    return text;
}

}  // namespace

const char* skinning_shader_text(uint32_t influences)
{
    if (influences < 1 || influences > skinning_shader_count)
        return nullptr;
    // Built once, on first use; the initialisation of a local static is
    // thread-safe, and the strings live for the rest of the process.
    static const std::string texts[skinning_shader_count] = {build_text(1), build_text(2), build_text(3),
                                                              build_text(4)};
    return texts[influences - 1].c_str();
}
