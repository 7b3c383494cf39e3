/*
 * Carries one image file from its name to a filled texture. The read step hands the name to image,
 * parse works out the sizes and format, and create_device_objects passes them to image.fill. These
 * results travel in members, so parse has to run before create_device_objects.
 */
#include "media/texture_media.h"

#include <new>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/texture_formats.h"
#include "platform/d3dx_image.h"

media_t* create_texture_media(const char* name, uintptr_t)
{
    return new texture_media_t(name);
}

void texture_media_t::read()
{
    image.read(name.c_str());
}

void texture_media_t::parse()
{
    D3DXIMAGE_INFO info = {};
    if (!image.describe(&info))
        return;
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
    const RECT destination = {0, 0, static_cast<LONG>(texture_size[0]), static_cast<LONG>(texture_size[1])};
    const RECT source = {0, 0, static_cast<LONG>(image_size[0]), static_cast<LONG>(image_size[1])};
    // Both rectangles cover their whole surface, so equal sizes copy without a filter, while a 300
    // x 200 image going into a 512 x 256 texture is stretched linearly.
    const bool same_size = texture_size[0] == image_size[0] && texture_size[1] == image_size[1];
    image.fill(texture_size[0], texture_size[1], format, destination, source,
               same_size ? D3DX_FILTER_NONE : D3DX_FILTER_LINEAR);
}

void texture_media_t::unload()
{
    image.release();
}

void texture_media_t::destroy()
{
    unload();
    delete this;
}
