// A material file as a media object: read whole, parsed into one texture
// path per material, the paths turned into texture media handles on the
// main thread. The textures themselves load only when drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_object.h"
#include "model/material.h"

class ID3DXBuffer;

class _material_subset_t final : public material_subset_t {
public:
    uint32_t get_texture() override { return texture; }

    // Empty without a texture, and again once finish has resolved it.
    std::string texture_path;
    uint32_t texture = 0;
};

class material_media_t final : public media_t, public material_t {
public:
    explicit material_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override {}
    // Main thread: every entry, the empty path included, to a handle.
    void finish() override;
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override {}

    uint32_t get_subset_count() override { return static_cast<uint32_t>(entries.size()); }
    material_subset_t* get_subset(uint32_t index) override;

    std::string name;
    ID3DXBuffer* file_buffer = nullptr;
    std::vector<_material_subset_t> entries;

private:
    ~material_media_t() = default;
};

media_t* create_material_media(const char* name, uintptr_t arg);
