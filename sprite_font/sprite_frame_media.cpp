/*
 * Loads one frame of a sprite file into a managed texture. The frame is either given its record at
 * creation or reads it from a packed file in read(); parse() lays the record out and decodes its
 * runs into a pixel buffer, and create_device_objects() copies that buffer into the texture.
 * parse() and create_device_objects() drop their input once done and call unload() on failure, so
 * a null buffer tells the next stage that there is nothing to work on.
 */
#include "sprite_font/sprite_frame_media.h"

#include <cstring>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "sprite_font/sprite_file.h"
#include "sprite_font/sprite_frame_layout.h"
#include "sprite_font/sprite_frame_record.h"

namespace {

// Both kinds of frame start here. The frame holds its own palette reference, so the buffer stays
// alive even if the sprite releases its own first.
sprite_frame_media_t* new_frame(ID3DXBuffer* palette, const int32_t canvas[2])
{
    auto* frame = new sprite_frame_media_t;
    if (palette) {
        palette->AddRef();
        frame->palette = palette;
    }
    frame->canvas[0] = canvas[0];
    frame->canvas[1] = canvas[1];
    return frame;
}

}  // namespace

sprite_frame_media_t* create_sprite_frame_media(ID3DXBuffer* palette, ID3DXBuffer* frame_data,
                                                const int32_t canvas[2])
{
    sprite_frame_media_t* frame = new_frame(palette, canvas);
    if (frame_data) {
        frame_data->AddRef();
        frame->frame_data = frame_data;
    }
    return frame;
}

sprite_frame_media_t* create_separate_sprite_frame_media(ID3DXBuffer* palette, const char* sprite_name,
                                                         uint32_t frame_index, const int32_t canvas[2],
                                                         uint32_t expected_size)
{
    sprite_frame_media_t* frame = new_frame(palette, canvas);
    frame->own_data = 1;
    frame->sprite_name = sprite_name;
    frame->frame_index = frame_index;
    frame->expected_size = expected_size;
    return frame;
}

void sprite_frame_media_t::read()
{
    // A frame given its record has nothing to read. Failing here is silent: frame_data stays null
    // and parse() then unloads.
    if (!own_data || !sprite_name || !g_OpenFile)
        return;
    if (host_file* file = g_OpenFile(sprite_name, 0, 0)) {
        read_file_item_to_buffer(file, frame_index + 2, &frame_data);
        file->close();
    }
}

void sprite_frame_media_t::parse()
{
    if (!palette || !frame_data || !current_gpu) {
        unload();
        return;
    }
    // The palette was converted for one depth; the pixels follow it.
    const uint32_t palette_size = palette->GetBufferSize();
    // The buffer size alone tells the depth: 768 bytes mean 32-bit colour, 512 mean 16-bit, and
    // anything else is refused.
    if (palette_size != sprite_palette_bytes(true) && palette_size != sprite_palette_bytes(false)) {
        unload();
        return;
    }
    bits32 = palette_size == sprite_palette_bytes(true);
    const auto* record = static_cast<const uint8_t*>(frame_data->GetBufferPointer());
    const size_t record_size = frame_data->GetBufferSize();
    sprite_frame_layout layout;
    // Only a frame that read its own item is tested against the size from the index; 0 turns the
    // test off.
    if (lay_out_sprite_frame(record, record_size, own_data ? expected_size : 0, canvas,
                             *current_gpu->get_adapter_caps(), settings.enable_conditional_non_pow2 != 0,
                             bits32 != 0, &layout) != sprite_frame_check::accepted) {
        unload();
        return;
    }
    std::memcpy(size, layout.geometry.size, sizeof(size));
    std::memcpy(offset, layout.geometry.offset, sizeof(offset));
    std::memcpy(placement, layout.geometry.placement, sizeof(placement));
    full_canvas = layout.geometry.full_canvas ? 1 : 0;
    texture_size[0] = static_cast<int32_t>(layout.texture_size[0]);
    texture_size[1] = static_cast<int32_t>(layout.texture_size[1]);
    std::memcpy(uv_extent, layout.uv_extent, sizeof(uv_extent));
    // A frame of no area decodes nothing and gets no texture.
    if (layout.pixel_bytes != 0) {
        if (FAILED(D3DXCreateBuffer(layout.pixel_bytes, &pixels))) {
            pixels = nullptr;
            unload();
            return;
        }
        const uint32_t width = static_cast<uint32_t>(size[0]);
        // The runs follow the record head. Rows are written without padding, as
        // create_device_objects() expects: 10 pixels take 40 bytes with 32-bit colour and 20 with
        // 16-bit.
        decode_sprite_runs(record + sprite_frame_record_head_size, record_size - sprite_frame_record_head_size,
                           width, static_cast<uint32_t>(size[1]), static_cast<const uint8_t*>(palette->GetBufferPointer()),
                           bits32 != 0, static_cast<uint8_t*>(pixels->GetBufferPointer()),
                           size_t(width) * sprite_pixel_bytes(bits32 != 0));
    }
    // From here on only pixels is needed. Nothing here fetches the palette again, so a second
    // parse() would unload the frame.
    release_and_clear(palette);
    release_and_clear(frame_data);
}

void sprite_frame_media_t::create_device_objects()
{
    // Nothing was decoded, after a failure or for a frame of no area, so no texture is made and
    // get_interface() returns null.
    if (!pixels)
        return;
    const D3DFORMAT format = bits32 ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
    if (!current_gpu || !current_gpu->create_texture(static_cast<uint32_t>(texture_size[0]),
                                                     static_cast<uint32_t>(texture_size[1]), 1, 0, format,
                                                     D3DPOOL_MANAGED, &texture)) {
        texture = nullptr;
        unload();
        return;
    }
    // Only the frame's own rectangle is written; the uv extent keeps
    // drawing inside it.
    const RECT area = {0, 0, size[0], size[1]};
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, &area, 0))) {
        unload();
        return;
    }
    const size_t row = size_t(size[0]) * sprite_pixel_bytes(bits32 != 0);
    const auto* source = static_cast<const uint8_t*>(pixels->GetBufferPointer());
    auto* destination = static_cast<uint8_t*>(locked.pBits);
    // Locked rows lie Pitch bytes apart, which may be more than a row of pixels, so each row is
    // copied separately.
    for (int32_t y = 0; y < size[1]; ++y)
        std::memcpy(destination + size_t(y) * size_t(locked.Pitch), source + size_t(y) * row, row);
    texture->UnlockRect(0);
    // The managed pool keeps its own system-memory copy and restores the texture after a device
    // loss, so the decoded pixels can go and on_device_lost() has nothing to do.
    release_and_clear(pixels);
}

void sprite_frame_media_t::unload()
{
    release_and_clear(palette);
    release_and_clear(frame_data);
    release_and_clear(pixels);
    release_and_clear(texture);
}

void sprite_frame_media_t::destroy()
{
    unload();
    delete this;
}

void* sprite_frame_media_t::get_interface()
{
    // The void pointer has to address the sprite_frame_t base, not simply the start of the object.
    return texture ? static_cast<sprite_frame_t*>(this) : nullptr;
}
