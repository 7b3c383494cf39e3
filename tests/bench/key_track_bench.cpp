// One evaluation of a key track, as every visible part does for each of its
// properties every frame: time advancing by a frame at a time (the cursor
// resumes where it was) and time jumping about the pass (each jump back
// rescans from the first key), over tracks of 2, 16 and 256 keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "effect/key_track.h"

namespace {

constexpr int32_t key_spacing = 40;

vector_track track_of(int64_t keys)
{
    vector_track track;
    for (int64_t i = 0; i < keys; ++i) {
        track.times.push_back(int32_t(i * key_spacing));
        track.values.push_back(D3DXVECTOR3(float(i), float(2 * i), float(-i)));
    }
    track.normalize();
    return track;
}

// Frame times of about 60 frames a second over one pass, wrapping at its end.
std::vector<float> advancing_times(int64_t keys)
{
    const float length = float((keys - 1) * key_spacing);
    std::vector<float> times;
    for (float t = 0; t <= length; t += 16.6667f)
        times.push_back(t);
    return times;
}

// Random times over the pass.
std::vector<float> jumping_times(int64_t keys)
{
    const uint32_t length = uint32_t((keys - 1) * key_spacing);
    std::vector<float> times;
    uint32_t state = 0x9E3779B9u;
    for (int i = 0; i < 4096; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        times.push_back(float(state % (length + 1)) + 0.5f);
    }
    return times;
}

void evaluate(benchmark::State& state, const std::vector<float>& times)
{
    vector_track track = track_of(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        D3DXVECTOR3 out;
        track.lerp(times[i], &out);
        benchmark::DoNotOptimize(out);
        if (++i == times.size())
            i = 0;
    }
}

void advancing(benchmark::State& state)
{
    evaluate(state, advancing_times(state.range(0)));
}

void jumping(benchmark::State& state)
{
    evaluate(state, jumping_times(state.range(0)));
}

}  // namespace

BENCHMARK(advancing)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(jumping)->Arg(2)->Arg(16)->Arg(256);

BENCHMARK_MAIN();
