// Fields of the animation and material files: their shared head (a magic
// word, a word not read and a record count), little-endian words, counted
// sizes, names in fixed-size fields, and the walk over the records.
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

// The bytes that hold the head, the record count among them.
constexpr size_t model_file_header_size = 12;
constexpr size_t model_file_record_count_at = 8;

// Whether the head is there and opens with the magic word: check::no_data,
// check::short_header or check::magic when not, else check::accepted.
template <typename check>
check check_model_file_head(const uint8_t* data, size_t size, uint32_t magic)
{
    if (!data)
        return check::no_data;
    if (size < model_file_header_size)
        return check::short_header;
    if (model_u32_at(data) != magic)
        return check::magic;
    return check::accepted;
}

// The records after the head, taken in order. take() does not check: the
// parser tests left() first.
class model_record_reader {
public:
    model_record_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t left() const { return size_ - at_; }
    const uint8_t* take(size_t count)
    {
        const uint8_t* p = data_ + at_;
        at_ += count;
        return p;
    }
    // False, taking nothing, when fewer than four bytes are left.
    bool u32(uint32_t* out)
    {
        if (left() < 4)
            return false;
        *out = model_u32_at(take(4));
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = model_file_header_size;
};
