/*
 * Checks a sprite file and records where its palette and frames lie, without copying either. One
 * parser takes the whole file in a single buffer, the other a main item with a separate, optional
 * index; both begin with the same header checks and report the first one that fails. The palette
 * pointer leads into the caller's buffer, which must therefore outlive the layout. Palette
 * conversion is a separate step.
 */
#include "sprite_font/sprite_file.h"

#include <cstring>

namespace {

uint16_t u16_at(const uint8_t* p)
{
    // Low byte first, read singly so that p needs no alignment: 34 12 gives 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32_at(const uint8_t* p)
{
    // The top byte is made unsigned before the shift, as 0x80 or more would overflow an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Header, colour count and the size of the part holding header and palette:
// the checks both forms share, in the order they are made.
sprite_file_check check_header(const uint8_t* data, size_t size, sprite_file_layout* out)
{
    if (!data)
        return sprite_file_check::no_data;
    if (!read_sprite_file_header(data, size, &out->header))
        return sprite_file_check::short_header;
    if (out->header.colour_count != sprite_colour_count)
        return sprite_file_check::colour_count;
    return sprite_file_check::accepted;
}

}  // namespace

bool read_sprite_file_header(const uint8_t* data, size_t size, sprite_file_header* out)
{
    // On failure *out is left untouched.
    if (!data || size < sprite_file_header_size)
        return false;
    out->canvas_width = u16_at(data + 0x04);
    out->canvas_height = u16_at(data + 0x06);
    out->anchor_x = u16_at(data + 0x08);
    out->anchor_y = u16_at(data + 0x0A);
    out->frame_count = u16_at(data + 0x0C);
    out->colour_count = u16_at(data + 0x0E);
    out->info_word = u16_at(data + 0x10);
    out->frame_interval = u16_at(data + 0x12);
    return true;
}

sprite_file_check parse_whole_sprite_file(const uint8_t* data, size_t size, sprite_file_layout* out)
{
    // Cleared before any check, so a rejected file leaves no frames or palette from an earlier
    // parse.
    out->frames.clear();
    out->palette = nullptr;
    const sprite_file_check header = check_header(data, size, out);
    if (header != sprite_file_check::accepted)
        return header;
    if (size < sprite_main_item_size)
        return sprite_file_check::main_size;
    const uint32_t count = out->header.frame_count;
    const uint64_t index_end = uint64_t(sprite_main_item_size) + uint64_t(count) * sprite_index_entry_size;
    if (size < index_end)
        return sprite_file_check::index_size;
    // Has to precede the last entry's lookup, where count - 1 would wrap.
    if (count == 0)
        return sprite_file_check::no_frames;
    // 64 bits: offset + size of the last entry can wrap in 32 and pass a
    // file that does not end where its index says.
    const uint8_t* index = data + sprite_main_item_size;
    const uint8_t* last = index + size_t(count - 1) * sprite_index_entry_size;
    // The last frame must end exactly where the file does: with the index ending at 1000, offset
    // 200 and size 50 require 1250 bytes.
    if (index_end + u32_at(last) + u32_at(last + 4) != size)
        return sprite_file_check::file_length;
    out->frames.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* entry = index + size_t(k) * sprite_index_entry_size;
        const uint64_t start = index_end + u32_at(entry);
        const uint64_t length = u32_at(entry + 4);
        sprite_frame_slot& slot = out->frames[k];
        // A frame reaching past the end is only marked absent, and the others stay usable. Index
        // offsets count from the end of the index, while the stored one counts from the start of
        // the file.
        slot.present = start + length <= size;
        slot.offset = slot.present ? static_cast<uint32_t>(start) : 0;
        slot.size = slot.present ? static_cast<uint32_t>(length) : 0;
    }
    out->palette = data + sprite_file_header_size;
    return sprite_file_check::accepted;
}

sprite_file_check parse_packed_sprite_file(const uint8_t* main, size_t main_size, const uint8_t* index,
                                           size_t index_size, sprite_file_layout* out)
{
    out->frames.clear();
    out->palette = nullptr;
    const sprite_file_check header = check_header(main, main_size, out);
    if (header != sprite_file_check::accepted)
        return header;
    // Must match exactly here, whereas in the whole form more data follows.
    if (main_size != sprite_main_item_size)
        return sprite_file_check::main_size;
    const uint32_t count = out->header.frame_count;
    // A missing index is accepted; the frame sizes then stay 0.
    if (index && index_size != uint64_t(count) * sprite_index_entry_size)
        return sprite_file_check::index_size;
    if (count == 0)
        return sprite_file_check::no_frames;
    out->frames.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        sprite_frame_slot& slot = out->frames[k];
        slot.present = true;
        // The entry's own offset is not read, only its size four bytes in.
        slot.offset = 0;
        slot.size = index ? u32_at(index + size_t(k) * sprite_index_entry_size + 4) : 0;
    }
    out->palette = main + sprite_file_header_size;
    return sprite_file_check::accepted;
}

void convert_sprite_palette(const uint8_t* rgb, bool bits32, uint8_t* out)
{
    // out needs three bytes per colour with bits32 and two without.
    for (uint32_t i = 0; i < sprite_colour_count; ++i) {
        const uint8_t red = rgb[3 * i], green = rgb[3 * i + 1], blue = rgb[3 * i + 2];
        if (bits32) {
            out[3 * i] = blue;
            out[3 * i + 1] = green;
            out[3 * i + 2] = red;
        } else {
            // Keeps the high four bits of each colour: AB, CD, EF becomes 0x0ACE, with the top
            // four bits zero.
            const uint16_t entry = static_cast<uint16_t>((red & 0xF0) << 4 | (green & 0xF0) | blue >> 4);
            // Copied bytewise because out need not be aligned for 16-bit writes.
            std::memcpy(out + 2 * i, &entry, sizeof(entry));
        }
    }
}
