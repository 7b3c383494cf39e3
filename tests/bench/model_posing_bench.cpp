// Posing 100 models of 30 bones each, blending between two frames of a
// looping animation, with 4 sockets each: time per bone beside the bare
// arithmetic every bone needs (one 16-float blend and one 4x4 product), and
// the allocations made after the first frame (the goal is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "model/model_posing.h"
#include "model/model_shell.h"
#include "tests/support/model_test_media.h"

namespace {

std::atomic<uint64_t> allocations{0};

constexpr int model_count = 100;
constexpr int bone_count = 30;

mesh_fixture bench_mesh()
{
    std::vector<mesh_fixture_bone> bones;
    for (int i = 0; i < bone_count; ++i)
        bones.push_back(test_bone("B" + std::to_string(i), i ? "B" + std::to_string(i - 1) : "",
                                  test_translation(0, float(i), 0), true));
    std::vector<mesh_fixture_socket> sockets;
    for (int i = 0; i < 4; ++i)
        sockets.push_back(test_socket("S" + std::to_string(i), "B" + std::to_string(i * 7), test_translation(1, 0, 0)));
    return test_skeleton_mesh(bones, sockets);
}

animation_fixture bench_set()
{
    std::vector<std::string> names;
    for (int i = 0; i < bone_count; ++i)
        names.push_back("B" + std::to_string(i));
    animation_fixture set;
    set.records.push_back(animation_fixture_animation("walk", names, 30, 33.0f));
    return set;
}

// Not a test: no gtest failures are recorded here.
void bench_posing(benchmark::State& state)
{
    model_test_media media;
    media.add_mesh("body.msh", bench_mesh());
    media.add_animation_set("body.ani", bench_set());
    media.add_material("body.mtl");
    std::vector<model_shell_t*> models;
    std::vector<mesh_draw_record> records(model_count);
    frame_clock = 1;
    for (int i = 0; i < model_count; ++i) {
        model_shell_t* m = acquire_model();
        m->set_resource("body.msh");
        m->set_material("body.mtl");
        m->set_animation_set("body.ani");
        m->play_animation("walk", float(i) / model_count, true);
        m->set_position(float(i), 0, 0);
        models.push_back(m);
    }
    for (int i = 0; i < model_count; ++i)
        pose_model(models[i], &records[i]);
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        frame_clock += 16.7f;
        for (int i = 0; i < model_count; ++i)
            benchmark::DoNotOptimize(pose_model(models[i], &records[i]));
        benchmark::ClobberMemory();
    }
    state.counters["allocations_after_first_frame"] = double(allocations.load() - before);
    state.counters["ns_per_bone"] = benchmark::Counter(double(state.iterations()) * model_count * bone_count,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (model_shell_t* m : models)
        m->release();
}
BENCHMARK(bench_posing)->Unit(benchmark::kMicrosecond);

// The floor: per bone one element-wise blend of two frames and one 4x4
// product, over the same number of bones.
void bench_bare_arithmetic(benchmark::State& state)
{
    const size_t bones = size_t(model_count) * bone_count;
    std::vector<D3DXMATRIX> frames(bones * 2), offsets(bones), out(bones);
    for (size_t i = 0; i < bones; ++i) {
        D3DXMatrixTranslation(&frames[2 * i], float(i), 1, 2);
        D3DXMatrixRotationZ(&frames[2 * i + 1], float(i));
        D3DXMatrixTranslation(&offsets[i], 0, -float(i), 0);
    }
    float blend = 0.25f;
    for (auto _ : state) {
        blend = blend > 0.9f ? 0.1f : blend + 0.01f;
        for (size_t i = 0; i < bones; ++i) {
            D3DXMATRIX pose;
            const float* a = &frames[2 * i].m[0][0];
            const float* b = &frames[2 * i + 1].m[0][0];
            float* p = &pose.m[0][0];
            for (int e = 0; e < 16; ++e)
                p[e] = a[e] * (1 - blend) + b[e] * blend;
            D3DXMatrixMultiply(&out[i], &offsets[i], &pose);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_bone"] = benchmark::Counter(double(state.iterations()) * bones,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(bench_bare_arithmetic)->Unit(benchmark::kMicrosecond);

}  // namespace

// Every allocation of the process is counted. The replaced delete frees
// what the replaced new took from malloc; the compiler cannot see that they
// pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
