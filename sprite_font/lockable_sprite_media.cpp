/*
 * Creates sprites whose pixels the host writes between lock and unlock, and hands the drawing code
 * a texture holding them. The format must be chosen before a sprite is made, because
 * make_pixel_texture passes it to the device. In the shadowed variant a successful lock sets
 * dirty, and the next get_texture copies the system-memory pixels into the default-pool texture.
 * The managed variant locks and draws the same texture, so it needs no copy step.
 */
#include "sprite_font/lockable_sprite_media.h"

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"

D3DFORMAT lockable_sprite_format = D3DFMT_UNKNOWN;

void choose_lockable_sprite_format()
{
    lockable_sprite_format = D3DFMT_UNKNOWN;
    // With no device the format stays unknown, which makes lockable_sprite_type_init refuse the
    // type.
    if (!current_gpu)
        return;
    ID3DXBuffer* list = nullptr;
    const uint32_t count = current_gpu->enumerate_texture_formats(&list);
    if (list) {
        lockable_sprite_format =
            first_lockable_sprite_format(static_cast<const D3DFORMAT*>(list->GetBufferPointer()), count);
        list->Release();
    }
}

bool lockable_sprite_type_init()
{
    choose_lockable_sprite_format();
    return lockable_sprite_format != D3DFMT_UNKNOWN;
}

media_t* create_lockable_sprite_media(const char*, uintptr_t arg)
{
    const lockable_sprite_size* given = reinterpret_cast<const lockable_sprite_size*>(arg);
    // A null arg reads as 0 by 0, leaving make_pixel_texture to judge the size.
    const lockable_sprite_size wanted = given ? *given : lockable_sprite_size{0, 0};
    if (settings.use_managed_texture_for_lockable_sprites != 0)
        return new managed_lockable_sprite_media_t(wanted);
    return new shadowed_lockable_sprite_media_t(wanted);
}

IDirect3DTexture9* lockable_sprite_base_t::make_pixel_texture(const lockable_sprite_size& wanted, D3DPOOL pool)
{
    // The constructors cannot report failure: a null result leaves pixels() null, so get_interface
    // and lock return null too.
    if (!current_gpu || !usable_sprite_size(wanted.width, wanted.height))
        return nullptr;
    size[0] = wanted.width;
    size[1] = wanted.height;
    const uint32_t in[2] = {static_cast<uint32_t>(wanted.width), static_cast<uint32_t>(wanted.height)};
    uint32_t fitted[2] = {0, 0};
    fit_texture_size(current_gpu, settings.enable_conditional_non_pow2 != 0, false, 0, in, fitted);
    if (!usable_sprite_size(fitted[0], fitted[1]))
        return nullptr;
    texture_size[0] = static_cast<int32_t>(fitted[0]);
    texture_size[1] = static_cast<int32_t>(fitted[1]);
    // The host writes the image pixel for pixel: a texture that cannot hold
    // it whole is no use.
    if (texture_size[0] < size[0] || texture_size[1] < size[1])
        return nullptr;
    single_image_uv_extent(size, texture_size, uv_extent);
    IDirect3DTexture9* texture = nullptr;
    if (!current_gpu->create_texture(fitted[0], fitted[1], 1, 0, lockable_sprite_format, pool, &texture))
        return nullptr;
    return texture;
}

void* lockable_sprite_base_t::lock(int32_t* pitch_out)
{
    IDirect3DTexture9* texture = pixels();
    if (!texture || !pitch_out)
        return nullptr;
    // Locks the image and not the texture's padding: a 100 x 50 image in a 128 x 64 texture locks
    // 100 x 50, with rows still a full texture pitch apart. Flags of 0 let Direct3D record the
    // rectangle as dirty.
    const RECT image = {0, 0, size[0], size[1]};
    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(0, &locked, &image, 0)))
        return nullptr;
    *pitch_out = locked.Pitch;
    on_locked();
    return locked.pBits;
}

void lockable_sprite_base_t::unlock()
{
    if (IDirect3DTexture9* texture = pixels())
        texture->UnlockRect(0);
}

shadowed_lockable_sprite_media_t::shadowed_lockable_sprite_media_t(const lockable_sprite_size& wanted)
{
    system_texture = make_pixel_texture(wanted, D3DPOOL_SYSTEMMEM);
}

IDirect3DTexture9* shadowed_lockable_sprite_media_t::get_texture()
{
    if (!system_texture)
        return nullptr;
    // A failed creation is remembered, so it is not repeated at every draw; on_device_lost clears
    // the flag and allows another try.
    if (!default_texture && !texture_failed) {
        if (!current_gpu ||
            !current_gpu->create_texture(static_cast<uint32_t>(texture_size[0]),
                                         static_cast<uint32_t>(texture_size[1]), 1, 0, lockable_sprite_format,
                                         D3DPOOL_DEFAULT, &default_texture)) {
            default_texture = nullptr;
            texture_failed = 1;
            return nullptr;
        }
        // A new default texture holds none of the image, and earlier uploads may have used up the
        // recorded dirty regions, so the whole image is marked again.
        system_texture->AddDirtyRect(nullptr);
        dirty = 1;
    }
    // Cleared only by an upload that happened: one refused (the pixels
    // locked during a draw, say) is tried again at the next draw.
    if (default_texture && dirty && current_gpu && current_gpu->update_texture(system_texture, default_texture))
        dirty = 0;
    return default_texture;
}

void shadowed_lockable_sprite_media_t::on_device_lost()
{
    // Direct3D 9 cannot reset a device while default-pool textures exist. The system texture keeps
    // the pixels, and get_texture rebuilds the copy from it.
    release_and_clear(default_texture);
    texture_failed = 0;
}

void shadowed_lockable_sprite_media_t::destroy()
{
    unload();
    if (system_texture)
        system_texture->Release();
    delete this;
}

managed_lockable_sprite_media_t::managed_lockable_sprite_media_t(const lockable_sprite_size& wanted)
{
    managed_texture = make_pixel_texture(wanted, D3DPOOL_MANAGED);
}

void managed_lockable_sprite_media_t::destroy()
{
    if (managed_texture)
        managed_texture->Release();
    delete this;
}
