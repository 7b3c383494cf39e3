// The animation file: "MINA", a word not read, a record count, then records
// of a u32 type and a 30-byte name. Type 10 holds an animation (bone names
// and a matrix per bone and frame); types 1, 2 and 100 carry bodies that
// are skipped by their sizes; any other type has no body. Reads nothing
// outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/animation.h"

constexpr uint32_t animation_file_magic = 0x414E494D;  // "MINA"
constexpr size_t animation_file_header_size = 12;
constexpr size_t animation_record_head_size = 4 + animation_name_size;

enum class animation_file_check {
    accepted,
    no_data,        // nothing was read
    short_header,   // fewer than 12 bytes
    magic,          // not "MINA"
    record_count,   // more records than the bytes could hold
    truncated,      // a record or its body runs past the end
    no_frames,      // an animation of 0 frames
};

// Every kept animation in file order, time at frame 0. A refused file
// leaves *out empty.
animation_file_check parse_animation_file(const uint8_t* data, size_t size, std::vector<_animation_t>* out);
