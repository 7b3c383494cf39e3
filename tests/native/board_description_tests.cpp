// Board descriptions read through the reference host's INI reader from
// files the generator writes: defaults for what is missing, sizes that are
// not finite refused, the picture name bounded by its 80-byte buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "host/engine/host_files.h"
#include "model/board_description.h"
#include "tests/support/temp_folder.h"
#include "tools/board_fixtures.h"

namespace {

// One generated file and what reading it must give. For refused files size is NaN, which equals
// nothing, so it must not be compared; the loop leaves such a case before it gets there.
struct description_case {
    const char* what;
    board_fixture file;
    bool accepted;
    float size;
    std::string picture;
};

TEST(board_description, malformed_and_edge_files)
{
    // Lengths around the 80-byte buffer: 79 characters and a terminator just fit, while 80 and 300
    // are both cut to 79.
    const std::string name79(79, 'a'), name80(80, 'b'), name300(300, 'c');
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fixture holds two flags for the sections [Board] and [FileNames], then the size and
    // picture texts, where an empty text stands for an absent key. A missing size and one that is
    // no number both give 3, whereas nan and the infinities refuse the whole file, picture
    // included.
    const description_case cases[] = {
        {"both keys", {true, true, "0.5", "ground.bmp"}, true, 0.5f, "ground.bmp"},
        {"no size key", {true, true, "", "ground.bmp"}, true, 3.0f, "ground.bmp"},
        {"no [Board]", {false, true, "", "ground.bmp"}, true, 3.0f, "ground.bmp"},
        {"no picture key", {true, true, "2", ""}, true, 2.0f, ""},
        {"no [FileNames]", {true, false, "2", ""}, true, 2.0f, ""},
        {"no sections", {false, false, "", ""}, true, 3.0f, ""},
        {"size abc", {true, true, "abc", "p.png"}, true, 3.0f, "p.png"},
        {"size nan", {true, true, "nan", "p.png"}, false, nan, ""},
        {"size inf", {true, true, "inf", "p.png"}, false, nan, ""},
        {"size -inf", {true, true, "-inf", "p.png"}, false, nan, ""},
        {"negative size stays", {true, true, "-1", "p.png"}, true, -1.0f, "p.png"},
        {"size 0", {true, true, "0", "p.png"}, true, 0.0f, "p.png"},
        {"79-byte name", {true, true, "1", name79}, true, 1.0f, name79},
        {"80-byte name", {true, true, "1", name80}, true, 1.0f, name80.substr(0, 79)},
        {"300-byte name", {true, true, "1", name300}, true, 1.0f, name300.substr(0, 79)},
    };
    temp_folder folder;
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("board.ini", board_description_text(c.file));
        host_ini_file* ini = open_host_ini_file(folder.file("board.ini"));
        ASSERT_NE(ini, nullptr);
        board_description read;
        // Values that no case expects, so a field that was not written can be told from one that
        // was.
        read.size = 77.0f;
        read.picture_name = "untouched";
        const bool accepted = read_board_description(ini, &read);
        // Closed ahead of the checks, so the continue below cannot skip it and the next case can
        // write the same file again.
        ini->close();
        EXPECT_EQ(accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(read.size, 77.0f) << "a refused description writes nothing";
            EXPECT_EQ(read.picture_name, "untouched");
            continue;
        }
        // Exact comparison works because 0.5 and the small whole numbers in the table have exact
        // float values.
        EXPECT_EQ(read.size, c.size);
        EXPECT_EQ(read.picture_name, c.picture);
    }
}

// A host reader that fills the whole buffer with no terminator, and that
// reports which look-ups were made.
class unterminated_ini_file final : public host_ini_file {
public:
    // The look-ups in call order, each as section/key=default and a semicolon, with the buffer
    // size in brackets for strings.
    std::string looked_up;

    // The object lives on the test's stack, so there is nothing to free.
    void close() override {}
    uint32_t get_string(const char* section, const char* key, const char* default_value, char* buffer,
                        uint32_t size) override
    {
        looked_up += std::string(section) + "/" + key + "=" + default_value + "[" + std::to_string(size) + "];";
        // All size bytes are filled and the full size is returned, so neither the buffer nor the
        // result tells the reader where to stop; it has to bound the name itself.
        std::memset(buffer, 'x', size);
        return size;
    }
    // Integer look-ups are not recorded, so looked_up says nothing about them.
    uint32_t get_int(const char*, const char*, int32_t, int32_t*) override { return 0; }
    uint32_t get_float(const char* section, const char* key, float default_value, float* out) override
    {
        // to_string prints six decimals, hence 3.000000 in the expected text. The answer of 4.5
        // differs from that default, so the test can tell a value that was read from one that was
        // filled in.
        looked_up += std::string(section) + "/" + key + "=" + std::to_string(default_value) + ";";
        *out = 4.5f;
        return 1;
    }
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

TEST(board_description, the_keys_asked_for_and_a_name_without_terminator)
{
    unterminated_ini_file ini;
    board_description read;
    ASSERT_TRUE(read_board_description(&ini, &read));
    // One string fixes the number, order and arguments of the look-ups: the size first with a
    // default of 3, then the name with an empty default.
    EXPECT_EQ(ini.looked_up, "Board/Size=3.000000;FileNames/FileName0=[80];");
    EXPECT_EQ(read.size, 4.5f);
    EXPECT_EQ(read.picture_name, std::string(79, 'x')) << "cut at the buffer's last byte";
}

}  // namespace
