/*
 * Checks one frame record and works out its canvas placement, fitted texture size, uv extent and
 * decoded byte count, so that the caller can refuse a frame before allocating or decoding
 * anything.
 */
#include "sprite_font/sprite_frame_layout.h"

#include "device/texture_formats.h"

sprite_frame_check lay_out_sprite_frame(const uint8_t* record, size_t size, uint32_t expected_size,
                                        const int32_t canvas[2], const caps_summary& caps,
                                        bool allow_conditional_non_pow2, bool bits32, sprite_frame_layout* out)
{
    if (!record)
        return sprite_frame_check::no_data;
    if (size < sprite_frame_record_head_size)
        return sprite_frame_check::short_record;
    if (expected_size != 0 && size != expected_size)
        return sprite_frame_check::wrong_size;
    // The result needs no test, because the checks above already cover both cases in which it
    // returns false.
    read_sprite_frame_record(record, size, canvas, &out->geometry);
    const uint32_t frame[2] = {static_cast<uint32_t>(out->geometry.size[0]),
                               static_cast<uint32_t>(out->geometry.size[1])};
    fit_texture_size_for(caps, allow_conditional_non_pow2, false, 0, frame, out->texture_size);
    if (out->texture_size[0] < frame[0] || out->texture_size[1] < frame[1])
        return sprite_frame_check::too_large;
    // 64 bits: 65535 x 65535 x 4 passes 32.
    const uint64_t bytes = uint64_t(frame[0]) * frame[1] * sprite_pixel_bytes(bits32);
    // The count must fit the 32-bit pixel_bytes; a refusal here leaves geometry and texture_size
    // already written, so out is complete only on accepted.
    if (bytes > 0xFFFFFFFFu)
        return sprite_frame_check::too_large;
    out->pixel_bytes = static_cast<uint32_t>(bytes);
    // A frame 100 wide in a texture 128 wide gets 100 / 128 = 0.78125.
    for (int i = 0; i < 2; ++i)
        out->uv_extent[i] = out->texture_size[i] ? float(frame[i]) / float(out->texture_size[i]) : 0.0f;
    return sprite_frame_check::accepted;
}
