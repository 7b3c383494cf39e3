// A sprite of one image whose 16-bit pixels the host writes. The pixels
// live from creation to shut-down in a texture no expiry or device loss
// touches: a system-memory one uploaded into a default-pool copy whenever
// it changed (shadowed), or one managed-pool texture that is both locked
// and drawn (managed), chosen once by use_managed_texture_for_lockable_sprites.
#pragma once

#include <cstdint>

#include "media/media_object.h"
#include "sprite_font/drawable_sprite_sizes.h"
#include "sprite_font/single_image_sprite.h"
#include "sprite_font/sprite.h"

class lockable_sprite_frame_t : public sprite_frame_t {
public:
    // The first pixel of the image's rectangle, *pitch_out its row pitch in
    // bytes; null when the lock failed (the caller must not unlock then).
    virtual void* lock(int32_t* pitch_out) = 0;
    virtual void unlock() = 0;

protected:
    ~lockable_sprite_frame_t() = default;
};

// The format of every lockable sprite; D3DFMT_UNKNOWN when the device offers
// none of lockable_sprite_formats.
extern D3DFORMAT lockable_sprite_format;

void choose_lockable_sprite_format();
// Accepts the device when it offers a lockable format.
bool lockable_sprite_type_init();

// What both variants share: the steps that load nothing and the lock.
class lockable_sprite_base_t : public media_t, public single_image_sprite_t<lockable_sprite_frame_t> {
public:
    void read() override {}
    void parse() override {}
    void create_device_objects() override {}
    void finish() override {}
    void* get_interface() override { return pixels() ? static_cast<sprite_t*>(this) : nullptr; }

    void* lock(int32_t* pitch_out) override;
    void unlock() override;

protected:
    ~lockable_sprite_base_t() = default;
    // The texture the host's pixels live in, made at once in `pool`; null
    // for a size the device cannot hold at full size.
    IDirect3DTexture9* make_pixel_texture(const lockable_sprite_size& wanted, D3DPOOL pool);
    virtual IDirect3DTexture9* pixels() = 0;
    virtual void on_locked() {}
};

class shadowed_lockable_sprite_media_t final : public lockable_sprite_base_t {
public:
    explicit shadowed_lockable_sprite_media_t(const lockable_sprite_size& wanted);

    void unload() override { on_device_lost(); }
    void destroy() override;
    void on_device_lost() override;
    IDirect3DTexture9* get_texture() override;

    IDirect3DTexture9* system_texture = nullptr;
    IDirect3DTexture9* default_texture = nullptr;
    uint8_t texture_failed = 0;
    uint8_t dirty = 0;

private:
    ~shadowed_lockable_sprite_media_t() = default;
    IDirect3DTexture9* pixels() override { return system_texture; }
    void on_locked() override { dirty = 1; }
};

class managed_lockable_sprite_media_t final : public lockable_sprite_base_t {
public:
    explicit managed_lockable_sprite_media_t(const lockable_sprite_size& wanted);

    void unload() override {}
    void destroy() override;
    void on_device_lost() override {}
    IDirect3DTexture9* get_texture() override { return managed_texture; }

    IDirect3DTexture9* managed_texture = nullptr;

private:
    ~managed_lockable_sprite_media_t() = default;
    IDirect3DTexture9* pixels() override { return managed_texture; }
};

// arg points to a lockable_sprite_size; the name is the table's alone.
media_t* create_lockable_sprite_media(const char* name, uintptr_t arg);
