/*
 * Reads the item count, then the directory behind the header, and reads each byte of the accepted
 * items into a volatile, so that the reads are really made.
 */
#include "host/engine/packed_file_format.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t count = 0;
    if (!read_packed_item_count(data, size, size, &count))
        return 0;
    std::vector<packed_item> items;
    if (!parse_packed_directory(data + packed_file_header_size, size - packed_file_header_size, count, size, &items))
        return 0;
    // Every accepted item must lie inside the input.
    volatile uint8_t sink = 0;
    for (const packed_item& item : items)
        for (uint32_t i = 0; i < item.size; ++i)
            sink = sink ^ data[item.offset + i];
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    // One seed has an empty item between two filled ones, the other no items.
    return {build_packed_file({{1, 2, 3}, {}, {4, 5, 6, 7, 8}}), build_packed_file({})};
}
