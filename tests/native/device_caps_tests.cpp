/*
 * Checks how raw device capabilities are condensed into a caps_summary and how a vertex processing
 * mode is then chosen from one. The first test lays each table row over plain_caps() and compares
 * the fields summarize_caps() derives. The second skips that step and fills summaries by hand,
 * each built by copying an earlier one and changing a few fields, so the order of its statements
 * matters.
 */
#include <gtest/gtest.h>

#include "device/caps_summary.h"

namespace {

// Everything but the texture limits is zero, so the flags in a case are the only ones set.
raw_caps plain_caps()
{
    raw_caps caps = {};
    caps.max_texture_width = caps.max_texture_height = 2048;
    caps.max_texture_aspect_ratio = 2048;
    return caps;
}

TEST(caps_summary, condensed_fields)
{
    // treat_zero decides whether an aspect ratio of 0 stays 0 or becomes 1. blend_index is a
    // highest index, not a count, so 255 gives a palette of 256, while 0 means no palette.
    struct caps_case {
        const char* name;
        uint32_t texture_caps, aspect, blend_index, misc;
        bool treat_zero;
        uint32_t want_aspect, want_palette, want_rule;
        uint8_t want_clip;
    };
    const caps_case cases[] = {
        {"any size", 0, 2048, 0, 0, false, 2048, 0, texture_size_any, 0},
        {"square only forces 1", caps_texture_square_only | caps_texture_pow2, 2048, 0, 0, false, 1, 0,
         texture_size_pow2_only, 0},
        {"zero aspect stays no limit", 0, 0, 0, 0, false, 0, 0, texture_size_any, 0},
        {"zero aspect as one", 0, 0, 0, 0, true, 1, 0, texture_size_any, 0},
        {"palette of 256", 0, 8, 255, 0, false, 8, 256, texture_size_any, 0},
        {"conditional without pow2 is any", caps_texture_nonpow2_conditional, 8, 0, 0, false, 8, 0,
         texture_size_any, 0},
        {"conditional", caps_texture_pow2 | caps_texture_nonpow2_conditional, 8, 0, 0, false, 8, 0,
         texture_size_conditional_non_pow2, 0},
        {"clipped transformed vertices", 0, 8, 0, caps_clip_tl_vertices, false, 8, 0, texture_size_any, 1},
    };
    for (const caps_case& c : cases) {
        raw_caps raw = plain_caps();
        raw.texture_caps = c.texture_caps;
        raw.max_texture_aspect_ratio = c.aspect;
        raw.max_vertex_blend_matrix_index = c.blend_index;
        raw.primitive_misc_caps = c.misc;
        const caps_summary summary = summarize_caps(raw, c.treat_zero);
        EXPECT_EQ(summary.max_texture_aspect_ratio, c.want_aspect) << c.name;
        EXPECT_EQ(summary.palette_size, c.want_palette) << c.name;
        EXPECT_EQ(summary.texture_size_rule, c.want_rule) << c.name;
        EXPECT_EQ(summary.clip_tl_vertices, c.want_clip) << c.name;
        EXPECT_EQ(summary.max_texture_width, 2048u) << c.name;
    }
}

TEST(caps_summary, vertex_processing_choice)
{
    EXPECT_EQ(hardware_vertex_processing(0), vertex_processing_software);
    EXPECT_EQ(hardware_vertex_processing(caps_hardware_transform), vertex_processing_hardware);
    EXPECT_EQ(hardware_vertex_processing(caps_hardware_transform | caps_pure_device),
              vertex_processing_pure_hardware);

    // With 2 blend matrices, no shader version and no palette, hardware falls back to mixed;
    // raising the matrices to 4 is enough to keep the hardware mode.
    caps_summary weak = {};
    weak.max_vertex_blend_matrices = 2;
    EXPECT_EQ(choose_vertex_processing_mode(vertex_processing_software, weak), vertex_processing_software);
    EXPECT_EQ(choose_vertex_processing_mode(vertex_processing_hardware, weak), vertex_processing_mixed);
    weak.max_vertex_blend_matrices = 4;
    EXPECT_EQ(choose_vertex_processing_mode(vertex_processing_pure_hardware, weak), vertex_processing_pure_hardware);

    caps_summary shaders = weak;
    // The copy brought 4 matrices along; back at 2, only the shader can justify hardware
    // processing.
    shaders.max_vertex_blend_matrices = 2;
    shaders.vertex_shader_version = vertex_shader_1_1;
    shaders.max_vertex_shader_constants = 96;
    // Whole-number division: (96 - 5) / 3 is 30.
    EXPECT_EQ(shader_palette_bones(shaders), 30u);
    EXPECT_EQ(choose_vertex_processing_mode(vertex_processing_hardware, shaders), vertex_processing_hardware);

    caps_summary few_constants = shaders;
    // In unsigned arithmetic 3 - 5 would be 4294967294 and promise a huge palette; the answer must
    // be 0 bones, which leads to mixed.
    few_constants.max_vertex_shader_constants = 3;
    EXPECT_EQ(shader_palette_bones(few_constants), 0u) << "fewer than 5 constants must not wrap around";
    EXPECT_EQ(choose_vertex_processing_mode(vertex_processing_hardware, few_constants), vertex_processing_mixed);

    // Copied from weak, so it has no shader version: the 12-entry palette alone has to keep the
    // hardware mode.
    caps_summary palette = weak;
    palette.max_vertex_blend_matrices = 2;
    palette.palette_size = 12;
    EXPECT_EQ(choose_vertex_processing_mode(vertex_processing_hardware, palette), vertex_processing_hardware);
}

}  // namespace
