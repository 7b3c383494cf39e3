// The folder the fixture writers fill: the one command-line argument,
// created with whatever subfolder the writer needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

inline bool write_fixture_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// 0 with *folder set once folder / subfolder exists; otherwise the exit
// code, the reason printed.
inline int open_fixture_folder(int argc, char** argv, const std::filesystem::path& subfolder,
                               std::filesystem::path* folder)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    *folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(*folder / subfolder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    return 0;
}
