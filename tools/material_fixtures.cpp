/*
 * Serialises a described set of materials into little-endian bytes: a 12-byte header, then for
 * each material a fixed block, its properties and its textures, with a count ahead of each list.
 * The file's and the materials' counts pass through field(), so a description can make them
 * disagree with the records that follow. Payload sizes come from one table, and the sample
 * description uses every type in it.
 */
#include "tools/material_fixtures.h"

#include <cstring>

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t field(int64_t override_value, size_t actual)
{
    // The sentinel is -1, so a count of all ones must be given as 4294967295: as int64_t it
    // differs from the sentinel, and it still truncates to 0xFFFFFFFF.
    return static_cast<uint32_t>(override_value == material_fixture_actual ? uint64_t(actual) : uint64_t(override_value));
}

// Payload bytes that look like property types with payloads, so that a
// skip of the wrong size goes astray instead of landing on a record.
void put_properties(std::vector<uint8_t>& out, const std::vector<uint32_t>& types)
{
    for (uint32_t type : types) {
        put_u32(out, type);
        const uint32_t size = material_fixture_payload_size(type);
        // CA 00 00 00 reads little-endian as 202, itself a type with 96 payload bytes. The sizes
        // are all multiples of 4, so no group is cut short.
        for (uint32_t i = 0; i < size; ++i)
            out.push_back(i % 4 == 0 ? 0xCA : 0x00);
    }
}

void put_filler(std::vector<uint8_t>& out, size_t count, uint8_t value)
{
    out.insert(out.end(), count, value);
}

}  // namespace

uint32_t material_fixture_payload_size(uint32_t type)
{
    switch (type) {
    case 101: return 8;
    case 105: return 16;
    case 202: return 96;
    case 1000: return 56;
    case 1001: return 8;
    case 1002: return 72;
    case 1004: return 92;
    default: return 0;
    }
}

std::vector<uint32_t> every_material_property_type()
{
    return {101, 105, 202, 1000, 1001, 1002, 1004, 1003, 0x7777};
}

std::vector<uint8_t> build_material_file(const material_fixture& fixture)
{
    std::vector<uint8_t> out;
    put_u32(out, 0x4D41544C);
    put_u32(out, 0x00010002);
    put_u32(out, field(fixture.material_count_field, fixture.materials.size()));
    for (const material_fixture_material& material : fixture.materials) {
        put_filler(out, 72, 0x3F);
        put_u32(out, field(material.property_count_field, material.properties.size()));
        put_properties(out, material.properties);
        put_u32(out, field(material.texture_count_field, material.textures.size()));
        for (const material_fixture_texture& texture : material.textures) {
            put_filler(out, 24, 0x5A);
            uint8_t name[256] = {};
            // The zeroed array pads a shorter name with NULs; the cap stops a longer one from
            // overrunning it.
            std::memcpy(name, texture.name.data(), texture.name.size() < sizeof name ? texture.name.size() : sizeof name);
            out.insert(out.end(), name, name + sizeof name);
            // Unlike the counts above, this one has no override.
            put_u32(out, static_cast<uint32_t>(texture.properties.size()));
            put_properties(out, texture.properties);
        }
    }
    return out;
}

material_fixture sample_material_fixture()
{
    material_fixture fixture;
    material_fixture_material first;
    first.properties = every_material_property_type();
    first.textures.push_back({"E:\\art\\skin.dds", {101, 1003}});
    first.textures.push_back({"other.bmp", {}});
    material_fixture_material bare;
    bare.properties = {1001};
    material_fixture_material last;
    last.textures.push_back({"face.tga", every_material_property_type()});
    fixture.materials = {first, bare, last};
    return fixture;
}
