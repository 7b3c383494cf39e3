// The reference host library as the module meets it: loaded as a DLL, its
// three functions found by name, and its objects called through their slots.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "base/host_file_access.h"
#include "host/engine/packed_file_format.h"
#include "include/host_file.h"
#include "platform/d3dx_buffer.h"
#include "platform/function_cast.h"
#include "tests/support/temp_folder.h"

namespace {

// GetProcAddress checks neither arguments nor calling convention, so this type has to match the
// exported function exactly.
typedef void(__cdecl* set_root_function)(const char*);

// Loads the library for each test and points it at that test's own temporary folder. Files and
// buffers obtained from it must be closed or released before the test ends, because TearDown
// unloads the code behind them.
class engine_library : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = LoadLibraryA("engine.dll");
        ASSERT_NE(engine, nullptr);
        open_file = function_cast<open_file_function>(GetProcAddress(engine, "g_OpenFile"));
        create_file = function_cast<create_file_function>(GetProcAddress(engine, "g_CreateFile"));
        open_ini = function_cast<open_ini_file_function>(GetProcAddress(engine, "g_OpenIniFile"));
        set_root = function_cast<set_root_function>(GetProcAddress(engine, "engine_set_root_folder"));
        ASSERT_TRUE(open_file && create_file && open_ini && set_root);
        set_root(folder.path().c_str());
    }
    void TearDown() override
    {
        // The root is taken back while the library is still loaded; after FreeLibrary the function
        // pointers lead nowhere.
        set_root(nullptr);
        FreeLibrary(engine);
    }

    // False means either that the file could not be opened or that reading it failed. The file is
    // closed in both outcomes of the read. On success the caller owns the buffer and must release
    // it.
    bool read_whole(const char* name, ID3DXBuffer** out)
    {
        host_file* file = open_file(name, 0, 0);
        if (!file)
            return false;
        const bool ok = read_file_to_buffer(file, out);
        file->close();
        return ok;
    }

    temp_folder folder;
    HMODULE engine = nullptr;
    open_file_function open_file = nullptr;
    create_file_function create_file = nullptr;
    open_ini_file_function open_ini = nullptr;
    set_root_function set_root = nullptr;
};

TEST_F(engine_library, whole_files_up_to_the_size_limit)
{
    folder.write("empty.bin", std::vector<uint8_t>());
    // The limit is inclusive: a file of exactly max_host_file_size bytes is read, one byte more is
    // refused, and so is an empty file. The marks in the first and last byte show that the largest
    // file arrives from end to end.
    std::vector<uint8_t> largest(max_host_file_size);
    largest[0] = 0x11;
    largest.back() = 0x22;
    folder.write("largest.bin", largest);
    largest.push_back(0x33);
    folder.write("too_large.bin", largest);

    ID3DXBuffer* out = nullptr;
    EXPECT_FALSE(read_whole("empty.bin", &out));
    ASSERT_TRUE(read_whole("largest.bin", &out));
    ASSERT_EQ(out->GetBufferSize(), max_host_file_size);
    EXPECT_EQ(static_cast<uint8_t*>(out->GetBufferPointer())[0], 0x11);
    EXPECT_EQ(static_cast<uint8_t*>(out->GetBufferPointer())[max_host_file_size - 1], 0x22);
    out->Release();
    // Release leaves the old address in out, so it is cleared to let the check below show that a
    // refused read stores nothing.
    out = nullptr;
    EXPECT_FALSE(read_whole("too_large.bin", &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(read_whole("missing.bin", &out));
}

TEST_F(engine_library, packed_items_and_subfolders)
{
    CreateDirectoryA(folder.file("sprite").c_str(), nullptr);
    // Three items of 3, 1 and 0 bytes, numbered from 0. Item 2 exists but is empty and item 3 does
    // not exist; reading fails for both.
    folder.write("sprite/pack.spr", build_packed_file({{1, 2, 3}, {4}, {}}));
    host_file* file = open_file("sprite\\pack.spr", 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->is_packed(), 0u);
    ID3DXBuffer* item = nullptr;
    ASSERT_TRUE(read_file_item_to_buffer(file, 0, &item));
    EXPECT_EQ(item->GetBufferSize(), 3u);
    EXPECT_EQ(static_cast<uint8_t*>(item->GetBufferPointer())[2], 3);
    item->Release();
    EXPECT_FALSE(read_file_item_to_buffer(file, 2, &item)) << "empty item";
    EXPECT_FALSE(read_file_item_to_buffer(file, 3, &item)) << "no such item";
    file->close();
}

TEST_F(engine_library, names_cannot_leave_the_root)
{
    temp_folder outside;
    outside.write("secret.txt", std::string("secret"));
    // Takes the last component of the other folder's path to form a relative name such as
    // ..\other\secret.txt. With both folders under the same parent this leads to a file that
    // exists, so a null result means the name was refused, not that nothing was found.
    const std::string escape = "..\\" + outside.path().substr(outside.path().find_last_of("\\/") + 1) + "\\secret.txt";
    EXPECT_EQ(open_file(escape.c_str(), 0, 0), nullptr);
    EXPECT_EQ(open_file((outside.path() + "/secret.txt").c_str(), 0, 0), nullptr);
    EXPECT_EQ(create_file("..\\written.bin"), nullptr);
    EXPECT_EQ(open_file(nullptr, 0, 0), nullptr);
}

TEST_F(engine_library, output_files_and_ini_files)
{
    host_output_file* out = create_file("shot.bmp");
    ASSERT_NE(out, nullptr);
    out->write("BM", 2);
    // The second write continues where the first ended, giving five bytes with nothing added
    // between or after them.
    out->write("xyz", 3);
    out->close();
    EXPECT_EQ(folder.read("shot.bmp"), (std::vector<uint8_t>{'B', 'M', 'x', 'y', 'z'}));

    folder.write("board.ini", std::string("[Board]\r\nSize = 3.25\r\nFileName0 = ground_picture.png\r\n"));
    host_ini_file* ini = open_ini("board.ini", 0, 0);
    ASSERT_NE(ini, nullptr);
    float size = 0.0f;
    ini->get_float("Board", "Size", 1.0f, &size);
    EXPECT_FLOAT_EQ(size, 3.25f);
    char name[8];
    std::memset(name, '#', sizeof(name));
    // The size passed is 6 although the array has 8, so the result is cut to five characters and a
    // zero. The # at index 6 proves that nothing was written past the stated size.
    ini->get_string("Board", "FileName0", "", name, 6);
    EXPECT_STREQ(name, "groun");
    EXPECT_EQ(name[6], '#');
    int32_t value = 0;
    // A missing key is not an error: the default of 42 is stored in place of the 0 set above.
    ini->get_int("Board", "Missing", 42, &value);
    EXPECT_EQ(value, 42);
    ini->close();
    EXPECT_EQ(open_ini("missing.ini", 0, 0), nullptr);
}

}  // namespace
