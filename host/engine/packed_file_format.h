// The host's packed file: one file holding numbered items.
//
//   offset 0   "VPAK"
//   offset 4   u32 item_count
//   offset 8   item_count entries of { u32 offset, u32 size }, offsets from the
//              start of the file
//   then       the items' bytes, anywhere after the directory
//
// All numbers are little-endian. Items are numbered from 0 in directory order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct packed_item {
    uint32_t offset;
    uint32_t size;
};

constexpr char packed_file_magic[4] = {'V', 'P', 'A', 'K'};
constexpr size_t packed_file_header_size = 8;
constexpr size_t packed_file_entry_size = 8;

// True when the first bytes are the packed-file magic.
bool has_packed_file_magic(const uint8_t* data, size_t size);

// The item count of a header, or false when the directory it announces does
// not fit in a file of file_size bytes.
bool read_packed_item_count(const uint8_t* header, size_t header_size, uint64_t file_size, uint32_t* count);

// Parses the directory (the bytes after the header); false when an entry
// reaches past the end of the file.
bool parse_packed_directory(const uint8_t* entries, size_t entries_size, uint32_t count, uint64_t file_size,
                            std::vector<packed_item>* items);

// Builds a packed file of the given items.
std::vector<uint8_t> build_packed_file(const std::vector<std::vector<uint8_t>>& items);
