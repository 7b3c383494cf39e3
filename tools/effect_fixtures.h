// Effect files made from a description: either magic, any version, parts
// of every type with their key tracks, and the offsets of the fields that
// malformed variants alter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

template <typename Value>
struct effect_fixture_key {
    int32_t time;
    Value value;
};

struct effect_fixture_vector {
    float x, y, z;
};

struct effect_fixture_part {
    uint8_t type = 1;
    int8_t brightness = 0;
    float base_position[3] = {0, 0, 0};
    float width = 1, height = 1, depth = 1;
    uint32_t segments = 0;       // ring segments; dome rings
    uint32_t dome_segments = 0;
    // Written as given into its field; longer than the field is cut, exactly
    // the field's length leaves no zero.
    std::string texture_name;
    uint8_t ring_mapping = 0;
    uint8_t blend_mode = 0;
    float frame_rate_scale = 1;
    uint32_t first_frame = 0;
    std::string mesh_name;       // type 6 only
    std::string animation_set_name;

    std::vector<effect_fixture_key<effect_fixture_vector>> position;
    std::vector<effect_fixture_key<float>> angle;
    std::vector<effect_fixture_key<uint32_t>> colour;  // A8R8G8B8
    std::vector<effect_fixture_key<effect_fixture_vector>> size;
    std::vector<effect_fixture_key<uint32_t>> visibility;
    uint32_t unused_track_keys = 0;  // track 5, filled with a pattern
};

struct effect_fixture {
    bool long_header = true;  // "a3de"; else "3de" and a zero byte
    uint32_t version = 3;
    uint32_t length = 1000;
    float spin = 0;
    std::vector<effect_fixture_part> parts;
};

// Part headers are 144 bytes, 440 for type 6.
size_t effect_fixture_part_header_size(const effect_fixture_part& part);
// Where part i's header begins, and where its track block does.
size_t effect_fixture_part_header_offset(const effect_fixture& effect, size_t part);
size_t effect_fixture_track_block_offset(const effect_fixture& effect, size_t part);

std::vector<uint8_t> build_effect_file(const effect_fixture& effect);

// One part of every type 1 to 6 plus a type 7, with keys on every track:
// a flat quad, an upright quad with a long texture name, a dome of 3 rings
// and 8 segments, an animated ring with disc mapping, a billboard, a mesh
// part, and a part of no kind.
effect_fixture sample_effect_fixture();
