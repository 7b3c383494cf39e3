// Writes every image fixture into a folder, named as the tests name them,
// to look at them in other programs or to seed an outside fuzzer.
#include <cstdio>

#include "tools/fixture_folder.h"
#include "tools/image_fixtures.h"

int main(int argc, char** argv)
{
    std::filesystem::path folder;
    if (const int failed = open_fixture_folder(argc, argv, "", &folder))
        return failed;
    int written = 0;
    for (const image_fixture& f : image_fixtures()) {
        if (!write_fixture_file(folder / f.name, f.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", f.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d files in %s\n", written, argv[1]);
    return 0;
}
