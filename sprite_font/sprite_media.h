// A sprite file as a media object: reads and checks the file, converts its
// palette and makes one frame object per frame; the frames decode and
// upload themselves when first asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_object.h"
#include "sprite_font/sprite.h"

class ID3DXBuffer;
class sprite_frame_media_t;
struct sprite_file_layout;

class sprite_media_t final : public media_t, public sprite_t {
public:
    explicit sprite_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override {}
    void finish() override {}
    // Waits for frames still in the loader's hands before letting them go.
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override {}

    uint32_t get_info_word() override { return info_word; }
    float get_frame_interval() override { return frame_interval; }
    const int32_t* get_canvas_size() override { return canvas; }
    const int32_t* get_anchor() override { return anchor; }
    uint32_t get_frame_count() override { return static_cast<uint32_t>(frames.size()); }
    bool get_frame(uint32_t index, bool wait, sprite_frame_t** out) override;

    // Kept whole, whatever its length: frames of a packed file open the
    // file by this name, so a shortened copy would name another file.
    std::string name;
    uint8_t separate_index = 0;
    // The whole file, or item 0 of a packed one; only from read to parse.
    ID3DXBuffer* main_data = nullptr;
    ID3DXBuffer* index_data = nullptr;
    uint32_t info_word = 0;
    float frame_interval = 0;
    int32_t canvas[2] = {0, 0};
    int32_t anchor[2] = {0, 0};
    std::vector<sprite_frame_media_t*> frames;

private:
    ~sprite_media_t() = default;
    void make_frames(ID3DXBuffer* palette, const sprite_file_layout& layout);
};

// Accepts the device when its texture formats hold A8R8G8B8 (32-bit
// colour) or A4R4G4B4 (16-bit), the formats the frames are made in.
bool sprite_type_init();
media_t* create_sprite_media(const char* name, uintptr_t arg);
