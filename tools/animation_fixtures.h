// Animation files made from a small description: records of every type,
// with counts that may be written differently from what follows them so
// that malformed files come from the same description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// No override: the field holds what the record really carries.
constexpr int64_t animation_fixture_actual = -1;

struct animation_fixture_record {
    uint32_t type = 10;
    // Written into the 30-byte field; 30 characters or more leave no NUL.
    std::string name;
    // Type 10.
    std::vector<std::string> bones;
    uint32_t frame_count = 1;
    float frame_time = 100.0f;
    // bones x frame_count matrices of 16 floats, track by track; empty:
    // the pattern of animation_fixture_element.
    std::vector<float> matrices;
    int64_t bone_count_field = animation_fixture_actual;
    int64_t frame_count_field = animation_fixture_actual;
    // Types 1, 2 and 100: the counts of the skipped body.
    uint32_t a = 0;
    uint32_t b = 0;
    int64_t body_size = animation_fixture_actual;  // bytes of body written
};

struct animation_fixture {
    std::vector<animation_fixture_record> records;
    int64_t record_count_field = animation_fixture_actual;
};

// Element (row, column) of the pattern matrix of one track and frame:
// distinct for every track, frame and element.
float animation_fixture_element(uint32_t track, uint32_t frame, uint32_t row, uint32_t column);

animation_fixture_record animation_fixture_animation(const std::string& name, std::vector<std::string> bones,
                                                     uint32_t frame_count, float frame_time);
animation_fixture_record animation_fixture_skipped(uint32_t type, const std::string& name, uint32_t a,
                                                   uint32_t b);

std::vector<uint8_t> build_animation_file(const animation_fixture& fixture);

// Two bones over 10 frames at 100 ms ("walk"), a skipped record of each
// kind and a one-frame animation ("idle") with a bone listed twice.
animation_fixture sample_animation_fixture();
