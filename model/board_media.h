// A board description as a media object: the INI file read on the loader
// thread, the picture name turned into a picture sprite handle on the main
// thread. Unloading forgets only that the file was read, so the next use
// reads it again and resolves the same picture.
#pragma once

#include <cstdint>
#include <string>

#include "media/media_object.h"
#include "model/board.h"

class board_media_t final : public media_t, public board_t {
public:
    explicit board_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override {}
    void create_device_objects() override {}
    void finish() override;
    void unload() override { loaded = 0; }
    void destroy() override;
    void* get_interface() override;
    void on_device_lost() override {}

    uint32_t get_picture() override { return picture; }
    float get_size() override { return size; }

    std::string name;
    // FileName0 until finish has resolved it, then empty.
    std::string picture_name;
    uint32_t picture = 0;
    float size = 0;
    uint8_t loaded = 0;

private:
    ~board_media_t() = default;
};

media_t* create_board_media(const char* name, uintptr_t arg);
