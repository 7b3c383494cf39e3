// Decoding sprite frames into pitched rows, as into a locked texture,
// beside a plain copy of the same decoded bytes into the same rows: the
// copy is what writing the pixels costs at the least.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sprite_font/sprite_file.h"
#include "sprite_font/sprite_frame_record.h"
#include "tools/sprite_fixtures.h"

namespace {

constexpr uint16_t side = 512;
// The rows of a 1024-wide texture.
constexpr size_t pitch = 1024 * 4;

// The values index the cache in frame_of, so they must stay 0 and 1.
enum frame_kind { patterned, opaque };

struct bench_frame {
    std::vector<uint8_t> runs;
    std::vector<uint8_t> palette;
};

// Encodes a frame on first use and keeps it for the life of the program, since the library may
// call a benchmark function several times while it settles the iteration count. Empty runs mark a
// slot not yet built.
const bench_frame& frame_of(frame_kind kind, bool bits32)
{
    static bench_frame frames[2][2];
    bench_frame& frame = frames[kind][bits32];
    if (frame.runs.empty()) {
        sprite_fixture_frame pixels = patterned_sprite_frame(side, side, 0, 0, 5);
        // Only alpha changes, and before encoding, so both kinds share the same size and colours.
        if (kind == opaque)
            pixels.alpha.assign(pixels.alpha.size(), 0xFF);
        frame.runs = encode_sprite_runs(pixels);
        const sprite_fixture sprite = sample_sprite_fixture();
        // The conversion writes through a bare pointer, so the palette must first have the size of
        // the chosen format.
        frame.palette.resize(sprite_palette_bytes(bits32));
        convert_sprite_palette(sprite.palette.data(), bits32, frame.palette.data());
    }
    return frame;
}

void report(benchmark::State& state, uint32_t bytes_per_pixel)
{
    const double pixels = double(side) * side * double(state.iterations());
    // Shown with the usual prefixes: 1.4G/s is 1400 Mpixel/s.
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    // Counts the bytes of decoded pixels, not of encoded runs, so decode and copy_rows can be
    // compared directly.
    state.SetBytesProcessed(int64_t(pixels) * bytes_per_pixel);
}

void decode(benchmark::State& state, frame_kind kind, bool bits32)
{
    const bench_frame& frame = frame_of(kind, bits32);
    std::vector<uint8_t> destination(pitch * side);
    for (auto _ : state) {
        decode_sprite_runs(frame.runs.data(), frame.runs.size(), side, side, frame.palette.data(), bits32,
                           destination.data(), pitch);
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler treat the written pixels as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    report(state, sprite_pixel_bytes(bits32));
}

void copy_rows(benchmark::State& state, bool bits32)
{
    const size_t row = size_t(side) * sprite_pixel_bytes(bits32);
    std::vector<uint8_t> source(row * side, 0x5A);
    std::vector<uint8_t> destination(pitch * side);
    for (auto _ : state) {
        // The source is packed while the destination steps by pitch, the same row spacing decode
        // writes with.
        for (size_t y = 0; y < side; ++y)
            std::memcpy(destination.data() + y * pitch, source.data() + y * row, row);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    report(state, sprite_pixel_bytes(bits32));
}

// Each group of three shares a pixel format, ending with the copy that the two decodes are
// measured against.
BENCHMARK_CAPTURE(decode, patterned_32bit, patterned, true);
BENCHMARK_CAPTURE(decode, opaque_32bit, opaque, true);
BENCHMARK_CAPTURE(copy_rows, copy_32bit, true);
BENCHMARK_CAPTURE(decode, patterned_16bit, patterned, false);
BENCHMARK_CAPTURE(decode, opaque_16bit, opaque, false);
BENCHMARK_CAPTURE(copy_rows, copy_16bit, false);

}  // namespace

BENCHMARK_MAIN();
