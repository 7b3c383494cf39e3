// What a sprite frame's record makes of it before any pixel is decoded:
// its place on the canvas, the texture the adapter gives it and the part of
// that texture the image covers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/caps_summary.h"
#include "sprite_font/sprite_frame_record.h"

struct sprite_frame_layout {
    sprite_frame_geometry geometry;
    uint32_t texture_size[2];
    float uv_extent[2];
    uint32_t pixel_bytes;  // of the decoded w x h pixels, rows packed
};

enum class sprite_frame_check {
    accepted,
    no_data,       // no record: its range lay outside the file, or its item did not read
    short_record,  // shorter than the record head
    wrong_size,    // a packed item whose length differs from its index entry
    too_large,     // the adapter's largest texture is smaller than the frame, or its pixels pass 4 GiB
};

// expected_size 0 means no size check. The texture size is fitted with the
// conditional non-power-of-two setting, no compression and no skipped
// levels.
sprite_frame_check lay_out_sprite_frame(const uint8_t* record, size_t size, uint32_t expected_size,
                                        const int32_t canvas[2], const caps_summary& caps,
                                        bool allow_conditional_non_pow2, bool bits32, sprite_frame_layout* out);
