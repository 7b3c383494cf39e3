/*
 * Feeds the current device's data to the format and size rules. Each function fetches the
 * adapter's caps or its list of offered formats and passes it on, so the rules themselves need no
 * device.
 */
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "platform/d3dx_buffer.h"

void fit_texture_size(gpu_t* gpu, bool allow_conditional_non_pow2, bool compressed, uint32_t skip_levels,
                      const uint32_t in[2], uint32_t out[2])
{
    fit_texture_size_for(*gpu->get_adapter_caps(), allow_conditional_non_pow2, compressed, skip_levels, in, out);
}

D3DFORMAT pick_texture_format(const int32_t* size, D3DFORMAT source)
{
    static const caps_summary no_caps = {};
    return pick_texture_format_for(current_gpu ? *current_gpu->get_adapter_caps() : no_caps, size, source);
}

void choose_texture_formats()
{
    if (texture_formats_chosen)
        return;
    ID3DXBuffer* list = nullptr;
    const uint32_t count = current_gpu ? current_gpu->enumerate_texture_formats(&list) : 0;
    // With no device or nothing offered, the choice still counts as made, so later calls return
    // early until forget_texture_formats.
    if (count == 0) {
        choose_texture_formats_from(nullptr, 0, settings.enable_32bits_color != 0);
        return;
    }
    choose_texture_formats_from(static_cast<D3DFORMAT*>(list->GetBufferPointer()), count,
                                settings.enable_32bits_color != 0);
    // The formats are sorted inside this buffer, so it is released only after the choice.
    list->Release();
}

bool init_texture_formats()
{
    choose_texture_formats();
    return true;
}
