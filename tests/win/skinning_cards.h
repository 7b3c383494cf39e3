// Adapters the Direct3D double reports so that models take one skinning
// path: hardware transform without vertex shaders, then fewer blend
// matrices step by step.
#pragma once

#include "tests/win/direct3d_double.h"

// Indexed vertex blending: palette of 12, 4 matrices.
inline void indexed_card(direct3d_script& s)
{
    caps_script& caps = s.adapters[0].caps;
    caps.hardware_transform = true;
    caps.pure_device = false;
    caps.vertex_shader_version = 0;
    caps.max_vertex_shader_const = 0;
    caps.max_vertex_blend_matrix_index = 11;
    caps.max_vertex_blend_matrices = 4;
}

// Plain vertex blending: no palette.
inline void blending_card(direct3d_script& s)
{
    indexed_card(s);
    s.adapters[0].caps.max_vertex_blend_matrix_index = 0;
}

// No palette and a single blend matrix.
inline void one_matrix_card(direct3d_script& s)
{
    blending_card(s);
    s.adapters[0].caps.max_vertex_blend_matrices = 1;
}
