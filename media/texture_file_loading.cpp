/*
 * Borrows the top surface of a texture and has D3DX decode an image file into it, scaling as the
 * filter says.
 */
#include "media/texture_file_loading.h"

#include "platform/d3dx_buffer.h"
#include "platform/d3dx_image.h"

HRESULT load_image_file_into_texture(IDirect3DTexture9* texture, ID3DXBuffer* file, const RECT& destination,
                                     const RECT& source, DWORD filter)
{
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = texture->GetSurfaceLevel(0, &surface);
    if (FAILED(hr))
        return hr;
    hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, &destination, file->GetBufferPointer(),
                                         file->GetBufferSize(), &source, filter, 0, nullptr);
    // Gives back the reference from GetSurfaceLevel, also after a failed decode; otherwise it
    // would keep the texture alive.
    surface->Release();
    return hr;
}
