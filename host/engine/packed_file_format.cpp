/*
 * Reads and writes the packed-file layout. Reading takes two steps: read_packed_item_count bounds
 * the item count by the file size, then parse_packed_directory takes that count and the bytes
 * after the header and yields checked offsets and sizes. build_packed_file writes the same layout
 * with the items back to back. The readers set their output only on success.
 */
#include "host/engine/packed_file_format.h"

#include <cstring>

namespace {

uint32_t read_u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void append_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

bool has_packed_file_magic(const uint8_t* data, size_t size)
{
    // The size test comes first so that memcmp does not read past a short buffer.
    return size >= sizeof(packed_file_magic) && std::memcmp(data, packed_file_magic, sizeof(packed_file_magic)) == 0;
}

bool read_packed_item_count(const uint8_t* header, size_t header_size, uint64_t file_size, uint32_t* count)
{
    if (header_size < packed_file_header_size || !has_packed_file_magic(header, header_size))
        return false;
    const uint32_t n = read_u32(header + 4);
    // Computed in 64 bits: in 32 bits a count of 0x20000000 times 8 would wrap to 0 and pass.
    if (packed_file_header_size + uint64_t(n) * packed_file_entry_size > file_size)
        return false;
    *count = n;
    return true;
}

bool parse_packed_directory(const uint8_t* entries, size_t entries_size, uint32_t count, uint64_t file_size,
                            std::vector<packed_item>* items)
{
    if (uint64_t(count) * packed_file_entry_size > entries_size)
        return false;
    const uint64_t directory_end = packed_file_header_size + uint64_t(count) * packed_file_entry_size;
    std::vector<packed_item> parsed;
    parsed.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const packed_item item = {read_u32(entries + i * packed_file_entry_size),
                                  read_u32(entries + i * packed_file_entry_size + 4)};
        // An empty item may carry any offset, since it has no bytes to locate.
        if (item.size != 0 && (item.offset < directory_end || uint64_t(item.offset) + item.size > file_size))
            return false;
        parsed.push_back(item);
    }
    items->swap(parsed);
    return true;
}

std::vector<uint8_t> build_packed_file(const std::vector<std::vector<uint8_t>>& items)
{
    std::vector<uint8_t> out(packed_file_magic, packed_file_magic + sizeof(packed_file_magic));
    append_u32(out, static_cast<uint32_t>(items.size()));
    // The first item follows the directory: items of 3 and 5 bytes get offsets 8 + 16 = 24 and 27.
    uint32_t offset = static_cast<uint32_t>(packed_file_header_size + items.size() * packed_file_entry_size);
    for (const auto& item : items) {
        append_u32(out, offset);
        append_u32(out, static_cast<uint32_t>(item.size()));
        offset += static_cast<uint32_t>(item.size());
    }
    for (const auto& item : items)
        out.insert(out.end(), item.begin(), item.end());
    return out;
}
