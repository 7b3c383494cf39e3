/*
 * Filters two fixed candidate lists down to the formats an adapter accepts under given device
 * settings. The basic lists test each candidate against the display format, and for render targets
 * also against the depth format and multisampling. The last two functions build on those lists and
 * keep the formats that a surface-to-texture conversion check allows. Results keep candidate
 * order, and an empty vector means nothing passed.
 */
#include "device/format_enumeration.h"

namespace {

const D3DFORMAT render_target_candidates[] = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,    D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,      D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4,
    D3DFMT_A2B10G10R10, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16,
};

const D3DFORMAT texture_candidates[] = {
    D3DFMT_R8G8B8,      D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,      D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5,    D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,          D3DFMT_A8R3G3B2,
    D3DFMT_X4R4G4B4,    D3DFMT_A2B10G10R10, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_A2R10G10B10,
    D3DFMT_A16B16G16R16, D3DFMT_DXT1,    D3DFMT_DXT2,     D3DFMT_DXT3,        D3DFMT_DXT4,
    D3DFMT_DXT5,
};

// The display mode's format serves as the adapter format in the checks below.
D3DFORMAT display_format(const device_settings& settings)
{
    return settings.display_mode.Format;
}

}  // namespace

std::vector<D3DFORMAT> texture_formats_offered(adapter_queries& adapter, const device_settings& settings)
{
    std::vector<D3DFORMAT> out;
    for (D3DFORMAT f : texture_candidates)
        if (adapter.check_device_format(display_format(settings), 0, D3DRTYPE_TEXTURE, f))
            out.push_back(f);
    return out;
}

std::vector<D3DFORMAT> render_target_formats_offered(adapter_queries& adapter, const device_settings& settings)
{
    std::vector<D3DFORMAT> out;
    const D3DFORMAT display = display_format(settings);
    for (D3DFORMAT f : render_target_candidates) {
        // levels counts the quality levels, which are numbered from 0, so the wanted quality must
        // be below it: with levels 4, quality 3 passes and quality 4 fails.
        uint32_t levels = 0;
        if (adapter.check_device_format(display, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, f) &&
            adapter.check_depth_stencil_match(display, f, static_cast<D3DFORMAT>(settings.depth_stencil_format)) &&
            adapter.check_multisample(f, settings.windowed != 0, settings.multisample_type, &levels) &&
            levels > settings.multisample_quality)
            out.push_back(f);
    }
    return out;
}

std::vector<D3DFORMAT> render_target_texture_formats_offered(adapter_queries& adapter,
                                                             const device_settings& settings)
{
    // Both lists are filled in one pass, so the choice between them can wait until it is known
    // whether any format works with the depth buffer.
    std::vector<D3DFORMAT> with_depth;
    std::vector<D3DFORMAT> without_depth;
    const D3DFORMAT display = display_format(settings);
    for (D3DFORMAT f : render_target_candidates) {
        if (!adapter.check_device_format(display, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, f))
            continue;
        without_depth.push_back(f);
        if (adapter.check_depth_stencil_match(display, f, static_cast<D3DFORMAT>(settings.depth_stencil_format)))
            with_depth.push_back(f);
    }
    // A format that matches the depth format wins; when none does, the plain list is returned, so
    // a caller cannot take a depth match for granted.
    return with_depth.empty() ? without_depth : with_depth;
}

std::vector<D3DFORMAT> copyable_render_target_texture_formats_offered(adapter_queries& adapter,
                                                                      const device_settings& settings)
{
    std::vector<D3DFORMAT> out;
    // Without a usable surface format there is nothing to copy from, so the texture queries are
    // skipped.
    const std::vector<D3DFORMAT> surfaces = render_target_formats_offered(adapter, settings);
    if (surfaces.empty())
        return out;
    for (D3DFORMAT t : render_target_texture_formats_offered(adapter, settings)) {
        for (D3DFORMAT s : surfaces) {
            if (adapter.check_format_conversion(s, t)) {
                out.push_back(t);
                // One convertible source is enough, and stopping here keeps a texture format from
                // being listed twice.
                break;
            }
        }
    }
    return out;
}

std::vector<D3DFORMAT> render_target_formats_convertible_to(adapter_queries& adapter,
                                                            const device_settings& settings, D3DFORMAT target)
{
    std::vector<D3DFORMAT> out;
    for (D3DFORMAT s : render_target_formats_offered(adapter, settings))
        if (adapter.check_format_conversion(s, target))
            out.push_back(s);
    return out;
}
