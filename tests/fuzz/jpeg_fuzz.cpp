#include "platform/image/image_codecs.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/image_fuzz_check.h"
#include "tools/image_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs without the markers are the other forms' targets' business;
    // spent here they would let the corpus drift away from JPEG.
    if (!jpeg_probe(data, size))
        return 0;
    check_image_input(data, size);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (auto& seed : image_fixture_bytes(D3DXIFF_JPG))
        seeds.push_back(seed);
    // One scan past the decoder's limit: 16 KB, which inputs grown
    // from the others do not reach (libFuzzer keeps to 4 KB unless a seed is
    // longer).
    jpeg_options many_scans;
    many_scans.grey = true;
    many_scans.scans = jpeg_max_scans + 1;
    seeds.push_back(encode_jpeg(photo_pixels(8, 8), 8, 8, many_scans));
    return seeds;
}
