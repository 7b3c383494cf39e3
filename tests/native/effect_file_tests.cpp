// The effect file over generated files: both magics and every version, each
// part type, and the ways a file can go wrong (cut short, counts that the
// bytes left cannot hold or that wrap in 32 bits, geometry past its limits,
// names without a zero).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/effect_file.h"
#include "tools/effect_fixtures.h"

namespace {

// Stands for a whole effect file held in memory.
typedef std::vector<uint8_t> bytes;

// Overwrites four bytes in little-endian order, so 0x18618619 is stored as 19 86 61 18. The caller
// must keep at + 3 inside the file.
void put32(bytes& b, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(value >> (8 * k));
}

// With no out argument the parsed definition is thrown away and only the verdict counts.
effect_file_check parse(const bytes& file, effect_definition* out = nullptr)
{
    effect_definition local;
    // An exact copy, so that a read past the end is caught.
    const bytes exact(file);
    // An empty vector may return a null or a non-null pointer from data(), so the empty case is
    // fixed to null.
    return parse_effect_file(exact.empty() ? nullptr : exact.data(), exact.size(), out ? out : &local);
}

// The same content is written with each header form and must parse to the same definition,
// whichever offset its parts begin at.
TEST(effect_file, the_sample_round_trips_in_both_forms)
{
    effect_fixture fixture = sample_effect_fixture();
    for (bool long_header : {true, false}) {
        fixture.long_header = long_header;
        // The short form accepts no version but 0, while 3 is the highest the long form takes.
        fixture.version = long_header ? 3 : 0;
        const bytes file = build_effect_file(fixture);
        effect_definition e;
        ASSERT_EQ(parse(file, &e), effect_file_check::accepted);
        EXPECT_EQ(e.length, 2000.0f);
        // The parameter is held as a raw word whose bits are a float; copying the bytes reads it
        // back without a numeric conversion.
        float spin;
        std::memcpy(&spin, &e.parameter, 4);
        EXPECT_EQ(spin, 1.5f);
        // Fatal on a mismatch, because the lines below index the parts directly.
        ASSERT_EQ(e.parts.size(), 7u);
        const effect_part_kind kinds[] = {flat_quad, upright_quad, dome,         ring_band,
                                          billboard, animated_mesh, no_part_kind};
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(e.parts[i].kind, kinds[i]) << i;

        effect_part_data& flat = e.parts[0];
        EXPECT_EQ(flat.blend_mode, 1u);
        EXPECT_EQ(flat.texture_name, "flat.spr");
        EXPECT_EQ(flat.position.times, (std::vector<int32_t>{0, 1000}));
        EXPECT_EQ(flat.position.values[1], D3DXVECTOR3(0, 3, 0));
        EXPECT_FLOAT_EQ(flat.angle.lerp(1000), 1.5f);
        EXPECT_EQ(flat.get_color(0), 0xFF008000u);  // halved, no brightness
        EXPECT_EQ(flat.size.values[1], D3DXVECTOR3(4, 2, 1));
        EXPECT_TRUE(flat.is_visible(0));
        EXPECT_FALSE(flat.is_visible(1600));

        // This name fills its 64-byte field with no terminating zero, so the length of the field
        // has to end it.
        EXPECT_EQ(e.parts[1].texture_name, std::string(64, 'u'));  // cut at the field's end
        EXPECT_EQ(e.parts[1].position.values[0], D3DXVECTOR3(1, 0, 0));
        // A dome of R rings with S segments has R x S + 1 vertices and S x (2R - 1) triangles. The
        // sample's counts fit 3 rings of 8: 25 vertices, 40 triangles and 120 indices.
        EXPECT_EQ(e.parts[2].vertex_count, 25u);
        EXPECT_EQ(e.parts[2].triangle_count, 40u);
        EXPECT_EQ(e.parts[2].dome_indices.size(), 120u);
        EXPECT_FALSE(e.parts[3].static_ring);
        // Two vertices per pair, with one pair more than there are segments: 2 x (4 + 1) = 10.
        EXPECT_EQ(e.parts[3].ring_vertices.size(), 10u);
        EXPECT_EQ(e.parts[4].frame_rate_scale, -1.0f);
        EXPECT_EQ(e.parts[4].first_frame, 3u);
        // Key times may be negative and are kept as stored.
        EXPECT_EQ(e.parts[4].position.times, (std::vector<int32_t>{-100, 0, 100}));
        EXPECT_EQ(e.parts[5].mesh_name, "part.msh");
        EXPECT_EQ(e.parts[5].animation_set_name, "part.ani");
        EXPECT_EQ(e.parts[5].texture_name, "skin.spr");
        // Track 5 of the mesh part is skipped, yet the next block follows it.
        EXPECT_EQ(e.parts[6].texture_name, "none.spr");
        EXPECT_EQ(e.parts[6].visibility.count, 1u);
        D3DXMATRIX m;
        EXPECT_FALSE(e.parts[6].get_transform(0, &m));
    }
}

// Version 0 is valid with either header. Versions 1 to 3 need the long one, and anything above is
// refused.
TEST(effect_file, magic_and_version)
{
    const struct {
        bool long_header;
        uint32_t version;
        effect_file_check want;
    } cases[] = {
        {false, 0, effect_file_check::accepted},    {false, 1, effect_file_check::bad_version},
        {false, 3, effect_file_check::bad_version}, {true, 0, effect_file_check::accepted},
        {true, 1, effect_file_check::accepted},     {true, 2, effect_file_check::accepted},
        {true, 3, effect_file_check::accepted},     {true, 4, effect_file_check::bad_version},
        {true, 0xFFFFFFFFu, effect_file_check::bad_version},
    };
    // Only the header form and version change, so the rest of the sample cannot be the cause of a
    // refusal.
    for (const auto& c : cases) {
        effect_fixture fixture = sample_effect_fixture();
        fixture.long_header = c.long_header;
        fixture.version = c.version;
        EXPECT_EQ(parse(build_effect_file(fixture)), c.want) << c.long_header << " " << c.version;
    }
    const bytes good = build_effect_file(sample_effect_fixture());
    // Near misses: wrong letter case, a shifted or cut magic, and a wrong fourth byte. Each
    // literal holds at least four bytes, so the copy below stays inside it.
    for (const char* magic : {"3DE\0", "a3dE", "3de ", "\0\0\0\0", "a3d\0", "3dea"}) {
        bytes file = good;
        std::memcpy(file.data(), magic, 4);
        EXPECT_EQ(parse(file), effect_file_check::bad_magic) << magic;
    }
}

// A mesh part, type 6, has a header of 440 bytes and the other types one of 144. The parser must
// therefore step by the type of each part; stepping by a fixed size would lose the name of the
// part after the mesh.
TEST(effect_file, parts_begin_at_0x20_or_0x100_and_follow_their_headers)
{
    effect_fixture fixture;
    fixture.long_header = false;
    fixture.version = 0;
    effect_fixture_part mesh;
    mesh.type = 6;
    mesh.texture_name = "a";
    effect_fixture_part next;
    next.type = 7;
    next.texture_name = "b";
    effect_fixture_part last;
    last.type = 2;
    last.texture_name = "c";
    fixture.parts = {mesh, next, last};
    // Uses the short form, whose parts begin at 0x20. Part 1 follows the mesh header and part 2 a
    // header of the common size.
    EXPECT_EQ(effect_fixture_part_header_offset(fixture, 1), 0x20u + 440);
    EXPECT_EQ(effect_fixture_part_header_offset(fixture, 2), 0x20u + 440 + 144);
    effect_definition e;
    ASSERT_EQ(parse(build_effect_file(fixture), &e), effect_file_check::accepted);
    ASSERT_EQ(e.parts.size(), 3u);
    EXPECT_EQ(e.parts[1].texture_name, "b");
    EXPECT_EQ(e.parts[2].texture_name, "c");
    EXPECT_EQ(e.parts[2].kind, upright_quad);
}

// A part count of 0 is valid, so the smallest acceptable file is a bare header.
TEST(effect_file, no_parts_parse_to_an_empty_effect)
{
    effect_fixture fixture;
    effect_definition e;
    EXPECT_EQ(parse(build_effect_file(fixture), &e), effect_file_check::accepted);
    EXPECT_TRUE(e.parts.empty());
}

TEST(effect_file, every_truncation_is_refused)
{
    for (bool long_header : {true, false}) {
        effect_fixture fixture = sample_effect_fixture();
        fixture.long_header = long_header;
        // Version 0 is the one value that both header forms accept.
        fixture.version = 0;
        const bytes file = build_effect_file(fixture);
        // Tries every proper prefix, starting with the empty file.
        for (size_t n = 0; n < file.size(); ++n) {
            const bytes cut(file.begin(), file.begin() + ptrdiff_t(n));
            effect_definition e;
            const effect_file_check check = parse(cut, &e);
            // The reason for the refusal depends on where the cut falls, so only the refusal
            // itself is fixed.
            ASSERT_NE(check, effect_file_check::accepted) << n;
            // A refused file must leave no half-read parts behind, even when the cut falls in the
            // last track block.
            ASSERT_TRUE(e.parts.empty()) << n;
        }
        // Bytes after the last block are not read.
        bytes longer = file;
        longer.resize(file.size() + 7, 0xEE);
        EXPECT_EQ(parse(longer), effect_file_check::accepted);
    }
}

// The danger is a product that wraps: 0x1C71C71D x 144 leaves 80 in 32 bits and 0x18618619 x 168
// leaves 104, both of which would pass as a tiny part table.
TEST(effect_file, counts_the_bytes_left_cannot_hold_are_refused_before_anything_is_sized)
{
    const effect_fixture fixture = sample_effect_fixture();
    const bytes good = build_effect_file(fixture);
    // Part counts: huge, and ones whose size wraps in 32 bits (x 144 or x 168).
    for (uint32_t n : {0xFFFFFFFFu, 0x80000000u, 0x1C71C71Du, 0x18618619u}) {
        bytes file = good;
        // The part count lies at offset 0x08 of the header.
        put32(file, 0x08, n);
        EXPECT_EQ(parse(file), effect_file_check::short_parts) << n;
    }
    // One part more than the file holds: its header is read from the track
    // blocks, and the blocks then run short.
    bytes file = good;
    put32(file, 0x08, uint32_t(fixture.parts.size() + 1));
    // Which check fails depends on the track bytes that get read as a header, so no particular
    // code is expected.
    EXPECT_NE(parse(file), effect_file_check::accepted);
    // Key counts of each track of the last part and of the first: huge, and
    // ones whose byte count wraps to a small number in 32 bits (x 16 or x 8).
    for (size_t part : {size_t(0), fixture.parts.size() - 1}) {
        // A track block begins with six 32-bit key counts, one per track, hence the step of 4
        // below.
        const size_t block = effect_fixture_track_block_offset(fixture, part);
        for (uint32_t k = 0; k < 6; ++k)
            for (uint32_t c : {0xFFFFFFFFu, 0x10000000u, 0x20000000u, 0x10000001u, 0x80000000u}) {
                // A fresh copy for each case, so that exactly one count is wrong at a time.
                bytes file = good;
                put32(file, block + 4 * k, c);
                // For example, 0x10000001 keys of 16 bytes come to 16 in 32 bits, and 0x20000000
                // keys of 8 bytes come to 0.
                EXPECT_EQ(parse(file), effect_file_check::short_tracks) << part << " " << k << " " << c;
            }
    }
}

// Both limits keep vertex numbers within 16 bits, which means at most 65536 vertices. A ring needs
// 2 x (n + 1), so 32767 segments are the last that fit. A dome needs the product plus 1: 255 x 257
// gives 65536 and fits, 256 x 256 gives 65537 and does not.
TEST(effect_file, ring_and_dome_limits)
{
    const struct {
        uint8_t type;
        uint32_t first, second;
        effect_file_check want;
    } cases[] = {
        {4, 0, 0, effect_file_check::accepted},
        {4, 32767, 0, effect_file_check::accepted},
        {4, 32768, 0, effect_file_check::bad_ring},
        {4, 0x7FFFFFFFu, 0, effect_file_check::bad_ring},
        {4, 0xFFFFFFFFu, 0, effect_file_check::bad_ring},
        {3, 1, 1, effect_file_check::accepted},
        {3, 0, 4, effect_file_check::bad_dome},
        {3, 4, 0, effect_file_check::bad_dome},
        {3, 1, 65535, effect_file_check::accepted},
        {3, 1, 65536, effect_file_check::bad_dome},
        {3, 255, 257, effect_file_check::accepted},
        {3, 256, 256, effect_file_check::bad_dome},
        {3, 65536, 65536, effect_file_check::bad_dome},
        {3, 0xFFFFFFFFu, 0xFFFFFFFFu, effect_file_check::bad_dome},
        // Only a ring and a dome read those words.
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, effect_file_check::accepted},
        {6, 0, 0, effect_file_check::accepted},
    };
    for (const auto& c : cases) {
        effect_fixture fixture;
        effect_fixture_part part;
        part.type = c.type;
        // The ring reads only this word, while the dome reads it together with dome_segments.
        part.segments = c.first;
        part.dome_segments = c.second;
        fixture.parts = {part};
        effect_definition e;
        EXPECT_EQ(parse(build_effect_file(fixture), &e), c.want) << int(c.type) << " " << c.first << " " << c.second;
        // A refusal leaves the definition without parts, even though the header itself was
        // readable.
        EXPECT_EQ(e.parts.size(), c.want == effect_file_check::accepted ? 1u : 0u);
    }
}

// Each ring is within its own limit, so only a bound on the sum over all parts can refuse this
// file.
TEST(effect_file, geometry_of_many_parts_is_bounded_before_it_is_built)
{
    // Each ring of the largest size is 1.3 MB; a file of 200 of them is 33 KB
    // and asks for 260 MB.
    effect_fixture fixture;
    effect_fixture_part ring;
    ring.type = 4;
    ring.segments = max_ring_segments;
    fixture.parts.assign(200, ring);
    EXPECT_EQ(parse(build_effect_file(fixture)), effect_file_check::too_much_geometry);
    // Shrinking keeps 40 of the same rings, about 52 MB in total, which is still under the bound.
    fixture.parts.resize(40);
    effect_definition e;
    EXPECT_EQ(parse(build_effect_file(fixture), &e), effect_file_check::accepted);
    EXPECT_EQ(e.parts.size(), 40u);
}

TEST(effect_file, names_end_at_their_first_zero_or_their_field)
{
    effect_fixture fixture;
    effect_fixture_part part;
    part.type = 6;
    // The three lengths of 64, 160 and 136 fill their fields completely, so no zero byte ends
    // these names.
    part.texture_name = std::string(64, 't');
    part.mesh_name = std::string(160, 'm');
    part.animation_set_name = std::string(136, 'a');
    fixture.parts = {part};
    // The same object is reused for the second part; the list already holds its own copy of the
    // first.
    part.type = 6;
    // The explicit length keeps the characters after the embedded zero, which the parser must drop
    // to give "ab".
    part.texture_name = std::string("ab\0cd", 5);
    // One character short of the field, so the terminating zero is its last byte.
    part.mesh_name = std::string(159, 'm');
    part.animation_set_name = "";
    fixture.parts.push_back(part);
    bytes file = build_effect_file(fixture);
    // Whatever follows a field without a zero is not part of its name.
    effect_definition e;
    ASSERT_EQ(parse(file, &e), effect_file_check::accepted);
    ASSERT_EQ(e.parts.size(), 2u);
    EXPECT_EQ(e.parts[0].texture_name, std::string(64, 't'));
    EXPECT_EQ(e.parts[0].mesh_name, std::string(160, 'm'));
    EXPECT_EQ(e.parts[0].animation_set_name, std::string(136, 'a'));
    EXPECT_EQ(e.parts[1].texture_name, "ab");
    EXPECT_EQ(e.parts[1].mesh_name, std::string(159, 'm'));
    EXPECT_EQ(e.parts[1].animation_set_name, "");
}

TEST(effect_file, header_words_as_stored)
{
    effect_fixture fixture;
    fixture.length = 0xFFFFFFFFu;  // unsigned, not -1
    fixture.spin = -2.25f;
    effect_definition e;
    ASSERT_EQ(parse(build_effect_file(fixture), &e), effect_file_check::accepted);
    // A float cannot hold 4294967295 and rounds it to 2 to the power of 32. Reading the word as
    // signed would have given -1.
    EXPECT_EQ(e.length, 4294967296.0f);
    float spin;
    std::memcpy(&spin, &e.parameter, 4);
    EXPECT_EQ(spin, -2.25f);
    // No bytes at all is reported separately from a file that is too short.
    EXPECT_EQ(parse(bytes()), effect_file_check::no_data);
}

}  // namespace
