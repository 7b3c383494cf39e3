#include "shell/sprite_depth_surface.h"

#include <algorithm>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "platform/com_release.h"

namespace {

struct depth_surface_record {
    IDirect3DSurface9* surface = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
    uint32_t quality = 0;
    // The size of the last creation the device refused; 0 x 0 when none.
    uint32_t refused_width = 0;
    uint32_t refused_height = 0;
};

depth_surface_record kept;

bool was_refused(uint32_t width, uint32_t height)
{
    return kept.refused_width != 0 && width >= kept.refused_width && height >= kept.refused_height;
}

void drop_surface()
{
    release_and_clear(kept.surface);
    kept.width = kept.height = 0;
}

}  // namespace

IDirect3DSurface9* sprite_depth_surface(uint32_t width, uint32_t height, D3DMULTISAMPLE_TYPE multisample,
                                        uint32_t quality)
{
    const bool same_sampling = kept.surface && kept.multisample == multisample && kept.quality == quality;
    if (same_sampling && kept.width >= width && kept.height >= height)
        return kept.surface;
    // Grown in both directions at once, so that a wide and a tall sprite in
    // turn do not make a new surface at every draw.
    const uint32_t wanted_width = same_sampling ? std::max(width, kept.width) : width;
    const uint32_t wanted_height = same_sampling ? std::max(height, kept.height) : height;
    IDirect3DDevice9* device = current_gpu ? current_gpu->get_device() : nullptr;
    if (!device || was_refused(wanted_width, wanted_height))
        return nullptr;
    const auto format = static_cast<D3DFORMAT>(current_gpu->get_device_settings()->depth_stencil_format);
    IDirect3DSurface9* made = nullptr;
    if (FAILED(device->CreateDepthStencilSurface(wanted_width, wanted_height, format, multisample, quality, FALSE,
                                                 &made, nullptr)) ||
        !made) {
        // The smaller surface kept before still serves the sprites it fits.
        kept.refused_width = wanted_width;
        kept.refused_height = wanted_height;
        return nullptr;
    }
    drop_surface();
    kept.surface = made;
    kept.width = wanted_width;
    kept.height = wanted_height;
    kept.multisample = multisample;
    kept.quality = quality;
    return made;
}

void release_sprite_depth_surface()
{
    drop_surface();
    kept = depth_surface_record();
}
