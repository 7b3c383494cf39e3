// Bounded reads over a file in memory. A read past the end yields zeros and
// marks the reader failed, so a parser reads a whole header and checks once.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint16_t load_u16le(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t load_u32le(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t load_u32be(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

class byte_reader {
public:
    byte_reader(const uint8_t* data, size_t size, size_t at = 0)
        : data_(data), size_(size), pos_(at <= size ? at : size), failed_(at > size)
    {
    }

    bool failed() const { return failed_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool has(uint64_t count) const { return count <= remaining(); }

    // The next count bytes, or null (and failed) when fewer are left.
    const uint8_t* take(uint64_t count)
    {
        if (!has(count)) {
            failed_ = true;
            pos_ = size_;
            return nullptr;
        }
        const uint8_t* at = data_ + pos_;
        pos_ += static_cast<size_t>(count);
        return at;
    }

    bool skip(uint64_t count) { return take(count) != nullptr; }

    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }

    uint16_t u16()
    {
        const uint8_t* p = take(2);
        return p ? load_u16le(p) : 0;
    }

    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p ? load_u32le(p) : 0;
    }

    int32_t s32() { return static_cast<int32_t>(u32()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    bool failed_;
};
