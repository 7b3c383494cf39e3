/*
 * Turns frames of palette indices and alphas into sprite file bytes, and works out separately the
 * pixels that decoding them should give. Frames become run-coded records, and an index is built
 * from the sizes of those records. Header, index and records then form one item list, which is
 * either joined end to end or handed to build_packed_file. The expected pixels come straight from
 * the frame and palette, not from the encoded bytes, so a mistake in the encoder can't hide
 * itself.
 */
#include "tools/sprite_fixtures.h"

#include <cstddef>
#include <utility>

#include "host/engine/packed_file_format.h"

namespace {

// Low byte first; bits above 16 are dropped, so a frame count of 65536 would be stored as 0.
void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

sprite_fixture_frame patterned_sprite_frame(uint16_t width, uint16_t height, int16_t x, int16_t y, uint32_t seed)
{
    sprite_fixture_frame frame;
    frame.width = width;
    frame.height = height;
    frame.x = x;
    frame.y = y;
    const size_t count = size_t(width) * height;
    frame.indices.resize(count);
    frame.alpha.resize(count);
    // Stretches of one alpha, some shorter than a row, some longer than a
    // run can hold, most crossing a row end somewhere.
    static const uint32_t lengths[] = {1, 3, 17, 255, 300, 40, 2, 9};
    // Nine alphas against eight lengths, so a length meets a different alpha each time it comes
    // round.
    static const uint8_t alphas[] = {0xFF, 0x00, 0x80, 0x7F, 0x01, 0x00, 0x10, 0xF0, 0x3C};
    size_t at = 0;
    // With seed 0 the stretches begin as 1 pixel of 0xFF, 3 of 0x00, 17 of 0x00 and 255 of 0x10.
    // The two transparent neighbours merge into one run of 20 when encoded.
    for (uint32_t stretch = seed; at < count; ++stretch) {
        const size_t length = lengths[stretch % 8];
        const uint8_t alpha = alphas[(stretch * 5 + seed) % 9];
        for (size_t i = 0; i < length && at < count; ++i, ++at)
            frame.alpha[at] = alpha;
    }
    // Wraps at 256: column 2, row 1 with seed 1 gives 14 + 13 + 31 = 58. A zero width leaves count
    // at 0, so the division is never reached.
    for (size_t i = 0; i < count; ++i)
        frame.indices[i] = static_cast<uint8_t>((i % width) * 7 + (i / width) * 13 + seed * 31);
    return frame;
}

sprite_fixture sample_sprite_fixture()
{
    sprite_fixture sprite;
    sprite.canvas[0] = 64;
    sprite.canvas[1] = 32;
    sprite.anchor[0] = 32;
    sprite.anchor[1] = 30;
    sprite.info_word = 0x1234;
    sprite.frame_interval = 120;
    sprite.palette.resize(3 * 256);
    for (uint32_t i = 0; i < 256; ++i) {
        sprite.palette[3 * i] = static_cast<uint8_t>(i);
        sprite.palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        sprite.palette[3 * i + 2] = static_cast<uint8_t>(i * 37 + 11);
    }
    sprite.frames.push_back(patterned_sprite_frame(64, 32, 0, 0, 0));
    sprite.frames.push_back(patterned_sprite_frame(32, 16, 16, 8, 1));
    sprite.frames.push_back(patterned_sprite_frame(300, 3, -4, 2, 2));
    sprite.frames.push_back(patterned_sprite_frame(5, 7, 1, 0, 3));
    return sprite;
}

sprite_fixture centred_sprite_fixture(uint16_t size, std::vector<uint8_t> palette,
                                      const std::function<sprite_fixture_texel(float dx, float dy)>& texel_at)
{
    sprite_fixture sprite;
    sprite.canvas[0] = sprite.canvas[1] = size;
    sprite.anchor[0] = sprite.anchor[1] = uint16_t(size / 2);
    sprite.frame_interval = 100;
    sprite.palette = std::move(palette);
    sprite_fixture_frame frame;
    frame.width = frame.height = size;
    // Pixel centres lie half a pixel inside the edges: for size 4, centre is 1.5 and half is 2, so
    // x runs from -0.75 to 0.75 and never reaches -1 or 1.
    const float centre = (float(size) - 1.0f) / 2.0f, half = float(size) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const sprite_fixture_texel texel = texel_at((float(x) - centre) / half, (float(y) - centre) / half);
            frame.indices.push_back(texel.index);
            frame.alpha.push_back(texel.alpha);
        }
    sprite.frames.push_back(frame);
    return sprite;
}

// Each run is a length byte, an alpha byte and, unless alpha is 0, one index per pixel. 300 pixels
// of alpha 0x80 become runs of 255 and 45, 304 bytes in all; 300 transparent ones take 4. Both
// frame vectors must hold width x height entries; an empty frame gives no bytes.
std::vector<uint8_t> encode_sprite_runs(const sprite_fixture_frame& frame)
{
    std::vector<uint8_t> runs;
    const size_t count = size_t(frame.width) * frame.height;
    size_t at = 0;
    while (at < count) {
        const uint8_t alpha = frame.alpha[at];
        size_t length = 1;
        while (length < 255 && at + length < count && frame.alpha[at + length] == alpha)
            ++length;
        runs.push_back(static_cast<uint8_t>(length));
        runs.push_back(alpha);
        if (alpha != 0)
            runs.insert(runs.end(), frame.indices.begin() + std::ptrdiff_t(at), frame.indices.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    return runs;
}

std::vector<uint8_t> encode_sprite_frame_record(const sprite_fixture_frame& frame)
{
    std::vector<uint8_t> record;
    put16(record, frame.width);
    put16(record, frame.height);
    // The cast keeps the two's complement bits: -4 is stored as 0xFFFC.
    put16(record, static_cast<uint16_t>(frame.x));
    put16(record, static_cast<uint16_t>(frame.y));
    const std::vector<uint8_t> runs = encode_sprite_runs(frame);
    record.insert(record.end(), runs.begin(), runs.end());
    return record;
}

std::vector<uint8_t> sprite_main_item(const sprite_fixture& sprite)
{
    std::vector<uint8_t> out = {0xA5, 0x5A, 0xC3, 0x3C};
    put16(out, sprite.canvas[0]);
    put16(out, sprite.canvas[1]);
    put16(out, sprite.anchor[0]);
    put16(out, sprite.anchor[1]);
    put16(out, static_cast<uint16_t>(sprite.frames.size()));
    put16(out, sprite.colour_count);
    put16(out, sprite.info_word);
    put16(out, sprite.frame_interval);
    // The filler climbs from 0xE1 to 0xFF and the twelfth byte wraps to 0x02, so none is zero.
    for (int i = 0; i < 12; ++i)
        out.push_back(static_cast<uint8_t>(0xE1 + 3 * i));
    out.insert(out.end(), sprite.palette.begin(), sprite.palette.end());
    return out;
}

// Records of 10 and 24 bytes give the entries {0, 10} and {10, 24}. Records must later be laid out
// in this same order with no gaps, or the offsets point to the wrong place.
std::vector<uint8_t> sprite_index_item(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> out;
    uint32_t offset = 0;
    for (const auto& record : records) {
        put32(out, offset);
        put32(out, static_cast<uint32_t>(record.size()));
        offset += static_cast<uint32_t>(record.size());
    }
    return out;
}

std::vector<std::vector<uint8_t>> packed_sprite_items(const sprite_fixture& sprite)
{
    std::vector<std::vector<uint8_t>> records;
    for (const auto& frame : sprite.frames)
        records.push_back(encode_sprite_frame_record(frame));
    std::vector<std::vector<uint8_t>> items = {sprite_main_item(sprite), sprite_index_item(records)};
    items.insert(items.end(), records.begin(), records.end());
    return items;
}

std::vector<uint8_t> build_whole_sprite_file(const sprite_fixture& sprite)
{
    std::vector<uint8_t> out;
    for (const auto& item : packed_sprite_items(sprite))
        out.insert(out.end(), item.begin(), item.end());
    return out;
}

std::vector<uint8_t> build_packed_sprite_file(const sprite_fixture& sprite)
{
    return build_packed_file(packed_sprite_items(sprite));
}

// index must be below the frame count, and the palette must cover the indices of all pixels that
// aren't transparent.
std::vector<uint32_t> expected_sprite_pixels(const sprite_fixture& sprite, size_t index, bool bits32)
{
    const sprite_fixture_frame& frame = sprite.frames[index];
    std::vector<uint32_t> out(size_t(frame.width) * frame.height, 0);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t a = frame.alpha[i];
        if (a == 0)
            continue;
        const uint8_t* rgb = &sprite.palette[3 * size_t(frame.indices[i])];
        if (bits32)
            out[i] = a << 24 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        else
            out[i] = (a & 0xF0) << 8 | (rgb[0] & 0xF0u) << 4 | (rgb[1] & 0xF0u) | rgb[2] >> 4;
    }
    return out;
}
