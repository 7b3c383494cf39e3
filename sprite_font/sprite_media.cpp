/*
 * Loads a sprite file and turns it into one palette and a list of frame objects that share it.
 * read() fills the buffers and sets separate_index; parse() relies on both, so it must come after.
 * It checks the layout, copies the header values, converts the palette, makes the frames and then
 * drops the buffers. A file that cannot be read or fails its check ends in unload() with no
 * frames, which get_interface() reports as null.
 */
#include "sprite_font/sprite_media.h"

#include <cstring>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "sprite_font/sprite_file.h"
#include "sprite_font/sprite_frame_media.h"

bool sprite_type_init()
{
    if (!current_gpu)
        return false;
    const D3DFORMAT wanted = settings.enable_32bits_color ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
    ID3DXBuffer* list = nullptr;
    const uint32_t count = current_gpu->enumerate_texture_formats(&list);
    bool found = false;
    if (count != 0 && list) {
        const auto* formats = static_cast<const D3DFORMAT*>(list->GetBufferPointer());
        for (uint32_t i = 0; i < count && !found; ++i)
            found = formats[i] == wanted;
        list->Release();
    }
    return found;
}

media_t* create_sprite_media(const char* name, uintptr_t)
{
    return new sprite_media_t(name);
}

void sprite_media_t::read()
{
    if (!g_OpenFile)
        return;
    host_file* file = g_OpenFile(name.c_str(), 0, 0);
    if (!file)
        return;
    if (file->is_packed()) {
        // This choice also steers parse() and make_frames(): a packed file keeps its index apart
        // as item 1, while a whole file is parsed from one buffer.
        separate_index = 1;
        read_file_item_to_buffer(file, 0, &main_data);
        read_file_item_to_buffer(file, 1, &index_data);
    } else {
        separate_index = 0;
        read_file_to_buffer(file, &main_data);
    }
    file->close();
}

void sprite_media_t::parse()
{
    if (!main_data) {
        unload();
        return;
    }
    const auto* main = static_cast<const uint8_t*>(main_data->GetBufferPointer());
    sprite_file_layout layout;
    // A packed file whose index could not be read still goes to the parser, as a null pointer with
    // size 0.
    const sprite_file_check check =
        separate_index ? parse_packed_sprite_file(main, main_data->GetBufferSize(),
                                                  index_data ? static_cast<const uint8_t*>(index_data->GetBufferPointer())
                                                             : nullptr,
                                                  index_data ? index_data->GetBufferSize() : 0, &layout)
                       : parse_whole_sprite_file(main, main_data->GetBufferSize(), &layout);
    if (check != sprite_file_check::accepted) {
        unload();
        return;
    }
    info_word = layout.header.info_word;
    frame_interval = float(layout.header.frame_interval);
    canvas[0] = layout.header.canvas_width;
    canvas[1] = layout.header.canvas_height;
    anchor[0] = layout.header.anchor_x;
    anchor[1] = layout.header.anchor_y;
    // Read once, so that the palette's buffer size and its conversion agree on the depth.
    const bool bits32 = settings.enable_32bits_color != 0;
    ID3DXBuffer* palette = nullptr;
    if (FAILED(D3DXCreateBuffer(sprite_palette_bytes(bits32), &palette))) {
        unload();
        return;
    }
    convert_sprite_palette(layout.palette, bits32, static_cast<uint8_t*>(palette->GetBufferPointer()));
    try {
        // If this throws, the local palette reference must be given up here; frames already made
        // stay in the list until unload() destroys them.
        make_frames(palette, layout);
    } catch (...) {
        palette->Release();
        throw;
    }
    // Every frame holds its own reference.
    palette->Release();
    release_and_clear(main_data);
    release_and_clear(index_data);
}

void sprite_media_t::make_frames(ID3DXBuffer* palette, const sprite_file_layout& layout)
{
    // Reserved first, so that no frame is made and then lost to a failed
    // growth.
    frames.reserve(layout.frames.size());
    const auto* main = static_cast<const uint8_t*>(main_data->GetBufferPointer());
    for (uint32_t k = 0; k < layout.frames.size(); ++k) {
        const sprite_frame_slot& slot = layout.frames[k];
        // Frames of a packed file get no pixels here, just the file name, their number and their
        // size. Frames of a whole file get a copy of their record, because main_data is released
        // once parsing is done.
        if (separate_index) {
            frames.push_back(create_separate_sprite_frame_media(palette, name.c_str(), k, canvas, slot.size));
            continue;
        }
        // A frame outside the file, or whose copy cannot be had, gets no
        // record and fails on its own when first drawn. The frame is made
        // first and takes the copy's one reference, so nothing leaks when
        // making it throws.
        sprite_frame_media_t* frame = create_sprite_frame_media(palette, nullptr, canvas);
        // Pushed even when the record turns out to be missing, so that positions in frames match
        // the file's frame numbers.
        frames.push_back(frame);
        ID3DXBuffer* record = nullptr;
        if (slot.present && slot.size != 0 && SUCCEEDED(D3DXCreateBuffer(slot.size, &record))) {
            std::memcpy(record->GetBufferPointer(), main + slot.offset, slot.size);
            frame->frame_data = record;
        }
    }
}

void sprite_media_t::unload()
{
    release_and_clear(main_data);
    release_and_clear(index_data);
    for (sprite_frame_media_t* frame : frames) {
        // The loader owns a queued frame until it hands it back.
        if (frame->state == task_state_queued)
            collect_finished_tasks(frame, true);
        frame->destroy();
    }
    frames.clear();
}

void sprite_media_t::destroy()
{
    unload();
    delete this;
}

void* sprite_media_t::get_interface()
{
    // The cast matters: the class has two bases, and the caller gets an untyped pointer that must
    // address the sprite_t part.
    return frames.empty() ? nullptr : static_cast<sprite_t*>(this);
}

bool sprite_media_t::get_frame(uint32_t index, bool wait, sprite_frame_t** out)
{
    // On either failure *out is left untouched, so callers must go by the result.
    if (index >= frames.size())
        return false;
    void* frame = nullptr;
    if (!frames[index]->ensure_ready(wait, &frame))
        return false;
    *out = static_cast<sprite_frame_t*>(frame);
    return true;
}
