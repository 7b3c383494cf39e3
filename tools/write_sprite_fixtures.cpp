// Writes the sample sprite file, whole and packed, into a folder, to look
// at it in other programs or to seed an outside fuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/sprite_fixtures.h"

namespace {

bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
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
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    const sprite_fixture sprite = sample_sprite_fixture();
    if (!write(folder / "sample.spr", build_whole_sprite_file(sprite)) ||
        !write(folder / "sample_packed.spr", build_packed_sprite_file(sprite))) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("sample.spr and sample_packed.spr in %s\n", argv[1]);
    return 0;
}
