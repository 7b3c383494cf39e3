// Fields of the model files: little-endian words, counted sizes, and names
// in fixed-size fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// A name field is NUL-terminated; one without a NUL keeps all but its last
// byte, as a C string copied into a buffer of the field's size would.
inline size_t fixed_name_length(const uint8_t* field, size_t field_size)
{
    const void* end = std::memchr(field, 0, field_size);
    return end ? size_t(static_cast<const uint8_t*>(end) - field) : field_size - 1;
}

inline std::string read_fixed_name(const uint8_t* field, size_t field_size)
{
    return std::string(reinterpret_cast<const char*>(field), fixed_name_length(field, field_size));
}

// Little-endian reads from bytes the caller has bounded.
inline uint32_t model_u32_at(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Whether count items of unit bytes fit into left bytes, without the
// product wrapping whatever the count.
inline bool model_items_fit(uint64_t count, uint64_t unit, uint64_t left)
{
    return unit == 0 || count <= left / unit;
}
