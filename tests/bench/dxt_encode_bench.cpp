// DXT encoding speed: a 1024 x 1024 image written whole into a DXT1 and a
// DXT5 surface, reported in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/image/surface_formats.h"
#include "tools/image_fixtures.h"

namespace {

// Times write_image_to_surface on a picture held in memory, the target being a plain heap buffer
// described as a locked surface, so no Direct3D device takes part. Both benchmarks go through
// encode, which makes the image and the buffer before the timed loop.
constexpr uint32_t side = 1024;

decoded_image test_image()
{
    decoded_image image;
    image.width = side;
    image.height = side;
    image.pixels = photo_pixels(side, side);
    return image;
}

void encode(benchmark::State& state, D3DFORMAT format)
{
    const decoded_image image = test_image();
    // A block covers 4 x 4 pixels, so a row of 256 blocks takes 2,048 bytes in DXT1 and 4,096 in
    // DXT5, and the whole buffer 524,288 or 1,048,576.
    const uint32_t block_bytes = format == D3DFMT_DXT1 ? 8 : 16;
    std::vector<uint8_t> memory(size_t(side / 4) * block_bytes * (side / 4));
    const locked_surface surface = {memory.data(), int32_t(side / 4 * block_bytes), format, side, side};
    for (auto _ : state) {
        if (write_image_to_surface(surface, nullptr, image, nullptr, D3DX_FILTER_NONE, 0) != D3D_OK) {
            state.SkipWithError("write failed");
            break;
        }
        // Nothing reads the buffer afterwards; these two calls keep the optimiser from dropping
        // the writes.
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    const int64_t pixels = int64_t(state.iterations()) * side * side;
    state.SetItemsProcessed(pixels);
    state.counters["Mpixel/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void dxt1_encode(benchmark::State& state)
{
    encode(state, D3DFMT_DXT1);
}
void dxt5_encode(benchmark::State& state)
{
    encode(state, D3DFMT_DXT5);
}

BENCHMARK(dxt1_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(dxt5_encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
