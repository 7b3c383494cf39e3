// Bone names of one animation to their track indices: exact byte-string
// look-up, a name added again takes its new track. Names live in one array
// in the order first added and are found through an open-addressing table,
// so building is linear in the number of names and a look-up touches a
// couple of cache lines, even for tens of thousands of bones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest name a 30-byte field holds, without its NUL.
constexpr size_t bone_name_capacity = 29;

struct bone_name_entry {
    char name[bone_name_capacity + 1];  // NUL-terminated
    uint8_t length;
    int32_t track;
};

class bone_name_index {
public:
    // Room for count names without regrowing the table.
    void reserve(size_t count);
    // A name longer than bone_name_capacity is cut to it.
    void assign(const char* name, size_t length, int32_t track);
    // -1 when the name is not in the index.
    int32_t find(const char* name, size_t length) const;
    int32_t find(const char* name) const;

    size_t size() const { return entries_.size(); }
    const std::vector<bone_name_entry>& entries() const { return entries_; }

private:
    static uint32_t hash(const char* name, size_t length);
    void grow(size_t slot_count);
    // The slot holding the name, or the empty slot where it would go.
    size_t slot_of(const char* name, size_t length) const;

    std::vector<bone_name_entry> entries_;
    std::vector<uint32_t> slots_;  // entry index + 1; 0 is empty
};
