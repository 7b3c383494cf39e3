/*
 * Asks for an input's image info from read_image_info and from the D3DX call, aborts where the two
 * answers disagree, and then hands the input to check_image_input for decoding.
 */
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/image_fuzz_check.h"
#include "tools/image_fixtures.h"

// Any input, any form: the D3DX entry point answers as read_image_info does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    D3DXIMAGE_INFO direct = {};
    const bool known = read_image_info(data, size, &direct);
    // Both structures start zeroed because memcmp compares them whole, including bytes that nobody
    // filled in.
    D3DXIMAGE_INFO info = {};
    const HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, UINT(size), &info);
    if (!data || size == 0) {
        if (hr != D3DERR_INVALIDCALL)
            std::abort();
    } else if (known ? hr != D3D_OK || std::memcmp(&info, &direct, sizeof(info)) != 0 : hr != D3DXERR_INVALIDDATA) {
        std::abort();
    }
    check_image_input(data, size);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const image_fixture& f : image_fixtures())
        seeds.push_back(f.bytes);
    return seeds;
}
