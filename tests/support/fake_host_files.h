// Host file objects for tests: an in-memory file whose reads can be cut
// short, and an INI reader that records every look-up.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "include/host_file.h"

// Holds two separate stores: read() serves bytes, read_item() serves items. Both pass through
// deliverable(), so short_by cuts either kind of read.
class memory_host_file final : public host_file {
public:
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> items;
    bool packed = false;
    // Lets a test announce a size that disagrees with what read() can deliver.
    uint32_t reported_size = 0;       // get_size result when non-zero
    uint32_t short_by = 0;            // every read delivers this many bytes fewer
    // Counts read() and read_item() together, including item reads that are out of range.
    int read_calls = 0;

    uint32_t read(void* dest, uint32_t size) override
    {
        ++read_calls;
        const uint32_t n = deliverable(size, static_cast<uint32_t>(bytes.size()));
        // No position is kept: every call copies from the first byte again.
        std::memcpy(dest, bytes.data(), n);
        return n;
    }
    uint32_t get_size() override { return reported_size ? reported_size : static_cast<uint32_t>(bytes.size()); }
    uint32_t is_packed() override { return packed; }
    uint32_t get_item_size(uint32_t index) override
    {
        return index < items.size() ? static_cast<uint32_t>(items[index].size()) : 0;
    }
    uint32_t read_item(uint32_t index, void** dest) override
    {
        ++read_calls;
        if (index >= items.size())
            return 0;
        // The item's size is both asked and available, so only short_by can shorten the copy. The
        // caller must have room for it at *dest.
        const uint32_t n = deliverable(static_cast<uint32_t>(items[index].size()), static_cast<uint32_t>(items[index].size()));
        std::memcpy(*dest, items[index].data(), n);
        return n;
    }
    void close() override {}

    uint32_t reserved_1() override { return 0; }
    uint32_t reserved_2() override { return 0; }
    uint32_t reserved_3() override { return 0; }
    uint32_t reserved_4() override { return 0; }
    uint32_t reserved_6() override { return 0; }
    uint32_t reserved_8() override { return 0; }
    uint32_t reserved_11() override { return 0; }

private:
    uint32_t deliverable(uint32_t asked, uint32_t available) const
    {
        uint32_t n = asked < available ? asked : available;
        // Stops at zero instead of wrapping: 10 asked, 8 available and short_by 3 give 5, while
        // short_by 8 gives 0.
        return n > short_by ? n - short_by : 0;
    }
};

class recording_ini_file final : public host_ini_file {
public:
    struct lookup {
        std::string section;
        std::string key;
        int32_t default_value;
    };
    std::vector<lookup> lookups;
    std::vector<std::pair<std::string, int32_t>> values;  // keys the "file" holds
    int close_calls = 0;

    uint32_t get_int(const char* section, const char* key, int32_t default_value, int32_t* out) override
    {
        // Recorded before the search, so look-ups of absent keys are listed as well.
        lookups.push_back({section, key, default_value});
        // Only the key is compared, not the section, and the first match wins.
        for (const auto& value : values)
            if (value.first == key) {
                *out = value.second;
                return 1;
            }
        *out = default_value;
        // The default has been stored by now, so *out is set whether or not the key was found.
        return 0;
    }
    // Only counted: the object stays alive, so a test can still look at its records afterwards.
    void close() override { ++close_calls; }
    // String and float look-ups are not recorded and leave the output untouched.
    uint32_t get_string(const char*, const char*, const char*, char*, uint32_t) override { return 0; }
    uint32_t get_float(const char*, const char*, float, float*) override { return 0; }

    uint32_t reserved_0() override { return 0; }
    uint32_t reserved_1() override { return 0; }
    uint32_t reserved_3() override { return 0; }
    uint32_t reserved_4() override { return 0; }
    uint32_t reserved_5() override { return 0; }
    uint32_t reserved_6() override { return 0; }
    uint32_t reserved_7() override { return 0; }
    uint32_t reserved_8() override { return 0; }
    uint32_t reserved_11() override { return 0; }
    uint32_t reserved_12() override { return 0; }
    uint32_t reserved_13() override { return 0; }
};
