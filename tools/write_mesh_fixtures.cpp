// Writes the rigid and skinned sample meshes and every malformed copy into
// a folder, to look at them in other programs or to seed an outside fuzzer.
#include <cstdio>
#include <string>

#include "tools/fixture_folder.h"
#include "tools/mesh_fixtures.h"

namespace {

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
    std::filesystem::path folder;
    if (const int failed = open_fixture_folder(argc, argv, "malformed", &folder))
        return failed;
    bool written = write_fixture_file(folder / "rigid.msh", build_mesh_file(rigid_mesh_fixture())) &&
                   write_fixture_file(folder / "skinned.msh", build_mesh_file(skinned_mesh_fixture()));
    size_t count = 0;
    for (const malformed_mesh_file& bad : malformed_mesh_files()) {
        written = written && write_fixture_file(folder / "malformed" / file_name_of(bad.name), bad.file);
        ++count;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("rigid.msh, skinned.msh and %zu malformed files in %s\n", count, argv[1]);
    return 0;
}
