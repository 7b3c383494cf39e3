/*
 * One test runs the in-memory image loader on two threads at once and compares each result byte
 * for byte with a load made beforehand on a single thread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/d3dx_image.h"
#include "tools/image_fixtures.h"

namespace {

// Decoding, scaling and DXT encoding in two threads at once: nothing may be
// shared between calls (stb_dxt's tables included).
TEST(surface_loading_threads, two_threads_load_at_once)
{
    const std::vector<uint8_t> file = encode_png(pattern_pixels(64, 64), 64, 64, true);
    // DXT5 stores each 4x4 block in 16 bytes, so a row of 32 / 4 = 8 blocks takes 128 bytes and
    // the 8 block rows take 1024.
    const uint32_t pitch = 32 / 4 * 16;
    auto load = [&file](std::vector<uint8_t>& memory) {
        memory.assign(pitch * 32 / 4, 0);
        const locked_surface surface = {memory.data(), int32_t(pitch), D3DFMT_DXT5, 32, 32};
        return load_surface_memory_from_file_in_memory(surface, nullptr, nullptr, file.data(), UINT(file.size()),
                                                       nullptr, D3DX_FILTER_LINEAR, 0, nullptr);
    };
    std::vector<uint8_t> expected;
    ASSERT_EQ(load(expected), D3D_OK);
    auto loads = [&load, &expected](bool* same) {
        *same = true;
        std::vector<uint8_t> memory;
        for (int i = 0; i < 10; ++i) *same = *same && load(memory) == D3D_OK && memory == expected;
    };
    bool first = false, second = false;
    // Each thread writes its own flag, and second may be read only after join.
    std::thread other(loads, &second);
    loads(&first);
    other.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

}  // namespace
