// The material file: "LTAM", a word not read, a material count, then the
// materials in attribute-id order. Each material is 72 bytes not read, its
// properties, and its textures (24 bytes not read, a 256-byte file name,
// the texture's properties); a property is a u32 type and a payload whose
// size the type gives. Only the first texture of each material is kept, as
// a path into the "Texture" folder beside the material file. Reads nothing
// outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t material_file_magic = 0x4D41544C;  // "LTAM"
constexpr size_t material_file_header_size = 12;
constexpr size_t material_head_size = 72;
constexpr size_t texture_head_size = 24;
constexpr size_t texture_name_size = 256;
// The longest texture path a material entry takes; a longer one leaves its
// entry without a texture.
constexpr size_t max_texture_path_length = 255;

enum class material_file_check {
    accepted,
    no_data,          // nothing was read
    short_header,     // fewer than 12 bytes
    magic,            // not "LTAM"
    material_count,   // more materials than the bytes could hold
    truncated,        // a record or its properties run past the end
};

// Payload bytes of a property of that type; 0 for a type without one.
uint32_t material_property_payload_size(uint32_t type);

// The pieces of a path by the run-time's splitting rule: a drive is the
// first two characters when the second is ':'; the directory runs to the
// last '\' or '/' included; the extension is the last '.' of the rest and
// what follows it; the file name is what lies between. Characters are
// those of the double-byte code page: the second byte of a character is
// never taken for a separator.
struct split_path {
    std::string drive;
    std::string directory;
    std::string file_name;
    std::string extension;
};
split_path split_file_path(const std::string& path);

// "<directory of the material file>Texture\<file name><extension>" of the
// texture name: both drives and the texture's own directory dropped. Empty
// when the path would be longer than max_texture_path_length.
std::string build_texture_path(const std::string& material_name, const std::string& texture_name);

// One path per material in file order; empty for a material without
// textures. A refused file leaves *out empty.
material_file_check parse_material_file(const uint8_t* data, size_t size, const std::string& material_name,
                                        std::vector<std::string>* out);
