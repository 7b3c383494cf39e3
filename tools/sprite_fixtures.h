// Sprite files made from known pixels, whole or as the host library's
// packed files, with the pixels that decoding each frame must give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct sprite_fixture_frame {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t x = 0;
    int16_t y = 0;
    std::vector<uint8_t> indices;  // width x height palette indices, row by row
    std::vector<uint8_t> alpha;    // width x height; 0 is transparent
};

struct sprite_fixture {
    uint16_t canvas[2] = {0, 0};
    uint16_t anchor[2] = {0, 0};
    uint16_t info_word = 0;
    uint16_t frame_interval = 0;
    uint16_t colour_count = 256;  // what the header says
    std::vector<uint8_t> palette;  // 256 x (red, green, blue)
    std::vector<sprite_fixture_frame> frames;
};

// A frame filled from its position: indices, alpha runs of several lengths,
// transparent stretches, and runs that go on across row ends.
sprite_fixture_frame patterned_sprite_frame(uint16_t width, uint16_t height, int16_t x, int16_t y, uint32_t seed);

// Canvas 64 x 32, four frames: the whole canvas, 32 x 16 at (16, 8), a wide
// strip hanging off the left edge (runs longer than a row), and 5 x 7.
sprite_fixture sample_sprite_fixture();

// One pixel of a frame: its palette index and alpha.
struct sprite_fixture_texel {
    uint8_t index;
    uint8_t alpha;
};

// One size x size frame anchored at its centre, 100 ms a frame, over the
// palette (256 x (red, green, blue)); texel_at(dx, dy) gives each pixel by
// the offset of its centre from the sprite's, -1 to 1 across.
sprite_fixture centred_sprite_fixture(uint16_t size, std::vector<uint8_t> palette,
                                      const std::function<sprite_fixture_texel(float dx, float dy)>& texel_at);

// Runs for the pixels: one per stretch of equal alpha, at most 255 pixels,
// read on across row ends.
std::vector<uint8_t> encode_sprite_runs(const sprite_fixture_frame& frame);
// The record: width, height, x, y, then the runs.
std::vector<uint8_t> encode_sprite_frame_record(const sprite_fixture_frame& frame);

// Header and palette: the first 800 bytes of a whole file, item 0 of a
// packed one. Header bytes the format leaves unread hold non-zero filler.
std::vector<uint8_t> sprite_main_item(const sprite_fixture& sprite);
// Index entries {offset from the end of the index, size} of records laid
// out one after the other.
std::vector<uint8_t> sprite_index_item(const std::vector<std::vector<uint8_t>>& records);

std::vector<uint8_t> build_whole_sprite_file(const sprite_fixture& sprite);
// Items 0 (header and palette), 1 (index) and k + 2 (record of frame k).
std::vector<std::vector<uint8_t>> packed_sprite_items(const sprite_fixture& sprite);
// The items in the host library's packed-file form.
std::vector<uint8_t> build_packed_sprite_file(const sprite_fixture& sprite);

// What frame `index` decodes to, row by row: A8R8G8B8 values with 32-bit
// colour, else A4R4G4B4 values; transparent pixels 0.
std::vector<uint32_t> expected_sprite_pixels(const sprite_fixture& sprite, size_t index, bool bits32);
