// Writes the sample sprite file, whole and packed, into a folder, to look
// at it in other programs or to seed an outside fuzzer.
#include <cstdio>

#include "tools/fixture_folder.h"
#include "tools/sprite_fixtures.h"

int main(int argc, char** argv)
{
    std::filesystem::path folder;
    if (const int failed = open_fixture_folder(argc, argv, "", &folder))
        return failed;
    const sprite_fixture sprite = sample_sprite_fixture();
    if (!write_fixture_file(folder / "sample.spr", build_whole_sprite_file(sprite)) ||
        !write_fixture_file(folder / "sample_packed.spr", build_packed_sprite_file(sprite))) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("sample.spr and sample_packed.spr in %s\n", argv[1]);
    return 0;
}
