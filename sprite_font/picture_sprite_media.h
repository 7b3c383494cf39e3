// An image file as a sprite of one frame that covers its canvas. Unlike a
// texture media it keeps the image's pixels one to one whenever the
// texture is large enough, and reports the part of the texture they cover.
#pragma once

#include <cstdint>
#include <string>

#include "media/image_file_texture.h"
#include "media/media_object.h"
#include "sprite_font/single_image_sprite.h"

class picture_sprite_media_t final : public media_t, public single_image_sprite_t<sprite_frame_t> {
public:
    explicit picture_sprite_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override;
    void finish() override {}
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override {}

    IDirect3DTexture9* get_texture() override { return image.texture; }

    std::string name;
    image_file_texture image;
    D3DFORMAT format = D3DFMT_UNKNOWN;

private:
    ~picture_sprite_media_t() = default;
    // Whether the texture holds the image at full size.
    bool holds_image() const { return texture_size[0] >= size[0] && texture_size[1] >= size[1]; }
};

media_t* create_picture_sprite_media(const char* name, uintptr_t arg);
