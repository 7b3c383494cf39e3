// An animation file as a media object: read whole, parsed into its
// animations, handed out as animation_set_t while one was kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_object.h"
#include "model/animation.h"
#include "model/animation_set.h"

class ID3DXBuffer;

class animation_set_media_t final : public media_t, public animation_set_t {
public:
    explicit animation_set_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override {}
    void finish() override {}
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override {}

    uint32_t get_animation_count() override { return static_cast<uint32_t>(animations.size()); }
    animation_t* get_animation(uint32_t index) override;
    int32_t find_animation(const char* animation_name) override;

    std::string name;
    ID3DXBuffer* file_buffer = nullptr;
    std::vector<_animation_t> animations;

private:
    ~animation_set_media_t() = default;
};

media_t* create_animation_set_media(const char* name, uintptr_t arg);
