// Material files: generated files through the parser, every property type
// in materials and textures, the texture path rules, files cut at every
// length and counts whose sizes wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/material_file.h"
#include "tools/material_fixtures.h"

namespace {

typedef std::vector<uint8_t> bytes;

// Hands the parser a copy holding just the bytes of the file, so a memory checker can notice a
// read past the end. An empty file goes in as null with size 0.
material_file_check parse(const bytes& file, std::vector<std::string>* out, const std::string& name = "hero.mat")
{
    const bytes exact(file);
    return parse_material_file(exact.empty() ? nullptr : exact.data(), exact.size(), name, out);
}

material_fixture one_texture(const std::string& texture)
{
    material_fixture fixture;
    material_fixture_material material;
    material.textures.push_back({texture, {}});
    fixture.materials.push_back(material);
    return fixture;
}

TEST(material_file, one_path_per_material_from_its_first_texture)
{
    std::vector<std::string> paths;
    ASSERT_EQ(parse(build_material_file(sample_material_fixture()), &paths, "models\\hero.mat"),
              material_file_check::accepted);
    // The empty second entry keeps the list in step with the materials: entry n belongs to
    // material n.
    const std::vector<std::string> expected = {"models\\Texture\\skin.dds", "", "models\\Texture\\face.tga"};
    EXPECT_EQ(paths, expected);
}

TEST(material_file, every_property_type_is_skipped_by_its_payload)
{
    // Adds numbers close to the listed types, and the largest one, to catch a payload being
    // skipped for a type that has none.
    std::vector<uint32_t> types = every_material_property_type();
    // Neighbours of the types with payloads have none.
    for (uint32_t t : {0u, 1u, 100u, 102u, 104u, 106u, 201u, 203u, 999u, 1005u, 0xFFFFFFFFu})
        types.push_back(t);
    for (uint32_t type : types) {
        // The property in the material, then in the first and the second
        // texture: each must leave the reader on the next field.
        for (int where = 0; where < 3; ++where) {
            // The same type stands twice in a row, so a payload skipped with the wrong size makes
            // the reader misread the second property or the field after it.
            material_fixture fixture;
            material_fixture_material material;
            material.textures.push_back({"first.bmp", {}});
            material.textures.push_back({"second.bmp", {}});
            if (where == 0)
                material.properties = {type, type};
            else
                material.textures[where - 1].properties = {type, 1003, type};
            // The second copy is read correctly only if the reader ended the first one at exactly
            // the right byte.
            fixture.materials = {material, material};
            std::vector<std::string> paths;
            ASSERT_EQ(parse(build_material_file(fixture), &paths), material_file_check::accepted)
                << "type " << type << " at " << where;
            // Both textures are read, but only the first gives its name to the path.
            EXPECT_EQ(paths, std::vector<std::string>(2, "Texture\\first.bmp")) << "type " << type << " at " << where;
        }
    }
}

TEST(material_file, builds_texture_paths_beside_the_material_file)
{
    struct path_case {
        const char* material;
        const char* texture;
        const char* path;
    };
    // The folder comes from the material path and the file name from the texture path, each split
    // at its last slash of either kind. A drive letter is dropped: D:\game\m.mat with a.tga gives
    // \game\Texture\a.tga. Slashes kept from the material folder stay as they are, while the added
    // ones are backslashes.
    const path_case cases[] = {
        {"models\\hero.mat", "E:\\art\\skin.dds", "models\\Texture\\skin.dds"},
        {"hero.mat", "skin.bmp", "Texture\\skin.bmp"},
        {"D:\\game\\m.mat", "a.tga", "\\game\\Texture\\a.tga"},
        {"models/hero.mat", "art/skin.dds", "models/Texture\\skin.dds"},
        {"a\\b/c.mat", "x/y\\z.png", "a\\b/Texture\\z.png"},
        {"C:m.mat", "C:tex.bmp", "Texture\\tex.bmp"},
        {"m.mat", "archive.tar.gz", "Texture\\archive.tar.gz"},
        {"m.mat", "noext", "Texture\\noext"},
        {"m.mat", "dir.d\\noext", "Texture\\noext"},
        {"m.mat", ".hidden", "Texture\\.hidden"},
        {"m.mat", "trailing.", "Texture\\trailing."},
        {"m.mat", "folder\\", "Texture\\"},
        {"m.mat", "", "Texture\\"},
        {"", "a.bmp", "Texture\\a.bmp"},
        {"\\\\server\\share\\m.mat", "a.bmp", "\\\\server\\share\\Texture\\a.bmp"},
        // GBK characters whose second byte has the value of '\'.
        {"m.mat", "art\\\x95\x5C.dds", "Texture\\\x95\x5C.dds"},
        {"\xB5\x5Cm.mat", "a.bmp", "Texture\\a.bmp"},
        {"\xB5\x5C\\m.mat", "\xCE\xC6\xC0\xED\\a.bmp", "\xB5\x5C\\Texture\\a.bmp"},
        {"m.mat", "x\\\x81", "Texture\\\x81"},
    };
    for (const path_case& c : cases)
        EXPECT_EQ(build_texture_path(c.material, c.texture), c.path) << c.material << " + " << c.texture;

    // 255 characters fit the path; one more leaves the entry textureless.
    const std::string folder = std::string(238, 'd') + "\\";  // 239 + "Texture\" (8) = 247
    // 239 + 8 + 8 = 255 characters. The name in the next check is one longer, and the result is
    // then empty rather than cut short.
    EXPECT_EQ(build_texture_path(folder + "m.mat", "abcd.bmp").size(), 255u);
    EXPECT_EQ(build_texture_path(folder + "m.mat", "abcde.bmp"), "");
    EXPECT_EQ(build_texture_path("m.mat", "X:" + std::string(300, 'p') + "\\a.bmp"), "Texture\\a.bmp")
        << "a long texture directory is dropped, not counted";
}

TEST(material_file, texture_names_end_at_their_nul_or_keep_255_bytes)
{
    std::string name;
    // 124 * 2 = 248 bytes of folders plus the 8 of a.bmpQQQ fill the 256-byte field. With no NUL
    // in it the last byte is given up, which is why one Q is missing from the result.
    for (int i = 0; i < 124; ++i)
        name += "d\\";
    name += "a.bmpQQQ";  // 256 bytes, no NUL
    ASSERT_EQ(name.size(), 256u);
    std::vector<std::string> paths;
    ASSERT_EQ(parse(build_material_file(one_texture(name)), &paths), material_file_check::accepted);
    EXPECT_EQ(paths, std::vector<std::string>{"Texture\\a.bmpQQ"});
    // The explicit length of 11 keeps the NUL and the five bytes after it in the string; without
    // it the literal would end at x.bmp.
    ASSERT_EQ(parse(build_material_file(one_texture(std::string("x.bmp\0y.tga", 11))), &paths),
              material_file_check::accepted);
    EXPECT_EQ(paths, std::vector<std::string>{"Texture\\x.bmp"});
}

TEST(material_file, refuses_a_file_cut_at_any_length)
{
    const bytes file = build_material_file(sample_material_fixture());
    // Stops one byte short of the whole file, which is the only length that must be accepted.
    for (size_t length = 0; length < file.size(); ++length) {
        std::vector<std::string> paths;
        const bytes cut(file.begin(), file.begin() + static_cast<long>(length));
        EXPECT_NE(parse(cut, &paths), material_file_check::accepted) << "cut at " << length;
        // Output is all or nothing: paths of materials read before the cut must not be left
        // behind.
        EXPECT_TRUE(paths.empty()) << "cut at " << length;
    }
    bytes longer(file);
    longer.insert(longer.end(), 100, 0x11);
    std::vector<std::string> paths;
    EXPECT_EQ(parse(longer, &paths), material_file_check::accepted) << "bytes after the last material are ignored";
    EXPECT_EQ(paths.size(), 3u);
}

TEST(material_file, refuses_headers_that_do_not_fit)
{
    std::vector<std::string> paths;
    EXPECT_EQ(parse({}, &paths), material_file_check::no_data);
    EXPECT_EQ(parse(bytes(11, 0), &paths), material_file_check::short_header);
    bytes file = build_material_file(sample_material_fixture());
    // Offset 3 lies inside the magic, so a single changed byte there is enough to refuse the file.
    file[3] = 'x';
    EXPECT_EQ(parse(file, &paths), material_file_check::magic);
    // A file with a header and no materials is valid, unlike one with no data.
    EXPECT_EQ(parse(build_material_file(material_fixture()), &paths), material_file_check::accepted);
    EXPECT_TRUE(paths.empty()) << "no materials";
}

// Every case must be refused without allocating for its count.
TEST(material_file, refuses_counts_past_the_end_and_counts_whose_sizes_wrap)
{
    // The count fields of a fixture replace the number written to the file, while the materials,
    // properties and textures behind it stay as they were.
    struct count_case {
        const char* what;
        material_fixture fixture;
        material_file_check expected;
    };
    std::vector<count_case> cases;
    const material_fixture base = sample_material_fixture();
    // Changes a copy, so the cases do not build on each other. The change is a plain function
    // pointer, which means the lambdas passed in cannot capture anything.
    auto add = [&](const char* what, void (*change)(material_fixture&), material_file_check expected) {
        material_fixture f = base;
        change(f);
        cases.push_back({what, f, expected});
    };
    add("material count 0xFFFFFFFF", [](material_fixture& f) { f.material_count_field = 0xFFFFFFFF; },
        material_file_check::material_count);
    add("80 M wraps to 0", [](material_fixture& f) { f.material_count_field = 0x33333334; },
        material_file_check::material_count);
    // Small enough to pass the check on the count itself, so the reader runs out of data later and
    // reports truncated instead of material_count.
    add("a fourth material that is not there", [](material_fixture& f) { f.material_count_field = 4; },
        material_file_check::truncated);
    add("property count 0xFFFFFFFF", [](material_fixture& f) { f.materials[1].property_count_field = 0xFFFFFFFF; },
        material_file_check::truncated);
    // 4 * 0x40000000 is 2^32, which is 0 in 32 bits. A size check done in 32 bits would see no
    // bytes needed and let the count through.
    add("4 P wraps to 0", [](material_fixture& f) { f.materials[1].property_count_field = 0x40000000; },
        material_file_check::truncated);
    add("texture count 0xFFFFFFFF", [](material_fixture& f) { f.materials[2].texture_count_field = 0xFFFFFFFF; },
        material_file_check::truncated);
    // 284 * 0x00E6C2B5 is 4294967500, which leaves only 204 in 32 bits.
    add("284 T wraps", [](material_fixture& f) { f.materials[2].texture_count_field = 0x00E6C2B5; },
        material_file_check::truncated);
    add("a second texture that is not there", [](material_fixture& f) { f.materials[2].texture_count_field = 2; },
        material_file_check::truncated);
    for (const count_case& c : cases) {
        std::vector<std::string> paths;
        EXPECT_EQ(parse(build_material_file(c.fixture), &paths), c.expected) << c.what;
        EXPECT_TRUE(paths.empty()) << c.what;
    }
}

}  // namespace
