// Reads the current render target back through the device layer, the way
// pixel tests compare what was drawn.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"

// width x height pixels as X8R8G8B8 words, row by row; 0xDEADBEEF wherever
// the read fails, so a failed read never passes for black.
inline std::vector<uint32_t> read_render_target(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height, 0xDEADBEEF);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(current_gpu->get_render_target(&target)) &&
        current_gpu->create_offscreen_plain_surface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy) &&
        current_gpu->get_render_target_data(target, copy)) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (int y = 0; y < height; ++y)
                std::memcpy(&pixels[size_t(y) * width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            size_t(width) * 4);
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    if (target)
        target->Release();
    return pixels;
}
