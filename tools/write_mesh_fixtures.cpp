// Writes the rigid and skinned sample meshes and every malformed copy into
// a folder, to look at them in other programs or to seed an outside fuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/mesh_fixtures.h"

namespace {

bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::string file_name_of(const std::string& description)
{
    std::string name;
    for (char c : description)
        name += (c == ' ' || c == '-') ? '_' : c;
    return name + ".msh";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder / "malformed", error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    bool written = write(folder / "rigid.msh", build_mesh_file(rigid_mesh_fixture())) &&
                   write(folder / "skinned.msh", build_mesh_file(skinned_mesh_fixture()));
    size_t count = 0;
    for (const malformed_mesh_file& bad : malformed_mesh_files()) {
        written = written && write(folder / "malformed" / file_name_of(bad.name), bad.file);
        ++count;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("rigid.msh, skinned.msh and %zu malformed files in %s\n", count, argv[1]);
    return 0;
}
