/*
 * Builds the state sets for glyph bodies and borders from one helper. They differ only in the
 * alpha a texel must equal and in which vertex colour is drawn; the texture supplies nothing but
 * alpha.
 */
#include "render/text_states.h"

namespace {

// Body texels have alpha 255 in the glyph cache, border texels alpha 0.
render_state_set text_states(bool clamp, uint32_t alpha_ref, uint32_t colour_source)
{
    const uint32_t address = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    // Blending stays off because border texels pass with alpha 0 and would vanish under
    // source-alpha blending.
    return render_state_set{
        0, D3DCULL_NONE, 1, alpha_ref, D3DCMP_EQUAL, 0, D3DCMP_LESSEQUAL, 1, 0, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA,
        D3DBLEND_INVSRCALPHA,
        D3DTOP_SELECTARG2, D3DTA_TEXTURE, colour_source, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
        address, address, D3DTEXF_POINT, D3DTEXF_POINT,
    };
}

}  // namespace

render_state_set text_fill_states(bool clamp)
{
    return text_states(clamp, 255, D3DTA_DIFFUSE);
}

render_state_set text_border_states_one_pass(bool clamp)
{
    return text_states(clamp, 0, D3DTA_SPECULAR);
}

render_state_set text_border_states_two_pass(bool clamp)
{
    return text_states(clamp, 0, D3DTA_DIFFUSE);
}
