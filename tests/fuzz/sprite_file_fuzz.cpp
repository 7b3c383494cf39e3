// A sprite file, whole or packed (an input that opens as the host library's
// packed file), parsed and every accepted frame decoded in both depths into
// rows with a guard band that must stay untouched.
#include <cstdlib>
#include <vector>

#include "host/engine/packed_file_format.h"
#include "sprite_font/sprite_file.h"
#include "sprite_font/sprite_frame_layout.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/sprite_fixtures.h"

namespace {

// Fills the pixel buffer before decoding, so a guard byte with another value afterwards was
// written by the decoder.
constexpr uint8_t guard = 0xA7;
constexpr size_t guard_bytes = 4;

// Lays out one frame record, checks the sizes that come out, and decodes the runs that follow the
// record's head. It does so first at 32 bits and then at the lower depth.
void decode_frame(const uint8_t* record, size_t size, uint32_t expected_size, const sprite_file_layout& layout)
{
    // A small adapter keeps every accepted frame's pixels small.
    caps_summary caps = {};
    caps.max_texture_width = caps.max_texture_height = 512;
    const int32_t canvas[2] = {layout.header.canvas_width, layout.header.canvas_height};
    for (bool bits32 : {true, false}) {
        sprite_frame_layout frame;
        // A refusal ends the whole function, so a frame refused at 32 bits is not tried at the
        // other depth.
        if (lay_out_sprite_frame(record, size, expected_size, canvas, caps, false, bits32, &frame) !=
            sprite_frame_check::accepted)
            return;
        const uint32_t width = uint32_t(frame.geometry.size[0]), height = uint32_t(frame.geometry.size[1]);
        // The texture may be larger than the frame but not smaller, while pixel_bytes counts just
        // the frame's own pixels, without any padding.
        if (frame.texture_size[0] < width || frame.texture_size[1] < height ||
            frame.pixel_bytes != size_t(width) * height * sprite_pixel_bytes(bits32))
            std::abort();
        std::vector<uint8_t> palette(sprite_palette_bytes(bits32));
        convert_sprite_palette(layout.palette, bits32, palette.data());
        const size_t row = size_t(width) * sprite_pixel_bytes(bits32);
        // The decoder is given the pitch, not the row length. For a row of 32 bytes the pitch is
        // 36, and bytes 32 to 35 of that row must still hold the guard value.
        const size_t pitch = row + guard_bytes;
        std::vector<uint8_t> pixels(pitch * height, guard);
        decode_sprite_runs(record + sprite_frame_record_head_size, size - sprite_frame_record_head_size, width,
                           height, palette.data(), bits32, pixels.data(), pitch);
        for (size_t y = 0; y < height; ++y)
            for (size_t i = row; i < pitch; ++i)
                if (pixels[y * pitch + i] != guard)
                    std::abort();
    }
}

void whole(const uint8_t* data, size_t size)
{
    sprite_file_layout layout;
    if (parse_whole_sprite_file(data, size, &layout) != sprite_file_check::accepted)
        return;
    for (const sprite_frame_slot& slot : layout.frames) {
        if (!slot.present)
            continue;
        // The end is added up in 64 bits, so a large offset and size cannot wrap round to a small
        // end that seems to fit.
        if (uint64_t(slot.offset) + slot.size > size)
            std::abort();
        decode_frame(data + slot.offset, slot.size, 0, layout);
    }
}

void packed(const uint8_t* data, size_t size)
{
    uint32_t count = 0;
    std::vector<packed_item> items;
    if (!read_packed_item_count(data, size, size, &count) ||
        !parse_packed_directory(data + packed_file_header_size, size - packed_file_header_size, count, size, &items) ||
        items.empty())
        return;
    // Item 0 is the file's head part and item 1 its index, which may be absent or empty. A null
    // pointer with size 0 then stands for no index.
    const bool has_index = items.size() > 1 && items[1].size != 0;
    sprite_file_layout layout;
    if (parse_packed_sprite_file(data + items[0].offset, items[0].size, has_index ? data + items[1].offset : nullptr,
                                 has_index ? items[1].size : 0, &layout) != sprite_file_check::accepted)
        return;
    // Frame k lies in item k + 2. Adding 2 on the left avoids items.size() - 2, which would wrap
    // to a huge number when there is only one item. Surplus frames or items are left out.
    for (size_t k = 0; k < layout.frames.size() && k + 2 < items.size(); ++k) {
        const packed_item& item = items[k + 2];
        if (item.size != 0)
            decode_frame(data + item.offset, item.size, layout.frames[k].size, layout);
    }
}

}  // namespace

// The magic alone picks the path, so an input that has it but a broken directory is not tried as a
// whole file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (has_packed_file_magic(data, size))
        packed(data, size);
    else
        whole(data, size);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    sprite_fixture small;
    small.canvas[0] = 8;
    small.canvas[1] = 6;
    small.palette.assign(3 * 256, 0x40);
    small.frames.push_back(patterned_sprite_frame(8, 6, 0, 0, 0));
    small.frames.push_back(patterned_sprite_frame(3, 2, -1, 5, 1));
    const sprite_fixture sample = sample_sprite_fixture();
    // Both fixtures are built in both forms, so that each path starts from files it accepts.
    return {build_whole_sprite_file(small), build_packed_sprite_file(small), build_whole_sprite_file(sample),
            build_packed_sprite_file(sample)};
}
