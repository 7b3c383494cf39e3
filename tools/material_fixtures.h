// Material files made from a small description: materials with properties
// of any type and textures with their own properties, with counts that may
// be written differently from what follows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t material_fixture_actual = -1;

struct material_fixture_texture {
    // Written into the 256-byte field; 256 characters or more leave no NUL.
    std::string name;
    std::vector<uint32_t> properties;  // types; payloads sized by type
};

struct material_fixture_material {
    std::vector<uint32_t> properties;
    std::vector<material_fixture_texture> textures;
    int64_t property_count_field = material_fixture_actual;
    int64_t texture_count_field = material_fixture_actual;
};

struct material_fixture {
    std::vector<material_fixture_material> materials;
    int64_t material_count_field = material_fixture_actual;
};

// The payload bytes the file format gives each property type (0 for a
// type without payload), written down here on their own so that a parser
// that sizes a type wrongly reads the wrong next record.
uint32_t material_fixture_payload_size(uint32_t type);

// Every type with a payload, a type without one (1003) and an unknown one.
std::vector<uint32_t> every_material_property_type();

std::vector<uint8_t> build_material_file(const material_fixture& fixture);

// Three materials: one with every property type and two textures (the
// first with a drive and directory), one without textures, one with a
// texture whose properties are every type.
material_fixture sample_material_fixture();
