/*
 * Turns an image file's bytes into a one-level texture through read, describe and fill, called in
 * that order. The caller can pick the texture size and rectangles from what describe reports. A
 * null file_data carries a failure forward: the later steps then return at once.
 */
#include "media/image_file_texture.h"

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_file_reading.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"

namespace {

HRESULT load_image_file_into_texture(IDirect3DTexture9* texture, ID3DXBuffer* file, const RECT& destination,
                                     const RECT& source, DWORD filter)
{
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = texture->GetSurfaceLevel(0, &surface);
    if (FAILED(hr))
        return hr;
    hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, &destination, file->GetBufferPointer(),
                                         file->GetBufferSize(), &source, filter, 0, nullptr);
    // GetSurfaceLevel added a reference, dropped here whether or not the decode worked; kept, it
    // would hold the texture alive past release.
    surface->Release();
    return hr;
}

}  // namespace

void image_file_texture::read(const char* name)
{
    read_whole_media_file(name, &file_data);
}

bool image_file_texture::describe(D3DXIMAGE_INFO* info)
{
    if (!file_data)
        return false;
    // The header is parsed before the device check, so info may be filled even when the result is
    // false.
    if (FAILED(D3DXGetImageInfoFromFileInMemory(file_data->GetBufferPointer(), file_data->GetBufferSize(), info)) ||
        !current_gpu) {
        release();
        return false;
    }
    return true;
}

void image_file_texture::fill(uint32_t width, uint32_t height, D3DFORMAT format, const RECT& destination,
                              const RECT& source, DWORD filter)
{
    if (!file_data)
        return;
    if (!current_gpu || !current_gpu->create_texture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)) {
        // Cleared first so that release cannot touch a pointer left by the failed creation.
        texture = nullptr;
        release();
        return;
    }
    if (FAILED(load_image_file_into_texture(texture, file_data, destination, source, filter))) {
        release();
        return;
    }
    // A managed texture keeps its own system-memory copy, so a device reset does not need the file
    // again.
    release_and_clear(file_data);
}

void image_file_texture::release()
{
    release_and_clear(file_data);
    release_and_clear(texture);
}
