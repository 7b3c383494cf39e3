// A sprite of one image that the host draws into. Its texture is a render
// target in the default pool: made on first use, lost with the device, and
// optionally copied into system memory on expiry so that the next texture
// starts with the same content. A multisampling device draws into a
// separate multisample surface that is copied into the texture afterwards.
#pragma once

#include <cstdint>

#include "media/media_object.h"
#include "sprite_font/drawable_sprite_sizes.h"
#include "sprite_font/single_image_sprite.h"
#include "sprite_font/sprite.h"

class render_target_sprite_frame_t : public sprite_frame_t {
public:
    // Made on first request with the device's multisampling; null when the
    // device refused it.
    virtual IDirect3DSurface9* get_multisample_surface() = 0;

protected:
    ~render_target_sprite_frame_t() = default;
};

// By alpha bits 0 to 8: the format of the texture, and of the multisample
// surface; D3DFMT_UNKNOWN when the device has none.
extern D3DFORMAT render_target_texture_formats[9];
extern D3DFORMAT render_target_surface_formats[9];

void choose_render_target_formats(uint32_t alpha_bits);
// Chooses the formats of every alpha-bit count; always accepts.
bool render_target_type_init();

class render_target_sprite_media_t final : public media_t,
                                           public single_image_sprite_t<render_target_sprite_frame_t> {
public:
    explicit render_target_sprite_media_t(const render_target_sprite_params& params);

    void read() override {}
    void parse() override {}
    void create_device_objects() override;
    void finish() override {}
    void unload() override;
    void destroy() override;
    void* get_interface() override { return static_cast<sprite_t*>(this); }
    void on_device_lost() override;

    IDirect3DTexture9* get_texture() override;
    IDirect3DSurface9* get_multisample_surface() override;

    // Drawing or clearing into the sprite makes new content: a kept copy
    // still waiting to be put back would overwrite it.
    void discard_backup();

    uint32_t alpha_bits = 0;
    uint32_t mip_skip = 0;
    uint8_t keep_content = 0;
    IDirect3DTexture9* backup = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* multisample_surface = nullptr;
    uint8_t texture_failed = 0;
    uint8_t surface_failed = 0;

private:
    ~render_target_sprite_media_t() = default;
    // A size Direct3D cannot be asked for never gets a texture.
    bool usable() const { return texture_size[0] > 0 && texture_size[1] > 0; }
    void release_device_objects();
    void restore_backup();
};

// arg points to a render_target_sprite_params; the name is the table's alone.
media_t* create_render_target_sprite_media(const char* name, uintptr_t arg);
