/*
 * Checks the host's file objects against real files in a temporary folder: packs read by item
 * number, loose files read in sequence, output files and ini files. The packs are built in memory,
 * written out and opened again through open_host_file, which tells a pack from a loose file and
 * gives null for one it refuses. Whatever a test opens it also closes, before the folder goes
 * away.
 */
#include <gtest/gtest.h>

#include "host/engine/host_files.h"
#include "host/engine/packed_file_format.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Writes the lowest byte first. The checked access throws if a position lies outside the file, so
// a wrong offset in a test cannot write past the end.
void put_u32(std::vector<uint8_t>& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

TEST(packed_file, items_are_read_back_by_number)
{
    temp_folder folder;
    // The empty item in the middle must keep its number. Its size of 0 is the same answer that a
    // number past the end gets.
    folder.write("pack.bin", build_packed_file({bytes_of("first"), {}, bytes_of("third item")}));
    host_file* file = open_host_file(folder.file("pack.bin"));
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->is_packed(), 0u);
    EXPECT_EQ(file->get_item_size(0), 5u);
    EXPECT_EQ(file->get_item_size(1), 0u);
    EXPECT_EQ(file->get_item_size(2), 10u);
    EXPECT_EQ(file->get_item_size(3), 0u);
    // Items are stored without a closing zero, so the cleared buffer is what ends the string after
    // its ten characters.
    char buffer[16] = {};
    void* dest = buffer;
    EXPECT_EQ(file->read_item(2, &dest), 10u);
    EXPECT_STREQ(buffer, "third item");
    EXPECT_EQ(file->read_item(7, &dest), 0u);
    file->close();
}

TEST(packed_file, loose_files_read_in_sequence)
{
    temp_folder folder;
    folder.write("plain.txt", std::string("hello world"));
    host_file* file = open_host_file(folder.file("plain.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->is_packed(), 0u);
    EXPECT_EQ(file->get_size(), 11u);
    EXPECT_EQ(file->get_item_size(0), 0u);
    char buffer[16] = {};
    EXPECT_EQ(file->read(buffer, 5), 5u);
    // Asks for 50 with 6 left: a read at the end gives what there is and returns that count.
    EXPECT_EQ(file->read(buffer + 5, 50), 6u);
    EXPECT_STREQ(buffer, "hello world");
    file->close();
    EXPECT_EQ(open_host_file(folder.file("missing.txt")), nullptr);
}

TEST(packed_file, damaged_directories_are_refused)
{
    // The cases below patch this pack: the item count at byte 4, then the first item's offset at 8
    // and its size at 12. Each works on a copy, so one kind of damage is tested at a time.
    const std::vector<uint8_t> good = build_packed_file({bytes_of("abc"), bytes_of("defg")});
    struct damage_case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<damage_case> cases;
    {
        auto f = good;
        put_u32(f, 4, 1000);
        cases.push_back({"count past the end", f});
    }
    {
        auto f = good;
        put_u32(f, 4, 0xFFFFFFFFu);
        cases.push_back({"count overflowing", f});
    }
    {
        auto f = good;
        put_u32(f, 12, 100);
        cases.push_back({"item past the end", f});
    }
    {
        auto f = good;
        put_u32(f, 8, 0xFFFFFFF0u);
        cases.push_back({"offset overflowing", f});
    }
    {
        auto f = good;
        // Offset 2 plus the item's three bytes lies well within the file, so a check against the
        // file's end alone would let it through.
        put_u32(f, 8, 2);
        cases.push_back({"item inside the directory", f});
    }
    // The mark at the start is complete but the count after it is not, and the file must be
    // refused rather than opened as a loose one.
    cases.push_back({"truncated header", {'V', 'P', 'A', 'K', 1}});
    {
        auto f = good;
        f.resize(good.size() - 1);
        cases.push_back({"truncated items", f});
    }
    temp_folder folder;
    for (const damage_case& c : cases) {
        folder.write("bad.bin", c.file);
        host_file* file = open_host_file(folder.file("bad.bin"));
        EXPECT_EQ(file, nullptr) << c.name;
        // A case that wrongly opens is still closed, since the next one writes to the same file
        // name.
        if (file)
            file->close();
    }
}

TEST(packed_file, an_empty_pack_opens_with_no_items)
{
    temp_folder folder;
    folder.write("empty.bin", build_packed_file({}));
    host_file* file = open_host_file(folder.file("empty.bin"));
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->is_packed(), 0u);
    EXPECT_EQ(file->get_item_size(0), 0u);
    file->close();
}

TEST(host_files, output_and_ini_files)
{
    temp_folder folder;
    host_output_file* out = create_host_output_file(folder.file("out.bin"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->write("abc", 3), 3u);
    EXPECT_EQ(out->write("de", 2), 2u);
    out->close();
    EXPECT_EQ(folder.read("out.bin"), bytes_of("abcde"));

    folder.write("board.ini", std::string("[Board]\nSize=2.5\nFileName0=ground.png\nCount=3\n"));
    host_ini_file* ini = open_host_ini_file(folder.file("board.ini"));
    ASSERT_NE(ini, nullptr);
    float size = 0.0f;
    ini->get_float("Board", "Size", 1.0f, &size);
    EXPECT_FLOAT_EQ(size, 2.5f);
    // The variable still holds 2.5 from the read above, so the 1 proves that the default is
    // written out for a missing key.
    ini->get_float("Board", "Missing", 1.0f, &size);
    EXPECT_FLOAT_EQ(size, 1.0f);
    char name[80];
    ini->get_string("Board", "FileName0", "", name, sizeof(name));
    EXPECT_STREQ(name, "ground.png");
    ini->get_string("Board", "FileName1", "none", name, sizeof(name));
    EXPECT_STREQ(name, "none");
    int32_t count = 0;
    ini->get_int("Board", "Count", -1, &count);
    EXPECT_EQ(count, 3);
    ini->get_int("Board", "FileName0", -1, &count);
    EXPECT_EQ(count, -1) << "a value that is no number keeps the default";
    ini->close();
    EXPECT_EQ(open_host_ini_file(folder.file("none.ini")), nullptr);
}

}  // namespace
