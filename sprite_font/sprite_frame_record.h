// One frame of a sprite file: an 8-byte record head (width, height, x, y)
// and run-length coded pixels. Each run is a u16 whose low byte is a pixel
// count n and whose high byte an alpha A: with A = 0, n transparent pixels
// and nothing more; otherwise n palette indices follow, n pixels of alpha A.
// The runs cover the frame row by row, each row left to right, a run
// running on into the next row where one ends.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t sprite_frame_record_head_size = 8;

struct sprite_frame_geometry {
    int32_t size[2];    // width, height
    int32_t offset[2];  // the frame's top-left corner on the canvas
    bool full_canvas;
    // Row r: the weights of the canvas corners (top-left, top-right,
    // bottom-right, bottom-left) that give the frame's corner r, in the same
    // order.
    float placement[16];
};

// Reads the record head and works out where the frame sits on the canvas;
// false when the record is shorter than its head.
//
// Width and height are unsigned. x and y are read as signed 16-bit values,
// so that a frame may hang off the canvas's left or top edge (trimmed
// frames of effects do); an offset of 32768 or more would need a canvas
// wider than any texture holds.
bool read_sprite_frame_record(const uint8_t* record, size_t size, const int32_t canvas[2],
                              sprite_frame_geometry* out);

// The identity when the frame is the whole canvas at (0, 0); otherwise the
// bilinear weights of the canvas corners at the frame's four corners.
void sprite_frame_placement(const int32_t size[2], const int32_t offset[2], const int32_t canvas[2],
                            float placement[16], bool* full_canvas);

// Bytes per decoded pixel: A8R8G8B8 with 32-bit colour, else A4R4G4B4.
constexpr uint32_t sprite_pixel_bytes(bool bits32)
{
    return bits32 ? 4 : 2;
}

// Decodes the runs (the record's bytes after its head) into width x height
// pixels whose rows lie `pitch` bytes apart; palette is the converted
// palette of that depth (convert_sprite_palette). Every pixel of the area is
// written: those of a stream that ends early are 0, as transparent ones
// are, and run pixels beyond the area are dropped.
void decode_sprite_runs(const uint8_t* runs, size_t size, uint32_t width, uint32_t height, const uint8_t* palette,
                        bool bits32, uint8_t* destination, size_t pitch);
