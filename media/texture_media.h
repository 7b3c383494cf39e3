// An image file as one Direct3D texture for 3-D drawing: the whole image
// always fills the whole texture, scaled when the device needs another size.
#pragma once

#include <cstdint>
#include <string>

#include "media/image_file_texture.h"
#include "media/media_object.h"
#include "platform/d3d9_base.h"

class texture_media_t final : public media_t {
public:
    explicit texture_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override;
    void finish() override {}
    void unload() override;
    void destroy() override;
    void* get_interface() override { return image.texture; }
    void on_device_lost() override {}

    std::string name;
    image_file_texture image;
    uint32_t image_size[2] = {0, 0};
    uint32_t texture_size[2] = {0, 0};
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

media_t* create_texture_media(const char* name, uintptr_t arg);
