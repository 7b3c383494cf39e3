// Writes every image fixture into a folder, named as the tests name them,
// to look at them in other programs or to seed an outside fuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/image_fixtures.h"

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
    int written = 0;
    for (const image_fixture& f : image_fixtures()) {
        std::ofstream out(folder / f.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", f.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d files in %s\n", written, argv[1]);
    return 0;
}
