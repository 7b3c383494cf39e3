// Reads a render target back the way pixel tests and benchmarks compare
// what was drawn: the module's through the device layer, or any device's.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "device/device_layer.h"
#include "device/gpu.h"

// Copies the device's render target, width x height pixels as X8R8G8B8
// words row by row, into pixels; false, pixels left as they were, when any
// step fails.
inline bool copy_render_target(IDirect3DDevice9* device, int width, int height, uint32_t* pixels)
{
    bool copied = false;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    if (device && SUCCEEDED(device->GetRenderTarget(0, &target)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (int y = 0; y < height; ++y)
                std::memcpy(&pixels[size_t(y) * width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            size_t(width) * 4);
            copy->UnlockRect();
            copied = true;
        }
    }
    if (copy)
        copy->Release();
    if (target)
        target->Release();
    return copied;
}

// The module's current render target; 0xDEADBEEF wherever the read fails,
// so a failed read never passes for black.
inline std::vector<uint32_t> read_render_target(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height, 0xDEADBEEF);
    copy_render_target(current_gpu->get_device(), width, height, pixels.data());
    return pixels;
}
