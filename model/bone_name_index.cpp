/*
 * Maps bone names to tracks with a hash table of slots that point into an array of entries.
 * Adding, finding and rebuilding all probe from the hash, one slot at a time, wrapping at the end.
 */
#include "model/bone_name_index.h"

#include <cstring>

uint32_t bone_name_index::hash(const char* name, size_t length)
{
    // The 32-bit FNV-1a hash, relying on unsigned wrap-around.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<uint8_t>(name[i])) * 16777619u;
    return h;
}

void bone_name_index::reserve(size_t count)
{
    entries_.reserve(count);
    size_t slots = 16;
    // Sizes stay powers of two because the probes mask the hash instead of dividing. A count of 20
    // gives 64 slots, the first size not below 40.
    while (slots < count * 2)
        slots *= 2;
    if (slots > slots_.size())
        grow(slots);
}

void bone_name_index::grow(size_t slot_count)
{
    slots_.assign(slot_count, 0);
    const size_t mask = slot_count - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t at = hash(entries_[i].name, entries_[i].length) & mask;
        // Entries are already distinct, so an empty slot is all that is sought and no names are
        // compared.
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = static_cast<uint32_t>(i + 1);
    }
}

size_t bone_name_index::slot_of(const char* name, size_t length) const
{
    // Needs a table with at least one empty slot, or the mask is wrong or the loop has no end.
    const size_t mask = slots_.size() - 1;
    size_t at = hash(name, length) & mask;
    while (slots_[at] != 0) {
        const bone_name_entry& entry = entries_[slots_[at] - 1];
        if (entry.length == length && std::memcmp(entry.name, name, length) == 0)
            break;
        at = (at + 1) & mask;
    }
    return at;
}

void bone_name_index::assign(const char* name, size_t length, int32_t track)
{
    if (length > bone_name_capacity)
        length = bone_name_capacity;
    // At most half full, so that every probe ends soon at an empty slot.
    if ((entries_.size() + 1) * 2 > slots_.size())
        grow(slots_.empty() ? 16 : slots_.size() * 2);
    // Looked up after any growth, since growing moves the slots.
    const size_t at = slot_of(name, length);
    if (slots_[at] != 0) {
        entries_[slots_[at] - 1].track = track;
        return;
    }
    bone_name_entry entry = {};
    std::memcpy(entry.name, name, length);
    entry.length = static_cast<uint8_t>(length);
    entry.track = track;
    entries_.push_back(entry);
    slots_[at] = static_cast<uint32_t>(entries_.size());
}

int32_t bone_name_index::find(const char* name, size_t length) const
{
    // A longer name is refused here, not cut as in assign.
    if (slots_.empty() || length > bone_name_capacity)
        return -1;
    const size_t at = slot_of(name, length);
    return slots_[at] == 0 ? -1 : entries_[slots_[at] - 1].track;
}

int32_t bone_name_index::find(const char* name) const
{
    return name ? find(name, std::strlen(name)) : -1;
}
