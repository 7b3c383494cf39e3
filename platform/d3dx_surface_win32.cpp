/*
 * Locks a whole Direct3D 9 surface, describes its memory as a locked_surface for the in-memory
 * loader, and unlocks it afterwards.
 */
#include "platform/d3dx_image.h"

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                                        const RECT* dest_rect, const void* data, UINT size, const RECT* src_rect,
                                        DWORD filter, D3DCOLOR color_key, D3DXIMAGE_INFO* info)
{
    if (!surface || !data || size == 0) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT locked;
    // The null rectangle locks everything; dest_rect is left to the loader.
    hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    const locked_surface memory{locked.pBits, locked.Pitch, desc.Format, desc.Width, desc.Height};
    hr = load_surface_memory_from_file_in_memory(memory, palette, dest_rect, data, size, src_rect, filter, color_key,
                                                 info);
    // Runs on failure too; its own result is dropped so hr keeps the loader's.
    surface->UnlockRect();
    return hr;
}
