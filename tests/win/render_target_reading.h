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
// step fails. A multisampled target is first resolved into a plain one of
// its size, since only those can be read back.
inline bool copy_render_target(IDirect3DDevice9* device, int width, int height, uint32_t* pixels)
{
    bool copied = false;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC description = {};
    if (device && SUCCEEDED(device->GetRenderTarget(0, &target)) && SUCCEEDED(target->GetDesc(&description))) {
        IDirect3DSurface9* readable = target;
        if (description.MultiSampleType != D3DMULTISAMPLE_NONE) {
            readable = nullptr;
            if (SUCCEEDED(device->CreateRenderTarget(description.Width, description.Height, description.Format,
                                                     D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr)) &&
                SUCCEEDED(device->StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE)))
                readable = resolved;
        }
        if (readable &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(device->GetRenderTargetData(readable, copy))) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                for (int y = 0; y < height; ++y)
                    std::memcpy(&pixels[size_t(y) * width],
                                static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, size_t(width) * 4);
                copy->UnlockRect();
                copied = true;
            }
        }
    }
    if (copy)
        copy->Release();
    if (resolved)
        resolved->Release();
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
