// adapter_queries answered by IDirect3D9 for one adapter's HAL device type.
#pragma once

#include "device/device_settings.h"

// Answers every capability question by asking an IDirect3D9 object about one adapter, turning a
// success code into true and a failure code into false. The object and the adapter number are
// fixed at construction, and no reference is taken, so the IDirect3D9 must outlive this class.
// Nothing is cached: each call goes to Direct3D again.
class direct3d_adapter_queries final : public adapter_queries {
public:
    direct3d_adapter_queries(IDirect3D9* direct3d, uint32_t adapter) : direct3d_(direct3d), adapter_(adapter) {}

    bool desktop_mode(D3DDISPLAYMODE* mode) override
    {
        return SUCCEEDED(direct3d_->GetAdapterDisplayMode(adapter_, mode));
    }
    // Indices for mode() run from 0 to this count less one for the same format: a count of 3
    // allows 0, 1 and 2.
    uint32_t mode_count(D3DFORMAT format) override { return direct3d_->GetAdapterModeCount(adapter_, format); }
    bool mode(D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* mode) override
    {
        return SUCCEEDED(direct3d_->EnumAdapterModes(adapter_, format, index, mode));
    }
    bool check_device_format(D3DFORMAT adapter_format, uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) override
    {
        return SUCCEEDED(direct3d_->CheckDeviceFormat(adapter_, D3DDEVTYPE_HAL, adapter_format, usage, type, format));
    }
    bool check_device_type(D3DFORMAT display_format, D3DFORMAT back_buffer_format, bool windowed) override
    {
        return SUCCEEDED(
            direct3d_->CheckDeviceType(adapter_, D3DDEVTYPE_HAL, display_format, back_buffer_format, windowed));
    }
    bool check_depth_stencil_match(D3DFORMAT adapter_format, D3DFORMAT render_target_format,
                                   D3DFORMAT depth_format) override
    {
        return SUCCEEDED(direct3d_->CheckDepthStencilMatch(adapter_, D3DDEVTYPE_HAL, adapter_format,
                                                           render_target_format, depth_format));
    }
    bool check_multisample(D3DFORMAT format, bool windowed, uint32_t type, uint32_t* levels) override
    {
        // levels is written on refusal too, as 0, so a caller that tests quality < levels turns
        // the format down without looking at the return value.
        DWORD count = 0;
        const bool ok = SUCCEEDED(direct3d_->CheckDeviceMultiSampleType(
            adapter_, D3DDEVTYPE_HAL, format, windowed, static_cast<D3DMULTISAMPLE_TYPE>(type), &count));
        *levels = ok ? count : 0;
        return ok;
    }
    bool check_format_conversion(D3DFORMAT source, D3DFORMAT target) override
    {
        return SUCCEEDED(direct3d_->CheckDeviceFormatConversion(adapter_, D3DDEVTYPE_HAL, source, target));
    }

private:
    IDirect3D9* direct3d_;
    uint32_t adapter_;
};
