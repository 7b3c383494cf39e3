/*
 * Condenses raw adapter capabilities into caps_summary and decides where vertices are processed.
 * hardware_vertex_processing reads the device bits, and choose_vertex_processing_mode weighs that
 * answer against the bone and blend limits in the summary. Everything here is computed from the
 * arguments alone.
 */
#include "device/caps_summary.h"

caps_summary summarize_caps(const raw_caps& caps, bool treat_zero_aspect_ratio_as_one)
{
    caps_summary out = {};
    out.clip_tl_vertices = (caps.primitive_misc_caps & caps_clip_tl_vertices) ? 1 : 0;
    out.max_vertex_blend_matrices = caps.max_vertex_blend_matrices;
    // An index limit of 0 means no indexed blending; otherwise the limit is the last index, so 255
    // gives 256 matrices.
    out.palette_size = caps.max_vertex_blend_matrix_index == 0 ? 0 : caps.max_vertex_blend_matrix_index + 1;
    out.vertex_shader_version = caps.vertex_shader_version;
    out.max_vertex_shader_constants = caps.max_vertex_shader_constants;
    out.max_texture_aspect_ratio =
        (caps.texture_caps & caps_texture_square_only) ? 1 : caps.max_texture_aspect_ratio;
    // Zero normally stands for no limit; this option turns it into square textures only.
    if (treat_zero_aspect_ratio_as_one && out.max_texture_aspect_ratio == 0)
        out.max_texture_aspect_ratio = 1;
    out.max_texture_width = caps.max_texture_width;
    out.max_texture_height = caps.max_texture_height;
    if (!(caps.texture_caps & caps_texture_pow2))
        out.texture_size_rule = texture_size_any;
    else if (caps.texture_caps & caps_texture_nonpow2_conditional)
        out.texture_size_rule = texture_size_conditional_non_pow2;
    else
        out.texture_size_rule = texture_size_pow2_only;
    return out;
}

vertex_processing_mode hardware_vertex_processing(uint32_t dev_caps)
{
    if (!(dev_caps & caps_hardware_transform))
        return vertex_processing_software;
    return (dev_caps & caps_pure_device) ? vertex_processing_pure_hardware : vertex_processing_hardware;
}

uint32_t shader_palette_bones(const caps_summary& caps)
{
    // The register test also keeps the unsigned subtraction below from wrapping.
    if (caps.vertex_shader_version < vertex_shader_1_1 || caps.max_vertex_shader_constants < 5)
        return 0;
    // 96 registers give 91 / 3 = 30 bones, 256 give 83.
    return (caps.max_vertex_shader_constants - 5) / 3;
}

vertex_processing_mode choose_vertex_processing_mode(vertex_processing_mode hardware, const caps_summary& caps)
{
    if (hardware == vertex_processing_software)
        return vertex_processing_software;
    const uint32_t bones = shader_palette_bones(caps);
    // The larger of the fixed-function palette and the shader palette counts, so either path alone
    // can reach 12.
    if ((caps.palette_size > bones ? caps.palette_size : bones) >= 12)
        return hardware;
    return caps.max_vertex_blend_matrices < 4 ? vertex_processing_mixed : hardware;
}
