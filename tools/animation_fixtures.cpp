/*
 * Builds animation files in memory as byte vectors, from records that describe either well-formed
 * content or counts and sizes that deliberately disagree with it. The builder writes a header,
 * then the type and name of each record, and picks the body writer by type. All output goes
 * through the small put helpers, which append to one shared vector, so the order of calls is the
 * file layout.
 */
#include "tools/animation_fixtures.h"

#include <cstring>

namespace {

// Writes the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_f32(std::vector<uint8_t>& out, float f)
{
    // Copies the bit pattern; a cast would convert the value, and 100.0f must be stored as
    // 0x42C80000, not as the integer 100.
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    put_u32(out, v);
}

// Always appends 30 bytes. "walk" is followed by 26 zeros, while a name of 30 characters or more
// is cut and has no terminating zero.
void put_name(std::vector<uint8_t>& out, const std::string& name)
{
    uint8_t field[30] = {};
    std::memcpy(field, name.data(), name.size() < sizeof field ? name.size() : sizeof field);
    out.insert(out.end(), field, field + sizeof field);
}

// Returns the real count unless the record overrides it. Only the written number changes; the data
// that follows still has its real length.
uint32_t field(int64_t override_value, uint64_t actual)
{
    return static_cast<uint32_t>(override_value == animation_fixture_actual ? actual : uint64_t(override_value));
}

void put_animation(std::vector<uint8_t>& out, const animation_fixture_record& record)
{
    const uint32_t bones = static_cast<uint32_t>(record.bones.size());
    put_u32(out, field(record.bone_count_field, bones));
    put_u32(out, field(record.frame_count_field, record.frame_count));
    put_f32(out, record.frame_time);
    for (const std::string& bone : record.bones)
        put_name(out, bone);
    // Supplied matrices are written as they are, without checking their number against bones and
    // frames. Otherwise values are generated track by track: 2 bones and 10 frames give 320
    // floats.
    if (!record.matrices.empty()) {
        for (float f : record.matrices)
            put_f32(out, f);
        return;
    }
    for (uint32_t track = 0; track < bones; ++track)
        for (uint32_t frame = 0; frame < record.frame_count; ++frame)
            for (uint32_t e = 0; e < 16; ++e)
                put_f32(out, animation_fixture_element(track, frame, e / 4, e % 4));
}

void put_skipped(std::vector<uint8_t>& out, const animation_fixture_record& record)
{
    put_u32(out, 0xDEADBEEF);
    put_u32(out, record.a);
    put_u32(out, record.b);
    put_u32(out, 0xFEEDFACE);
    // Worked out in 64 bits, so large dimensions don't wrap at 32. Type 100 with 2 and 3 gives 48
    // bytes; type 1 with 3 and 2 gives 3 * 28 = 84.
    const uint64_t size = record.type == 100 ? 8ull * record.a * record.b : uint64_t(record.a) * (4 + 12ull * record.b);
    const uint64_t written = record.body_size == animation_fixture_actual ? size : uint64_t(record.body_size);
    // Bytes that would read as further records if the skip came up short.
    for (uint64_t i = 0; i < written; ++i)
        out.push_back(static_cast<uint8_t>(i % 4 == 0 ? 10 : 0x41 + i % 7));
}

}  // namespace

// Encodes the position in the value, so a misplaced element can be traced: track 1, frame 9, row
// 2, column 3 gives 1155.25. Values stay distinct between tracks for up to 62 frames.
float animation_fixture_element(uint32_t track, uint32_t frame, uint32_t row, uint32_t column)
{
    return float(track) * 1000.0f + float(frame) * 16.0f + float(row * 4 + column) + 0.25f;
}

animation_fixture_record animation_fixture_animation(const std::string& name, std::vector<std::string> bones,
                                                     uint32_t frame_count, float frame_time)
{
    animation_fixture_record record;
    record.type = 10;
    record.name = name;
    record.bones = std::move(bones);
    record.frame_count = frame_count;
    record.frame_time = frame_time;
    return record;
}

animation_fixture_record animation_fixture_skipped(uint32_t type, const std::string& name, uint32_t a, uint32_t b)
{
    animation_fixture_record record;
    record.type = type;
    record.name = name;
    record.a = a;
    record.b = b;
    return record;
}

std::vector<uint8_t> build_animation_file(const animation_fixture& fixture)
{
    std::vector<uint8_t> out;
    put_u32(out, 0x414E494D);
    put_u32(out, 0x12345678);
    put_u32(out, field(fixture.record_count_field, fixture.records.size()));
    for (const animation_fixture_record& record : fixture.records) {
        put_u32(out, record.type);
        put_name(out, record.name);
        // A type outside these four gets no body, so its record is just the 4-byte type and the
        // 30-byte name.
        if (record.type == 10)
            put_animation(out, record);
        else if (record.type == 1 || record.type == 2 || record.type == 100)
            put_skipped(out, record);
    }
    return out;
}

// Skipped records stand before and between the two animations, so a reader reaches "idle" only if
// it sizes each of them correctly. That last animation also repeats a bone name.
animation_fixture sample_animation_fixture()
{
    animation_fixture fixture;
    fixture.records.push_back(animation_fixture_skipped(1, "skin", 3, 2));
    fixture.records.push_back(animation_fixture_animation("walk", {"FL_root", "Bip01 Spine"}, 10, 100.0f));
    fixture.records.push_back(animation_fixture_skipped(100, "grid", 2, 3));
    fixture.records.push_back(animation_fixture_skipped(7, "marker", 0, 0));
    fixture.records.push_back(animation_fixture_skipped(2, "morph", 1, 0));
    fixture.records.push_back(animation_fixture_animation("idle", {"hand", "hand"}, 1, 33.0f));
    return fixture;
}
