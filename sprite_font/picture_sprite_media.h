// An image file as a sprite of one frame that covers its canvas. Unlike a
// texture media it keeps the image's pixels one to one whenever the
// texture is large enough, and reports the part of the texture they cover.
#pragma once

#include <cstdint>
#include <string>

#include "media/image_file_texture.h"
#include "media/media_object.h"
#include "sprite_font/sprite.h"

class picture_sprite_media_t final : public media_t, public sprite_t, public sprite_frame_t {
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

    uint32_t get_info_word() override { return 1; }
    float get_frame_interval() override { return 1.0f; }
    const int32_t* get_canvas_size() override { return image_size; }
    const int32_t* get_anchor() override { return zero_int_pair; }
    uint32_t get_frame_count() override { return 1; }
    bool get_frame(uint32_t, bool, sprite_frame_t** out) override
    {
        *out = this;
        return true;
    }

    const int32_t* get_size() override { return image_size; }
    const int32_t* get_offset() override { return zero_int_pair; }
    const float* get_placement() override { return identity_matrix; }
    bool is_full_canvas() override { return true; }
    const int32_t* get_texture_size() override { return texture_size; }
    IDirect3DTexture9* get_texture() override { return image.texture; }
    const float* get_uv_extent() override { return uv_extent; }

    std::string name;
    image_file_texture image;
    int32_t image_size[2] = {0, 0};
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int32_t texture_size[2] = {0, 0};
    float uv_extent[2] = {0, 0};

private:
    ~picture_sprite_media_t() = default;
    // Whether the texture holds the image at full size.
    bool holds_image() const { return texture_size[0] >= image_size[0] && texture_size[1] >= image_size[1]; }
};

media_t* create_picture_sprite_media(const char* name, uintptr_t arg);
