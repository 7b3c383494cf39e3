/*
 * Builds by value the state sets that 2-D pictures and wipes are drawn under, and leaves
 * registering them to the caller. Screen and world pictures share one helper and pass it their
 * filter, while wipes fill in a set of their own.
 */
#include "render/picture_states.h"

namespace {

// Texels times the vertex colour; alpha 0 rejected; the rest blended over
// the target; depth ignored.
render_state_set picture_states(bool clamp, uint32_t filter)
{
    const uint32_t address = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    return render_state_set{
        0, D3DCULL_NONE, 1, 0, D3DCMP_GREATER, 0, D3DCMP_LESSEQUAL, 1, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA,
        D3DBLEND_INVSRCALPHA,
        D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
        address, address, filter, filter,
    };
}

}  // namespace

render_state_set screen_picture_states(bool clamp)
{
    return picture_states(clamp, D3DTEXF_POINT);
}

render_state_set world_picture_states(bool clamp)
{
    return picture_states(clamp, D3DTEXF_LINEAR);
}

// Both texture stages select argument 2, the texture factor, so the bound texture affects neither
// colour nor alpha. The alpha test is off here, unlike for pictures.
render_state_set wipe_states(bool clamp)
{
    const uint32_t address = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    return render_state_set{
        0, D3DCULL_NONE, 0, 0, D3DCMP_GREATER, 0, D3DCMP_LESSEQUAL, 1, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA,
        D3DBLEND_INVSRCALPHA,
        D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR,
        address, address, D3DTEXF_POINT, D3DTEXF_POINT,
    };
}
