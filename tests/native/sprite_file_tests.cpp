// The sprite file's layout checks over generated files: whole files and the
// items of packed ones, cut and altered in every way the format can go
// wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sprite_font/sprite_file.h"
#include "tools/sprite_fixtures.h"

namespace {

typedef std::vector<uint8_t> bytes;

// Stores the low 16 bits of value in little-endian order. There is no bounds check, so at + 1 must
// already lie inside b; callers build the file first and patch it afterwards.
void put16(bytes& b, size_t at, uint32_t value)
{
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Two put16 calls, low half first. For 0x80000010 the bytes are 10 00 00 80.
void put32(bytes& b, size_t at, uint32_t value)
{
    put16(b, at, value & 0xFFFF);
    put16(b, at + 2, value >> 16);
}

uint32_t u32(const bytes& b, size_t at)
{
    // The top byte is widened before its shift because a byte of 0x80 or more shifted by 24 does
    // not fit a signed int. The lower three bytes stay within int after promotion.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Parses from a private copy that is gone when the function returns. layout.palette points into
// the parsed buffer, so a caller that goes through here may read the header and the frame slots
// but not the palette; the test that checks the palette calls the parser directly.
sprite_file_check parse_whole(const bytes& file, sprite_file_layout* layout = nullptr)
{
    sprite_file_layout local;
    // A copy of exactly the file's size, so that a read past it is caught.
    const bytes exact(file);
    // An empty vector's data() may or may not be null, so the empty file is passed as an explicit
    // null pointer to make that case the same everywhere.
    return parse_whole_sprite_file(exact.empty() ? nullptr : exact.data(), exact.size(), layout ? layout : &local);
}

// Index entry k of a whole file.
size_t entry_at(uint32_t k)
{
    // The index starts right after the main item, and an entry holds the offset at +0 and the size
    // at +4. With an 800-byte main item and 8-byte entries, entry 3 starts at 800 + 24 = 824.
    return sprite_main_item_size + size_t(k) * sprite_index_entry_size;
}

TEST(sprite_file, the_generated_file_parses_in_both_forms)
{
    const sprite_fixture sprite = sample_sprite_fixture();
    const bytes file = build_whole_sprite_file(sprite);
    sprite_file_layout layout;
    ASSERT_EQ(parse_whole_sprite_file(file.data(), file.size(), &layout), sprite_file_check::accepted);
    EXPECT_EQ(layout.header.canvas_width, 64);
    EXPECT_EQ(layout.header.canvas_height, 32);
    EXPECT_EQ(layout.header.anchor_x, 32);
    EXPECT_EQ(layout.header.anchor_y, 30);
    EXPECT_EQ(layout.header.info_word, 0x1234);
    EXPECT_EQ(layout.header.frame_interval, 120);
    // The palette is a pointer into the caller's buffer and not a copy, so file has to outlive
    // layout.
    EXPECT_EQ(layout.palette, file.data() + sprite_file_header_size);
    ASSERT_EQ(layout.frames.size(), sprite.frames.size());
    for (size_t k = 0; k < sprite.frames.size(); ++k) {
        const bytes record = encode_sprite_frame_record(sprite.frames[k]);
        const sprite_frame_slot& slot = layout.frames[k];
        ASSERT_TRUE(slot.present) << k;
        ASSERT_EQ(slot.size, record.size()) << k;
        // This has to stop the test before the next line, which would otherwise form iterators
        // past the end of file.
        ASSERT_LE(size_t(slot.offset) + slot.size, file.size()) << k;
        EXPECT_EQ(bytes(file.begin() + slot.offset, file.begin() + slot.offset + slot.size), record) << k;
    }

    // Item 0 is the header with the palette, item 1 the index, and frame k is item k + 2.
    const std::vector<bytes> items = packed_sprite_items(sprite);
    ASSERT_EQ(parse_packed_sprite_file(items[0].data(), items[0].size(), items[1].data(), items[1].size(), &layout),
              sprite_file_check::accepted);
    EXPECT_EQ(layout.header.canvas_width, 64);
    EXPECT_EQ(layout.palette, items[0].data() + sprite_file_header_size);
    ASSERT_EQ(layout.frames.size(), sprite.frames.size());
    // The frames are separate items here, so the parser sees none of their bytes and the size can
    // come from the index alone.
    for (size_t k = 0; k < sprite.frames.size(); ++k)
        EXPECT_EQ(layout.frames[k].size, items[k + 2].size()) << "the index's size is the frame's expected size";
}

TEST(sprite_file, a_whole_file_cut_at_any_length_is_refused_for_its_first_shortfall)
{
    const bytes file = build_whole_sprite_file(sample_sprite_fixture());
    // The sample has four frames, so the index ends at 800 + 4 * 8 = 832.
    const size_t index_end = sprite_main_item_size + 4 * sprite_index_entry_size;
    // Stops one byte short of the full size; the whole file is the accepted case after the loop.
    for (size_t length = 0; length < file.size(); ++length) {
        const bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        // The conditions run from the shortest limit up, and each relies on the ones before it
        // having failed. Length 31 is a short header, 32 to 799 a short main item, 800 to 831 a
        // short index, and from 832 on the last entry ends past the file.
        const sprite_file_check expected = length == 0                        ? sprite_file_check::no_data
                                           : length < sprite_file_header_size ? sprite_file_check::short_header
                                           : length < sprite_main_item_size   ? sprite_file_check::main_size
                                           : length < index_end               ? sprite_file_check::index_size
                                                                              : sprite_file_check::file_length;
        ASSERT_EQ(parse_whole(cut), expected) << "length " << length;
    }
    EXPECT_EQ(parse_whole(file), sprite_file_check::accepted);
}

TEST(sprite_file, malformed_whole_files)
{
    const bytes good = build_whole_sprite_file(sample_sprite_fixture());
    // The offset of the last index entry. The lambdas below capture it by value; its size field is
    // at last + 4.
    const uint32_t last = entry_at(3);
    struct malformed {
        const char* what;
        std::function<void(bytes&)> change;
        sprite_file_check expected;
    };
    // The frame count is the u16 at 0x0C and the colour count the u16 at 0x0E. A count of 65535
    // asks for 524280 bytes of index, so it has to fail on the index before an entry is read. The
    // size cases move the last entry's end by one byte each way, which shows that the end must
    // match the file's length exactly.
    const malformed cases[] = {
        {"255 colours", [](bytes& b) { put16(b, 0x0E, 255); }, sprite_file_check::colour_count},
        {"257 colours", [](bytes& b) { put16(b, 0x0E, 257); }, sprite_file_check::colour_count},
        {"no frames", [](bytes& b) { put16(b, 0x0C, 0); }, sprite_file_check::no_frames},
        {"65535 frames, far more index than file", [](bytes& b) { put16(b, 0x0C, 65535); },
         sprite_file_check::index_size},
        {"last entry one byte short of the end", [last](bytes& b) { put32(b, last + 4, u32(b, last + 4) - 1); },
         sprite_file_check::file_length},
        {"last entry one byte past the end", [last](bytes& b) { put32(b, last + 4, u32(b, last + 4) + 1); },
         sprite_file_check::file_length},
        {"a byte after the last frame", [](bytes& b) { b.push_back(0); }, sprite_file_check::file_length},
        // Both halves raised by 2^31: the 32-bit sum is the same, the
        // file does not end where the entry says.
        {"last entry's offset + size wraps in 32 bits",
         [last](bytes& b) {
             put32(b, last, u32(b, last) + 0x80000000u);
             put32(b, last + 4, u32(b, last + 4) + 0x80000000u);
         },
         sprite_file_check::file_length},
        {"frame count one less: the file runs past the new last entry",
         [](bytes& b) { put16(b, 0x0C, 3); }, sprite_file_check::file_length},
    };
    for (const malformed& c : cases) {
        // A fresh copy for each case, so that one alteration does not carry over into the next.
        bytes file = good;
        c.change(file);
        EXPECT_EQ(parse_whole(file), c.expected) << c.what;
    }
}

TEST(sprite_file, header_sizes_are_unsigned_and_unread_bytes_change_nothing)
{
    bytes file = build_whole_sprite_file(sample_sprite_fixture());
    // Width, height, anchor x and frame interval at their largest u16. Read as signed 16-bit
    // values they would come out as -1.
    put16(file, 0x04, 65535);
    put16(file, 0x06, 65535);
    put16(file, 0x08, 65535);
    put16(file, 0x12, 65535);
    // Inverting is certain to change a byte whatever the generator put there. The parser has to
    // accept these positions with other contents.
    for (size_t at : {0, 1, 2, 3, 0x14, 0x17, 0x1F})
        file[at] = static_cast<uint8_t>(~file[at]);
    sprite_file_layout layout;
    ASSERT_EQ(parse_whole(file, &layout), sprite_file_check::accepted);
    EXPECT_EQ(layout.header.canvas_width, 65535);
    EXPECT_EQ(layout.header.canvas_height, 65535);
    EXPECT_EQ(layout.header.anchor_x, 65535);
    EXPECT_EQ(layout.header.frame_interval, 65535);
    EXPECT_EQ(layout.frames.size(), 4u);
}

TEST(sprite_file, a_frame_outside_a_whole_file_fails_alone)
{
    const bytes good = build_whole_sprite_file(sample_sprite_fixture());
    struct outside {
        const char* what;
        uint32_t offset;
        uint32_t size;
    };
    // The third case sums to 0x100000010, which is 0x10 in 32 bits and would look like an end
    // inside the file. The fourth sums to 0x100000007 and wraps to 7, below its own offset. Both
    // need a sum or comparison wider than 32 bits.
    const outside cases[] = {
        {"past the end", 0x10000, 8},
        {"starting inside, ending past the end", 0, 0x10000},
        {"offset + size wraps in 32 bits to inside", 0xFFFFFFF0u, 0x20},
        {"size alone wraps", 8, 0xFFFFFFFFu},
    };
    for (const outside& c : cases) {
        bytes file = good;
        // Entry 1 is altered because it is not the last one: the last entry's end is compared with
        // the file's length, and a change there would refuse the whole file instead of a single
        // frame.
        put32(file, entry_at(1), c.offset);
        put32(file, entry_at(1) + 4, c.size);
        sprite_file_layout layout;
        ASSERT_EQ(parse_whole(file, &layout), sprite_file_check::accepted) << c.what;
        ASSERT_EQ(layout.frames.size(), 4u);
        EXPECT_FALSE(layout.frames[1].present) << c.what;
        for (uint32_t k : {0u, 2u, 3u})
            EXPECT_TRUE(layout.frames[k].present) << c.what << ", frame " << k;
    }
}

TEST(sprite_file, malformed_packed_items)
{
    const std::vector<bytes> good = packed_sprite_items(sample_sprite_fixture());
    struct malformed {
        const char* what;
        std::function<void(bytes& main, bytes& index, bool& has_index)> change;
        sprite_file_check expected;
    };
    // Each change gets both items and the has_index flag, and leaves unnamed what it does not
    // touch. Taking 8 bytes off item 1 removes exactly one entry, while one byte added shows that
    // the index must have the exact size and not just enough room. The last case clears the flag
    // as well, so a frame count of 0 is refused even with no index to compare it with.
    const malformed cases[] = {
        {"item 0 of 801 bytes", [](bytes& m, bytes&, bool&) { m.push_back(0); }, sprite_file_check::main_size},
        {"item 0 of 799 bytes", [](bytes& m, bytes&, bool&) { m.pop_back(); }, sprite_file_check::main_size},
        {"item 0 of 31 bytes", [](bytes& m, bytes&, bool&) { m.resize(31); }, sprite_file_check::short_header},
        {"255 colours", [](bytes& m, bytes&, bool&) { put16(m, 0x0E, 255); }, sprite_file_check::colour_count},
        {"257 colours", [](bytes& m, bytes&, bool&) { put16(m, 0x0E, 257); }, sprite_file_check::colour_count},
        {"item 1 one entry short", [](bytes&, bytes& i, bool&) { i.resize(i.size() - 8); },
         sprite_file_check::index_size},
        {"item 1 a byte over", [](bytes&, bytes& i, bool&) { i.push_back(0); }, sprite_file_check::index_size},
        {"65535 frames against an index of 4", [](bytes& m, bytes&, bool&) { put16(m, 0x0C, 65535); },
         sprite_file_check::index_size},
        {"no frames, no index", [](bytes& m, bytes&, bool& has) { put16(m, 0x0C, 0), has = false; },
         sprite_file_check::no_frames},
    };
    for (const malformed& c : cases) {
        bytes main = good[0], index = good[1];
        bool has_index = true;
        c.change(main, index, has_index);
        // The altered vectors may have spare capacity after push_back or pop_back, which would
        // hide a read past their end. Fresh copies are normally allocated at their exact size.
        const bytes exact_main(main), exact_index(index);
        sprite_file_layout layout;
        EXPECT_EQ(parse_packed_sprite_file(exact_main.data(), exact_main.size(),
                                           has_index ? exact_index.data() : nullptr, exact_index.size(), &layout),
                  c.expected)
            << c.what;
    }
    // Item 1 stays intact here, so the result depends on the length of item 0 alone. The refusal
    // changes from short_header to main_size at the header's full size.
    for (size_t length = 1; length < sprite_main_item_size; ++length) {
        const bytes cut(good[0].begin(), good[0].begin() + std::ptrdiff_t(length));
        sprite_file_layout layout;
        ASSERT_EQ(parse_packed_sprite_file(cut.data(), cut.size(), good[1].data(), good[1].size(), &layout),
                  length < sprite_file_header_size ? sprite_file_check::short_header : sprite_file_check::main_size)
            << "item 0 of " << length;
    }
}

TEST(sprite_file, without_item_1_the_frames_load_without_size_checks)
{
    // The item has to be copied: the vector it comes from is a temporary that ends with this
    // statement, and a reference into it would dangle.
    bytes main = packed_sprite_items(sample_sprite_fixture())[0];
    sprite_file_layout layout;
    ASSERT_EQ(parse_packed_sprite_file(main.data(), main.size(), nullptr, 0, &layout), sprite_file_check::accepted);
    ASSERT_EQ(layout.frames.size(), 4u);
    for (const sprite_frame_slot& slot : layout.frames) {
        EXPECT_TRUE(slot.present);
        EXPECT_EQ(slot.size, 0u) << "no expected size";
    }
    // The same count is refused when an index of four entries is present. With no index there is
    // nothing to hold it against, so it is taken as it stands. The reused layout ends with 65535
    // slots and not 65539, which shows that a parse replaces the earlier slots.
    put16(main, 0x0C, 65535);
    ASSERT_EQ(parse_packed_sprite_file(main.data(), main.size(), nullptr, 0, &layout), sprite_file_check::accepted);
    EXPECT_EQ(layout.frames.size(), 65535u);
}

TEST(sprite_file, palette_in_both_depths)
{
    // Entries not set below stay black, which the check of narrow[0] relies on.
    uint8_t rgb[3 * 256] = {};
    rgb[3 * 7] = 0x12, rgb[3 * 7 + 1] = 0x34, rgb[3 * 7 + 2] = 0x56;
    rgb[3 * 255] = 0xFF, rgb[3 * 255 + 1] = 0x0F, rgb[3 * 255 + 2] = 0xF0;
    uint8_t wide[sprite_palette_bytes(true)];
    convert_sprite_palette(rgb, true, wide);
    // The 32-bit palette has three bytes an entry in the order blue, green, red, the reverse of
    // the source.
    EXPECT_EQ(wide[3 * 7], 0x56);
    EXPECT_EQ(wide[3 * 7 + 1], 0x34);
    EXPECT_EQ(wide[3 * 7 + 2], 0x12);
    EXPECT_EQ(wide[3 * 255], 0xF0);
    EXPECT_EQ(wide[3 * 255 + 2], 0xFF);
    // Declared as u16 and passed as bytes, so that the entries are aligned and can be read back as
    // whole values.
    uint16_t narrow[256];
    static_assert(sizeof(narrow) == sprite_palette_bytes(false), "one u16 an entry");
    convert_sprite_palette(rgb, false, reinterpret_cast<uint8_t*>(narrow));
    // Each channel keeps its top four bits: 0x12, 0x34, 0x56 give 1, 3, 5. Entry 255 shows that
    // they are cut and not rounded, since 0x0F gives 0 where the nearest level would be 1. The top
    // four bits stay 0 and leave room for alpha.
    EXPECT_EQ(narrow[7], 0x0135);
    EXPECT_EQ(narrow[255], 0x0F0F);
    EXPECT_EQ(narrow[0], 0);
}

}  // namespace
