#include "media/texture_media.h"

#include <new>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "media/media_file_reading.h"
#include "media/texture_file_loading.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_image.h"

media_t* create_texture_media(const char* name, uintptr_t)
{
    return new texture_media_t(name);
}

void texture_media_t::read()
{
    read_whole_media_file(name.c_str(), &file_data);
}

void texture_media_t::parse()
{
    if (!file_data)
        return;
    D3DXIMAGE_INFO info = {};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(file_data->GetBufferPointer(), file_data->GetBufferSize(), &info)) ||
        !current_gpu) {
        unload();
        return;
    }
    image_size[0] = info.Width;
    image_size[1] = info.Height;
    fit_texture_size(current_gpu, settings.enable_conditional_non_pow2 != 0,
                     settings.use_compressed_texture_format != 0,
                     static_cast<uint32_t>(settings.texture_mipmap_level), image_size, texture_size);
    const int32_t size[2] = {static_cast<int32_t>(texture_size[0]), static_cast<int32_t>(texture_size[1])};
    format = pick_texture_format(size, info.Format);
}

void texture_media_t::create_device_objects()
{
    if (!file_data)
        return;
    if (!current_gpu || !current_gpu->create_texture(texture_size[0], texture_size[1], 1, 0, format, D3DPOOL_MANAGED,
                                                     &texture)) {
        texture = nullptr;
        unload();
        return;
    }
    const RECT destination = {0, 0, static_cast<LONG>(texture_size[0]), static_cast<LONG>(texture_size[1])};
    const RECT source = {0, 0, static_cast<LONG>(image_size[0]), static_cast<LONG>(image_size[1])};
    const bool same_size = texture_size[0] == image_size[0] && texture_size[1] == image_size[1];
    if (FAILED(load_image_file_into_texture(texture, file_data, destination, source,
                                            same_size ? D3DX_FILTER_NONE : D3DX_FILTER_LINEAR))) {
        unload();
        return;
    }
    release_and_clear(file_data);
}

void texture_media_t::unload()
{
    release_and_clear(file_data);
    release_and_clear(texture);
}

void texture_media_t::destroy()
{
    unload();
    delete this;
}
