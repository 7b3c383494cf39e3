#include "platform/image/image_codecs.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/image_fuzz_check.h"
#include "tools/image_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs without the signature are the other forms' targets' business;
    // spent here they would let the corpus drift away from PNG.
    if (!png_probe(data, size))
        return 0;
    check_image_input(data, size);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (auto& seed : image_fixture_bytes(D3DXIFF_PNG))
        seeds.push_back(seed);
    return seeds;
}
