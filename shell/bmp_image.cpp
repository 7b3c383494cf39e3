/*
 * Writes a complete BMP file into one newly created D3DX buffer. The size is worked out and
 * checked first, then the header fields go out one after another, then the rows are copied without
 * their fourth byte. The put_ helpers advance a shared cursor, so the order of their calls is the
 * layout of the header. On success the caller owns the buffer and must release it.
 */
#include "shell/bmp_image.h"

#include <cstddef>
#include <cstring>

#include "platform/d3dx_buffer.h"

namespace {

// The 14-byte file header plus the 40-byte info header; also the offset at which the rows begin.
constexpr uint32_t header_size = 54;
constexpr uint32_t info_header_size = 40;
// 72 dots per inch.
constexpr int32_t pixels_per_metre = 2880;

void put_u16(uint8_t*& at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at += 2;
}

void put_u32(uint8_t*& at, uint32_t value)
{
    // Lowest byte first, as the format demands, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    at += 4;
}

void put_i32(uint8_t*& at, int32_t value) { put_u32(at, static_cast<uint32_t>(value)); }

}  // namespace

bool build_bmp_image(ID3DXBuffer** out, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height)
{
    if (!out || !pixels || width <= 0 || height <= 0)
        return false;
    // Both factors are below 2^33, so the products cannot wrap in 64 bits.
    const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t(3);
    // A 5 x 2 image has 15 colour bytes a row, padded to a stride of 16, so the file takes 54 + 32
    // = 86 bytes.
    const uint64_t file_size = header_size + stride * static_cast<uint64_t>(height);
    // The size field in the header has only 32 bits.
    if (file_size > UINT32_MAX)
        return false;
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXCreateBuffer(static_cast<uint32_t>(file_size), &buffer)))
        return false;

    uint8_t* const file = static_cast<uint8_t*>(buffer->GetBufferPointer());
    uint8_t* at = file;
    *at++ = 'B';
    *at++ = 'M';
    put_u32(at, static_cast<uint32_t>(file_size));
    put_u16(at, 0);
    put_u16(at, 0);
    put_u32(at, header_size);
    put_u32(at, info_header_size);
    put_i32(at, width);
    put_i32(at, height);  // positive: the last row comes first
    put_u16(at, 1);
    put_u16(at, 24);
    put_u32(at, 0);  // uncompressed
    put_u32(at, 0);  // may be 0 when uncompressed
    put_i32(at, pixels_per_metre);
    put_i32(at, pixels_per_metre);
    put_u32(at, 0);
    put_u32(at, 0);

    const size_t row_bytes = static_cast<size_t>(width) * 3;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* source = pixels + static_cast<ptrdiff_t>(r) * pitch;
        // Flips the image: with height 3, source row 0 lands in file row 2.
        uint8_t* row = file + header_size + static_cast<size_t>(height - 1 - r) * static_cast<size_t>(stride);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            row[3 * x] = source[4 * x];
            row[3 * x + 1] = source[4 * x + 1];
            row[3 * x + 2] = source[4 * x + 2];
        }
        // Zeroes the 0 to 3 padding bytes, which the pixel loop does not write.
        std::memset(row + row_bytes, 0, static_cast<size_t>(stride) - row_bytes);
    }
    *out = buffer;
    return true;
}
