/*
 * Turns a frame's record into its place on the canvas and into plain pixels. The head is read and
 * passed on to the placement step, which expresses the frame's corners as weights of the canvas
 * corners. Decoding is a separate call: it builds a table of whole pixels without alpha from the
 * converted palette, then one loop shared by both colour depths reads the runs and writes through
 * a cursor that handles row ends. The caller owns all buffers, and the destination must hold
 * height rows at the given pitch.
 */
#include "sprite_font/sprite_frame_record.h"

#include <cstring>

#include "sprite_font/sprite.h"
#include "sprite_font/sprite_file.h"

namespace {

// A canvas side of 0 has no meaningful placement; 0 keeps it finite.
float ratio(int32_t value, int32_t side)
{
    return side != 0 ? float(value) / float(side) : 0.0f;
}

// Walks the frame's pixels in row-major order at the destination's pitch.
// Offsets rather than pointers, so that stepping past the last row forms no
// pointer outside the destination.
template <typename pixel>
class pixel_cursor {
public:
    // The width must not be 0: there would be no room in a row and the write loops would never
    // end. The cursor does not know the height either, so the caller must limit the counts.
    pixel_cursor(uint8_t* destination, size_t pitch, uint32_t width)
        : destination_(destination), pitch_(pitch), width_(width)
    {
    }

    // Writes count pixels, make(i) giving the i-th, running on into the
    // next rows where one ends.
    template <typename maker>
    void write(uint64_t count, maker make)
    {
        uint64_t done = 0;
        while (count != 0) {
            // With width 4, column 3 and count 3, the first pass writes one pixel and wraps, and
            // the second writes two at the start of the next row; done keeps make(i) counting 0,
            // 1, 2 across the break.
            const uint32_t room = width_ - column_;
            const uint32_t span = count < room ? static_cast<uint32_t>(count) : room;
            uint8_t* out = destination_ + row_ + size_t(column_) * sizeof(pixel);
            for (uint32_t i = 0; i < span; ++i) {
                const pixel value = make(done + i);
                // Copied bytewise, so the destination need not be aligned for the pixel type.
                std::memcpy(out + size_t(i) * sizeof(pixel), &value, sizeof(pixel));
            }
            advance(span);
            done += span;
            count -= span;
        }
    }

    void zero(uint64_t count)
    {
        while (count != 0) {
            const uint32_t room = width_ - column_;
            const uint32_t span = count < room ? static_cast<uint32_t>(count) : room;
            std::memset(destination_ + row_ + size_t(column_) * sizeof(pixel), 0, size_t(span) * sizeof(pixel));
            advance(span);
            count -= span;
        }
    }

private:
    void advance(uint32_t span)
    {
        column_ += span;
        // A span is at most the room left in the row, so the column meets the width exactly and
        // cannot jump past it.
        if (column_ == width_) {
            column_ = 0;
            row_ += pitch_;
        }
    }

    uint8_t* destination_;
    size_t pitch_;
    uint32_t width_;
    uint32_t column_ = 0;
    size_t row_ = 0;
};

// For a 2 x 2 frame, the bytes 03 00 02 FF 05 07 give three transparent pixels, then one opaque
// pixel of colour 5; the run's second pixel lies beyond the area and is dropped.
template <typename pixel, typename alpha_part>
void decode_with(const uint8_t* runs, size_t size, uint32_t width, uint32_t height, const pixel* table,
                 alpha_part alpha_bits, uint8_t* destination, size_t pitch)
{
    uint64_t left = uint64_t(width) * height;
    pixel_cursor<pixel> cursor(destination, pitch, width);
    size_t at = 0;
    // at never passes size, so the subtraction cannot wrap. A single byte left over is no run head
    // and is ignored.
    while (left != 0 && size - at >= 2) {
        uint64_t count = runs[at];
        const uint32_t alpha = runs[at + 1];
        at += 2;
        if (alpha == 0) {
            count = count < left ? count : left;
            cursor.zero(count);
            left -= count;
            continue;
        }
        // A stream that ends inside a run's indices gives what it holds.
        const size_t available = size - at;
        // Tested before the count is limited to the area, so it says whether the stream itself is
        // short: a run of 5 with 3 index bytes left gives 3 pixels and ends decoding.
        const bool cut = count > available;
        if (cut)
            count = available;
        count = count < left ? count : left;
        const uint8_t* indices = runs + at;
        const pixel a = alpha_bits(alpha);
        // Table entries have their alpha bits clear, so the OR sets them; a byte index cannot
        // leave the 256-entry table.
        cursor.write(count, [indices, table, a](uint64_t i) { return static_cast<pixel>(table[indices[i]] | a); });
        left -= count;
        at += static_cast<size_t>(count);
        if (cut)
            break;
    }
    cursor.zero(left);
}

}  // namespace

bool read_sprite_frame_record(const uint8_t* record, size_t size, const int32_t canvas[2],
                              sprite_frame_geometry* out)
{
    if (!record || size < sprite_frame_record_head_size)
        return false;
    // Values are little-endian: 2C 01 is 300. For the offsets, FE FF is -2.
    out->size[0] = record[0] | record[1] << 8;
    out->size[1] = record[2] | record[3] << 8;
    out->offset[0] = static_cast<int16_t>(record[4] | record[5] << 8);
    out->offset[1] = static_cast<int16_t>(record[6] | record[7] << 8);
    sprite_frame_placement(out->size, out->offset, canvas, out->placement, &out->full_canvas);
    return true;
}

void sprite_frame_placement(const int32_t size[2], const int32_t offset[2], const int32_t canvas[2],
                            float placement[16], bool* full_canvas)
{
    *full_canvas = size[0] == canvas[0] && size[1] == canvas[1] && offset[0] == 0 && offset[1] == 0;
    if (*full_canvas) {
        std::memcpy(placement, identity_matrix, sizeof(identity_matrix));
        return;
    }
    // A 100 x 50 frame at (50, 25) on a 200 x 100 canvas has a = b = 0.25 and c = d = 0.75; its
    // first row of weights is 0.5625, 0.1875, 0.0625, 0.1875.
    const float a = ratio(offset[0], canvas[0]);
    const float b = ratio(offset[1], canvas[1]);
    const float c = ratio(offset[0] + size[0], canvas[0]);
    const float d = ratio(offset[1] + size[1], canvas[1]);
    // Frame corners top-left (a, b), top-right (c, b), bottom-right (c, d),
    // bottom-left (a, d).
    const float corners[4][2] = {{a, b}, {c, b}, {c, d}, {a, d}};
    // Each row sums to 1, also for corners off the canvas, where some weights turn negative.
    for (int r = 0; r < 4; ++r) {
        const float u = corners[r][0], v = corners[r][1];
        placement[4 * r + 0] = (1 - u) * (1 - v);
        placement[4 * r + 1] = u * (1 - v);
        placement[4 * r + 2] = u * v;
        placement[4 * r + 3] = (1 - u) * v;
    }
}

void decode_sprite_runs(const uint8_t* runs, size_t size, uint32_t width, uint32_t height, const uint8_t* palette,
                        bool bits32, uint8_t* destination, size_t pitch)
{
    // Keeps a zero width away from the cursor.
    if (width == 0 || height == 0)
        return;
    // Without runs the loop is skipped and the whole area is zeroed.
    if (!runs)
        size = 0;
    if (bits32) {
        uint32_t table[sprite_colour_count];
        for (uint32_t i = 0; i < sprite_colour_count; ++i)
            table[i] = palette[3 * i] | palette[3 * i + 1] << 8 | uint32_t(palette[3 * i + 2]) << 16;
        decode_with<uint32_t>(runs, size, width, height, table, [](uint32_t a) { return a << 24; }, destination,
                              pitch);
    } else {
        uint16_t table[sprite_colour_count];
        // The 16-bit palette already holds whole entries, so its 512 bytes are copied as they are.
        std::memcpy(table, palette, sizeof(table));
        // Only the upper four alpha bits survive: 0x9C becomes 0x9000, and alphas below 16 become
        // 0.
        decode_with<uint16_t>(runs, size, width, height, table,
                              [](uint32_t a) { return static_cast<uint16_t>((a & 0xF0) << 8); }, destination, pitch);
    }
}
