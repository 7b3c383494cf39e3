// Writes the sample effect file in both forms into a folder, to look at it
// in other programs or to seed an outside fuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/effect_fixtures.h"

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
    effect_fixture effect = sample_effect_fixture();
    bool written = write(folder / "sample_a3de.eff", build_effect_file(effect));
    effect.long_header = false;
    effect.version = 0;
    written = written && write(folder / "sample_3de.eff", build_effect_file(effect));
    if (!written) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("sample_a3de.eff and sample_3de.eff in %s\n", argv[1]);
    return 0;
}
