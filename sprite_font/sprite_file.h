// The sprite file: a 32-byte header, a 256-colour palette, a frame index and
// run-length coded frame records, read either as one file or as a packed
// file whose items are the header with the palette (0), the index (1) and
// each frame's record (k + 2). This half checks the layout and converts the
// palette; it needs no device and touches nothing but the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t sprite_file_header_size = 0x20;
constexpr uint32_t sprite_colour_count = 256;
constexpr uint32_t sprite_palette_file_bytes = 3 * sprite_colour_count;
// Header and palette: the whole of item 0 of a packed file.
constexpr uint32_t sprite_main_item_size = sprite_file_header_size + sprite_palette_file_bytes;
constexpr uint32_t sprite_index_entry_size = 8;

// Every header field is unsigned; bytes 0-3 and 0x14-0x1F are not read.
struct sprite_file_header {
    uint16_t canvas_width;
    uint16_t canvas_height;
    uint16_t anchor_x;
    uint16_t anchor_y;
    uint16_t frame_count;
    uint16_t colour_count;
    uint16_t info_word;
    uint16_t frame_interval;
};

// Why a sprite file was refused; every refusal leaves the sprite without
// frames and without an interface.
enum class sprite_file_check {
    accepted,
    no_data,       // nothing was read
    short_header,  // fewer than 32 bytes
    colour_count,  // a palette of other than 256 colours
    main_size,     // packed item 0 not exactly 800 bytes; a whole file too short for its palette
    index_size,    // packed item 1 not exactly 8 F bytes; a whole file too short for its index
    no_frames,     // frame count 0
    file_length,   // a whole file that does not end exactly with its last index entry's frame
};

// Where one frame's record comes from.
struct sprite_frame_slot {
    // Whole files: whether the index entry's range lies inside the file;
    // a frame without it fails on its own. Packed files: always true.
    bool present;
    // Whole files: the record's first byte, from the start of the file.
    uint32_t offset;
    // Whole files: the record's length. Packed files: the length the index
    // gives the frame's own item, 0 when there is no index (no size check).
    uint32_t size;
};

struct sprite_file_layout {
    sprite_file_header header = {};
    const uint8_t* palette = nullptr;  // 256 x (red, green, blue), inside the data given
    std::vector<sprite_frame_slot> frames;
};

// Reads the header fields; false when fewer than 32 bytes.
bool read_sprite_file_header(const uint8_t* data, size_t size, sprite_file_header* out);

// A whole sprite file of `size` bytes.
sprite_file_check parse_whole_sprite_file(const uint8_t* data, size_t size, sprite_file_layout* out);

// A packed sprite file's item 0 and item 1; index may be null (item 1
// missing or unreadable), and the frames then load without size checks.
sprite_file_check parse_packed_sprite_file(const uint8_t* main, size_t main_size, const uint8_t* index,
                                           size_t index_size, sprite_file_layout* out);

// The palette as the pixels use it: with 32-bit colour 3 bytes an entry,
// blue, green, red (a pixel then adds its alpha byte to read as A8R8G8B8 in
// memory); otherwise one u16 an entry, A4R4G4B4 with the alpha nibble 0.
constexpr uint32_t sprite_palette_bytes(bool bits32)
{
    return bits32 ? 3 * sprite_colour_count : 2 * sprite_colour_count;
}
void convert_sprite_palette(const uint8_t* rgb, bool bits32, uint8_t* out);
