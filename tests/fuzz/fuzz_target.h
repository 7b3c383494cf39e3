// What every fuzz target provides: the libFuzzer entry point and a few seeds
// that the replay driver starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

std::vector<std::vector<uint8_t>> fuzz_seeds();
