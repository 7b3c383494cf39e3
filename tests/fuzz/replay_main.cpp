// Runs a fuzz target without libFuzzer: its seeds, any files named on the
// command line, and a fixed series of mutations of each (bit flips, byte
// overwrites, cuts and insertions), so a plain test run fuzzes a little and
// always the same way.
//
// With --write-seeds <folder> it runs nothing and writes the seeds as files
// instead, so that a libFuzzer build, which never calls fuzz_seeds, can start
// its corpus from them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/fuzz_target.h"

namespace {

struct xorshift {
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

std::vector<uint8_t> read_file(const char* path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

void run(const std::vector<uint8_t>& input)
{
    // A copy of exactly the input's size, so that reads past it are caught.
    std::vector<uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

void mutate(std::vector<uint8_t>& bytes, xorshift& random)
{
    const uint32_t kind = random.next() % 5;
    if (bytes.empty() || kind == 4) {
        const size_t at = bytes.empty() ? 0 : random.next() % (bytes.size() + 1);
        const size_t count = 1 + random.next() % 8;
        for (size_t i = 0; i < count; ++i)
            bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random.next()));
        return;
    }
    const size_t at = random.next() % bytes.size();
    switch (kind) {
    case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random.next() % 8)); break;
    case 1: bytes[at] = static_cast<uint8_t>(random.next()); break;
    case 2: bytes[at] = (random.next() & 1) ? 0xFF : 0x00; break;
    case 3: bytes.resize(at); break;
    }
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// seed_000, seed_001, ... in folder, made when missing.
int write_seeds(const char* folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<std::vector<uint8_t>> seeds = fuzz_seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "seed_%03zu", i);
        const std::string path = (std::filesystem::path(folder) / name).string();
        if (!write_file(path, seeds[i])) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--write-seeds") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: %s --write-seeds <folder>\n", argv[0]);
            return 2;
        }
        return write_seeds(argv[2]);
    }
    std::vector<std::vector<uint8_t>> inputs = fuzz_seeds();
    for (int i = 1; i < argc; ++i)
        inputs.push_back(read_file(argv[i]));
    const int rounds = std::getenv("FUZZ_ROUNDS") ? std::atoi(std::getenv("FUZZ_ROUNDS")) : 2000;
    xorshift random{0x9E3779B9u};
    size_t runs = 0;
    for (const auto& seed : inputs) {
        run(seed);
        ++runs;
        for (int round = 0; round < rounds; ++round) {
            std::vector<uint8_t> variant = seed;
            const uint32_t steps = 1 + random.next() % 4;
            for (uint32_t s = 0; s < steps; ++s)
                mutate(variant, random);
            run(variant);
            ++runs;
        }
    }
    std::printf("%zu inputs run\n", runs);
    return 0;
}
