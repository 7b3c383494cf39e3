/*
 * Checks that a host file, or one numbered item of a packed file, is read whole into a new
 * ID3DXBuffer, which the caller must Release. memory_host_file plays the file: it counts the
 * reads, can report a size other than that of its bytes and can deliver too few.
 */
#include <gtest/gtest.h>

#include "base/host_file_access.h"
#include "platform/d3dx_buffer.h"
#include "tests/support/fake_host_files.h"

namespace {

// A marker that is only compared, never followed. Being non-null, it shows a stray null as well as
// a stray buffer.
ID3DXBuffer* const untouched = reinterpret_cast<ID3DXBuffer*>(0x1234);

TEST(read_file_to_buffer, reads_the_whole_file_into_a_buffer_of_its_size)
{
    memory_host_file file;
    file.bytes = {1, 2, 3, 4, 5};
    ID3DXBuffer* out = nullptr;
    ASSERT_TRUE(read_file_to_buffer(&file, &out));
    ASSERT_EQ(out->GetBufferSize(), 5u);
    EXPECT_EQ(std::memcmp(out->GetBufferPointer(), file.bytes.data(), 5), 0);
    out->Release();
}

TEST(read_file_to_buffer, size_limits)
{
    memory_host_file empty;
    ID3DXBuffer* out = untouched;
    EXPECT_FALSE(read_file_to_buffer(&empty, &out));
    EXPECT_EQ(empty.read_calls, 0) << "an empty file is refused before reading";

    memory_host_file largest;
    largest.bytes.assign(max_host_file_size, 0xAB);
    ASSERT_TRUE(read_file_to_buffer(&largest, &out));
    EXPECT_EQ(out->GetBufferSize(), 0xFFFFFFu);
    // 0xFFFFFE is the last index of a buffer of 0xFFFFFF bytes.
    EXPECT_EQ(static_cast<uint8_t*>(out->GetBufferPointer())[0xFFFFFE], 0xAB);
    out->Release();

    memory_host_file too_large;
    // Only the reported size is large and no bytes stand behind it, so the refusal has to come
    // from the size alone.
    too_large.reported_size = max_host_file_size + 1;
    out = untouched;
    EXPECT_FALSE(read_file_to_buffer(&too_large, &out));
    EXPECT_EQ(too_large.read_calls, 0);
    EXPECT_EQ(out, untouched);

    memory_host_file huge;
    // The largest 32-bit size, where adding even 1 would wrap to 0.
    huge.reported_size = 0xFFFFFFFFu;
    EXPECT_FALSE(read_file_to_buffer(&huge, &out));
    EXPECT_EQ(out, untouched);
}

TEST(read_file_to_buffer, a_short_read_fails_and_leaves_out_untouched)
{
    memory_host_file file;
    file.bytes.assign(100, 7);
    file.short_by = 1;
    ID3DXBuffer* out = untouched;
    EXPECT_FALSE(read_file_to_buffer(&file, &out));
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(file.read_calls, 1);
}

TEST(read_file_item_to_buffer, reads_numbered_items)
{
    memory_host_file file;
    file.packed = true;
    // Three items, so index 3 is the first one past the end.
    file.items = {{9, 8, 7}, {}, {1}};
    ID3DXBuffer* out = untouched;
    ASSERT_TRUE(read_file_item_to_buffer(&file, 0, &out));
    ASSERT_EQ(out->GetBufferSize(), 3u);
    EXPECT_EQ(static_cast<uint8_t*>(out->GetBufferPointer())[2], 7);
    out->Release();

    out = untouched;
    EXPECT_FALSE(read_file_item_to_buffer(&file, 1, &out)) << "an empty item";
    EXPECT_FALSE(read_file_item_to_buffer(&file, 3, &out)) << "past the last item";
    EXPECT_EQ(out, untouched);

    file.short_by = 1;
    EXPECT_FALSE(read_file_item_to_buffer(&file, 0, &out));
    EXPECT_EQ(out, untouched);
}

}  // namespace
