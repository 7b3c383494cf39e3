/*
 * Creates a uniquely named folder under the system's temporary path, reads and writes whole files
 * in it, and deletes the tree when the object goes.
 */
#include "tests/support/temp_folder.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

temp_folder::temp_folder()
{
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            base / ("vistal3-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        // Returns false for a folder that already exists, so one left by another run is never
        // shared and the next name is tried.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

temp_folder::~temp_folder()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void temp_folder::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::FILE* f = std::fopen(file(name).c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + name);
    // An empty vector still leaves an empty file, made by fopen.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void temp_folder::write(const std::string& name, const std::string& text) const
{
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> temp_folder::read(const std::string& name) const
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(file(name).c_str(), "rb");
    // A file that cannot be opened reads as empty.
    if (!f)
        return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}
