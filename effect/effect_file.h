// The effect file: a header (length of one pass, spin rate), part headers
// back to back, then one block of key tracks per part. This half checks the
// layout against the file's size and builds the parts with their tracks and
// geometry in memory; it needs no device and reads nothing outside the bytes
// it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/effect_part.h"

constexpr uint32_t effect_file_header_size = 0x20;      // "3de" files; their parts begin here
constexpr uint32_t effect_file_long_header_size = 0x100;  // "a3de" files
constexpr uint32_t effect_part_header_size = 144;
constexpr uint32_t effect_mesh_part_header_size = 440;  // type 6
constexpr uint32_t effect_track_count = 6;
constexpr uint32_t effect_track_block_head_size = 4 * effect_track_count;
constexpr uint32_t effect_texture_name_size = 64;
constexpr uint32_t effect_mesh_name_size = 160;
constexpr uint32_t effect_animation_name_size = 136;
constexpr uint8_t effect_mesh_part_type = 6;
constexpr uint8_t effect_disc_mapping = 4;

// Bytes per value of track k: position, angle, colour, size, visibility and
// one track nothing reads.
constexpr uint32_t effect_track_value_size[effect_track_count] = {12, 4, 4, 12, 4, 12};

enum effect_track_index : uint32_t {
    position_track = 0,
    angle_track = 1,
    colour_track_index = 2,
    size_track = 3,
    visibility_track = 4,
};

// The fields of a part header that anything reads, names cut at their
// field's end when they hold no zero.
struct effect_part_header {
    uint8_t type = 0;
    int8_t brightness = 0;
    float base_position[3] = {0, 0, 0};
    float width = 0;
    float height = 0;
    float depth = 0;
    uint32_t segments = 0;       // ring segments; dome rings
    uint32_t dome_segments = 0;
    std::string texture_name;
    uint8_t ring_mapping = 0;    // 4: disc mapping
    uint8_t blend_mode = 0;
    float frame_rate_scale = 0;
    uint32_t first_frame = 0;
    std::string mesh_name;       // type 6 only
    std::string animation_set_name;
};

// One track of a block: count keys, values then times, inside the file.
struct effect_track_span {
    const uint8_t* values = nullptr;
    const uint8_t* times = nullptr;
    uint32_t count = 0;
};

struct effect_track_set {
    effect_track_span tracks[effect_track_count];
};

// Why an effect file was refused; every refusal is a failed load.
enum class effect_file_check {
    accepted,
    no_data,
    short_header,   // shorter than the header its magic implies
    bad_magic,
    bad_version,
    short_parts,    // the part headers run past the end
    short_tracks,   // a track block runs past the end
    bad_ring,       // more segments than a ring can hold
    bad_dome,       // no rings or segments, or too many vertices
    too_much_geometry,
};

struct effect_file_layout {
    bool long_header = false;  // "a3de"
    uint32_t version = 0;
    float length = 0;          // milliseconds of one pass
    uint32_t parameter = 0;    // spin rate word, an f32 as stored
    std::vector<effect_part_header> headers;
    std::vector<effect_track_set> tracks;
};

// The parsed effect: what the media offers once its device step is done.
struct effect_definition {
    float length = 0;
    uint32_t parameter = 0;
    std::vector<effect_part_data> parts;
};

// Every part's geometry together stays below this; a file that asks for
// more is refused before anything is allocated (a ring of the largest size
// is about 1.3 MB, and a small file could otherwise name thousands).
constexpr uint64_t max_effect_geometry_bytes = 64u << 20;

// Checks the magic, version and every count against the bytes left before
// sizing anything from it.
effect_file_check parse_effect_file_layout(const uint8_t* data, size_t size, effect_file_layout* out);

// Fills one part from its header and track block, in the order the file's
// tracks depend on (colour before brightness, size before the ring bake).
// Refused when the part's geometry cannot be built.
effect_file_check build_effect_part(const effect_part_header& header, const effect_track_set& tracks,
                                    effect_part_data* out);

// Layout, then every part in place. On refusal out holds no parts.
effect_file_check parse_effect_file(const uint8_t* data, size_t size, effect_definition* out);

// Bytes of geometry a part of this header will hold; 0 for kinds without
// geometry or outside the limits (which the build refuses).
uint64_t effect_part_geometry_bytes(const effect_part_header& header);
