/*
 * Serialises an effect description into the bytes of an effect file. build_effect_file writes the
 * file header, then the part headers one after another, then the track blocks in the same part
 * order. The offset functions walk the same layout and rely on the same size helpers and
 * track_block, so a change to what is written moves the offsets with it. Numbers are stored
 * little-endian through put32, floats by their bit pattern.
 */
#include "tools/effect_fixtures.h"

#include <cstring>

namespace {

typedef std::vector<uint8_t> bytes;

void put32(bytes& b, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(value >> (8 * k));
}

void putf(bytes& b, size_t at, float value)
{
    uint32_t bits;
    // Copies the float's bits unchanged; a cast would convert the number instead.
    std::memcpy(&bits, &value, 4);
    put32(b, at, bits);
}

void append32(bytes& b, uint32_t value)
{
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, value);
}

void appendf(bytes& b, float value)
{
    b.resize(b.size() + 4);
    putf(b, b.size() - 4, value);
}

void put_name(bytes& b, size_t at, const std::string& name, size_t field)
{
    // Writes no terminator of its own: a shorter name ends in a zero only because part_header
    // fills its buffer with zeros first.
    std::memcpy(&b[at], name.data(), name.size() < field ? name.size() : field);
}

void append_value(bytes& b, const effect_fixture_vector& v)
{
    appendf(b, v.x);
    appendf(b, v.y);
    appendf(b, v.z);
}
void append_value(bytes& b, float v) { appendf(b, v); }
void append_value(bytes& b, uint32_t v) { append32(b, v); }

template <typename Value>
void append_track(bytes& b, const std::vector<effect_fixture_key<Value>>& keys)
{
    // Values of the whole track come first, then its times, not value and time in pairs.
    for (const auto& key : keys)
        append_value(b, key.value);
    for (const auto& key : keys)
        append32(b, uint32_t(key.time));
}

bytes part_header(const effect_fixture_part& part)
{
    // Zeros here end the short names and fill what is left of the name fields.
    bytes b(effect_fixture_part_header_size(part), 0);
    // Bytes nothing reads hold filler, so that reading them would show.
    for (size_t i = 0x02; i < 0x24; ++i)
        b[i] = 0xA5;
    b[0x86] = b[0x87] = 0xA5;
    b[0x00] = part.type;
    // The cast keeps the two's complement byte: -128 is stored as 0x80.
    b[0x01] = uint8_t(part.brightness);
    for (int k = 0; k < 3; ++k)
        putf(b, 0x24 + 4 * k, part.base_position[k]);
    putf(b, 0x30, part.width);
    putf(b, 0x34, part.height);
    putf(b, 0x38, part.depth);
    put32(b, 0x3C, part.segments);
    put32(b, 0x40, part.dome_segments);
    put_name(b, 0x44, part.texture_name, 64);
    b[0x84] = part.ring_mapping;
    b[0x85] = part.blend_mode;
    putf(b, 0x88, part.frame_rate_scale);
    put32(b, 0x8C, part.first_frame);
    // The two name fields end at 0x130 + 136 = 440, the larger header size; a 144-byte header has
    // no room for them.
    if (part.type == 6) {
        put_name(b, 0x90, part.mesh_name, 160);
        put_name(b, 0x130, part.animation_set_name, 136);
    }
    return b;
}

bytes track_block(const effect_fixture_part& part)
{
    bytes b;
    // Six key counts, 24 bytes, come before the keys, in the same order as the tracks that follow.
    append32(b, uint32_t(part.position.size()));
    append32(b, uint32_t(part.angle.size()));
    append32(b, uint32_t(part.colour.size()));
    append32(b, uint32_t(part.size.size()));
    append32(b, uint32_t(part.visibility.size()));
    append32(b, part.unused_track_keys);
    append_track(b, part.position);
    append_track(b, part.angle);
    append_track(b, part.colour);
    append_track(b, part.size);
    append_track(b, part.visibility);
    // Each unused key takes three value words and one time, 16 bytes, so a reader must step over
    // it by that size.
    for (uint32_t i = 0; i < 3 * part.unused_track_keys; ++i)
        append32(b, 0xDEAD0000u + i);
    for (uint32_t i = 0; i < part.unused_track_keys; ++i)
        append32(b, i * 10);
    return b;
}

size_t file_header_size(const effect_fixture& effect)
{
    return effect.long_header ? 0x100 : 0x20;
}

}  // namespace

size_t effect_fixture_part_header_size(const effect_fixture_part& part)
{
    return part.type == 6 ? 440 : 144;
}

size_t effect_fixture_part_header_offset(const effect_fixture& effect, size_t part)
{
    // In the sample the second header begins at 256 + 144 = 400.
    size_t at = file_header_size(effect);
    for (size_t i = 0; i < part; ++i)
        at += effect_fixture_part_header_size(effect.parts[i]);
    return at;
}

size_t effect_fixture_track_block_offset(const effect_fixture& effect, size_t part)
{
    // Passing the part count gives the end of the last header, where the first track block begins:
    // 256 + 6 x 144 + 440 = 1560 in the sample.
    size_t at = effect_fixture_part_header_offset(effect, effect.parts.size());
    for (size_t i = 0; i < part; ++i)
        at += track_block(effect.parts[i]).size();
    return at;
}

std::vector<uint8_t> build_effect_file(const effect_fixture& effect)
{
    // Header bytes from 0x14 on keep the 0x5A filler, as nothing below overwrites them.
    bytes b(file_header_size(effect), 0x5A);
    // Four bytes are copied either way; for the short magic the fourth is the zero written in the
    // literal.
    std::memcpy(&b[0], effect.long_header ? "a3de" : "3de\0", 4);
    put32(b, 0x04, effect.version);
    put32(b, 0x08, uint32_t(effect.parts.size()));
    put32(b, 0x0C, effect.length);
    putf(b, 0x10, effect.spin);
    for (const effect_fixture_part& part : effect.parts) {
        const bytes h = part_header(part);
        b.insert(b.end(), h.begin(), h.end());
    }
    for (const effect_fixture_part& part : effect.parts) {
        const bytes t = track_block(part);
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

effect_fixture sample_effect_fixture()
{
    effect_fixture e;
    e.length = 2000;
    e.spin = 1.5f;

    effect_fixture_part flat;
    flat.type = 1;
    flat.width = 4;
    flat.height = 2;
    flat.texture_name = "flat.spr";
    flat.blend_mode = 1;
    flat.position = {{0, {0, 1, 0}}, {1000, {0, 3, 0}}};
    flat.angle = {{0, 0.0f}, {2000, 3.0f}};
    flat.colour = {{0, 0xFF00FF00u}, {1000, 0x80FF0000u}};
    flat.size = {{0, {1, 1, 1}}, {1000, {2, 2, 1}}};
    flat.visibility = {{0, 1}, {1500, 0}};
    flat.unused_track_keys = 2;
    e.parts.push_back(flat);

    effect_fixture_part upright;
    upright.type = 2;
    // 127 here and -128 in the dome are the two ends of the signed brightness byte.
    upright.brightness = 127;
    upright.texture_name = std::string(64, 'u');  // no zero inside its field
    upright.colour = {{0, 0xFF00FF00u}};
    upright.base_position[0] = 1;
    upright.position = {{100, {0, 0, 0}}, {200, {0, 0, 1}}};
    e.parts.push_back(upright);

    effect_fixture_part dome;
    dome.type = 3;
    dome.width = 2;
    dome.segments = 3;
    dome.dome_segments = 8;
    dome.brightness = -128;
    dome.texture_name = "dome.spr";
    dome.angle = {{0, 0.0f}, {1000, 1.0f}};
    e.parts.push_back(dome);

    effect_fixture_part ring;
    ring.type = 4;
    ring.width = 1;
    ring.height = 2;
    ring.depth = 1;
    ring.segments = 4;
    ring.ring_mapping = 4;
    ring.texture_name = "ring.spr";
    ring.size = {{0, {1, 1, 1}}, {500, {2, 2, 2}}};
    e.parts.push_back(ring);

    effect_fixture_part board;
    board.type = 5;
    board.width = 3;
    board.height = 5;
    board.texture_name = "board.spr";
    board.frame_rate_scale = -1;
    board.first_frame = 3;
    // The first time is negative and is stored as 0xFFFFFF9C, so times must be read back as
    // signed.
    board.position = {{-100, {1, 1, 1}}, {0, {2, 2, 2}}, {100, {3, 3, 3}}};
    e.parts.push_back(board);

    effect_fixture_part mesh;
    mesh.type = 6;
    mesh.texture_name = "skin.spr";
    mesh.mesh_name = "part.msh";
    mesh.animation_set_name = "part.ani";
    mesh.size = {{0, {1, 2, 3}}};
    mesh.unused_track_keys = 1;
    e.parts.push_back(mesh);

    effect_fixture_part none;
    // Type 7 takes the 144-byte header, as does every type but 6.
    none.type = 7;
    none.texture_name = "none.spr";
    none.visibility = {{0, 1}};
    e.parts.push_back(none);
    return e;
}
