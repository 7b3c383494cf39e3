// Writes the sample effect file in both forms into a folder, to look at it
// in other programs or to seed an outside fuzzer.
#include <cstdio>

#include "tools/effect_fixtures.h"
#include "tools/fixture_folder.h"

int main(int argc, char** argv)
{
    std::filesystem::path folder;
    if (const int failed = open_fixture_folder(argc, argv, "", &folder))
        return failed;
    effect_fixture effect = sample_effect_fixture();
    bool written = write_fixture_file(folder / "sample_a3de.eff", build_effect_file(effect));
    effect.long_header = false;
    effect.version = 0;
    written = written && write_fixture_file(folder / "sample_3de.eff", build_effect_file(effect));
    if (!written) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("sample_a3de.eff and sample_3de.eff in %s\n", argv[1]);
    return 0;
}
