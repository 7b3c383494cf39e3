/*
 * Turns an image file into a sprite of a single frame. parse() works out the image size, texture
 * size, uv extent and format from the file's description, and create_device_objects() fills the
 * texture from those fields, so it has to come after. The sprite is handed out only while the
 * texture exists.
 */
#include "sprite_font/picture_sprite_media.h"

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/texture_formats.h"
#include "platform/d3dx_image.h"

media_t* create_picture_sprite_media(const char* name, uintptr_t)
{
    return new picture_sprite_media_t(name);
}

void picture_sprite_media_t::read()
{
    image.read(name.c_str());
}

void picture_sprite_media_t::parse()
{
    D3DXIMAGE_INFO info = {};
    if (!image.describe(&info))
        return;
    size[0] = static_cast<int32_t>(info.Width);
    size[1] = static_cast<int32_t>(info.Height);
    const uint32_t wanted[2] = {info.Width, info.Height};
    uint32_t fitted[2] = {0, 0};
    fit_texture_size(current_gpu, settings.enable_conditional_non_pow2 != 0,
                     settings.use_compressed_texture_format != 0, 0, wanted, fitted);
    texture_size[0] = static_cast<int32_t>(fitted[0]);
    texture_size[1] = static_cast<int32_t>(fitted[1]);
    // A 300 x 200 image in a 512 x 256 texture gives about 0.586 and 0.781. The zero tests keep a
    // fitted side of 0 out of the divisions.
    if (holds_image() && fitted[0] != 0 && fitted[1] != 0) {
        uv_extent[0] = float(info.Width) / float(fitted[0]);
        uv_extent[1] = float(info.Height) / float(fitted[1]);
    } else {
        // Scaled into the whole texture.
        uv_extent[0] = uv_extent[1] = 1.0f;
    }
    format = pick_texture_format(texture_size, info.Format);
}

void picture_sprite_media_t::create_device_objects()
{
    const RECT whole_image = {0, 0, size[0], size[1]};
    const RECT whole_texture = {0, 0, texture_size[0], texture_size[1]};
    // Unscaled into the top-left corner when it fits, else the whole image
    // into the whole texture.
    const bool fits = holds_image();
    image.fill(static_cast<uint32_t>(texture_size[0]), static_cast<uint32_t>(texture_size[1]), format,
               fits ? whole_image : whole_texture, whole_image, fits ? D3DX_FILTER_NONE : D3DX_FILTER_LINEAR);
}

void picture_sprite_media_t::unload()
{
    image.release();
}

void picture_sprite_media_t::destroy()
{
    unload();
    delete this;
}

void* picture_sprite_media_t::get_interface()
{
    // The object has several bases, and the void pointer must address the sprite_t one for a
    // caller to convert it back.
    return image.texture ? static_cast<sprite_t*>(this) : nullptr;
}
