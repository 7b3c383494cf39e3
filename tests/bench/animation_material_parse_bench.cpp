// Parsing animation and material files of about 1 MB and 10 MB beside a
// memcpy of the same bytes: the parse should stay linear in the file's
// size, also with tens of thousands of distinct bone names.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/animation_file.h"
#include "model/material_file.h"
#include "tools/animation_fixtures.h"
#include "tools/material_fixtures.h"

namespace {

constexpr size_t megabyte = 1 << 20;

// Animations of 40 frames over 50 bones each, until the file has the size.
std::vector<uint8_t> animation_file_of(size_t size)
{
    animation_fixture fixture;
    // A running estimate that only ends the loop: each animation adds 129,546 bytes, so 1 MB takes
    // 9 of them. The reported size is the built file's own.
    size_t total = 12;
    for (uint32_t i = 0; total < size; ++i) {
        std::vector<std::string> bones;
        for (uint32_t j = 0; j < 50; ++j)
            bones.push_back("bone " + std::to_string(j));
        fixture.records.push_back(animation_fixture_animation("anim " + std::to_string(i), bones, 40, 33.0f));
        total += 34 + 12 + 50 * 30 + 50 * 40 * 64;
    }
    return build_animation_file(fixture);
}

// One animation of one frame whose bones all have distinct names: the
// name map, not the matrices, is the work.
std::vector<uint8_t> named_bones_file(uint32_t bones)
{
    std::vector<std::string> names;
    // For the 50,000 bones used below the product stays under 2^32 and the remainders are all
    // distinct, yet out of order: bone 126 gets 997794 and bone 127 gets 5710.
    for (uint32_t j = 0; j < bones; ++j)
        names.push_back("Bip01 bone " + std::to_string(j * 7919u % 1000003u));
    animation_fixture fixture;
    fixture.records.push_back(animation_fixture_animation("names", names, 1, 10.0f));
    return build_animation_file(fixture);
}

// Materials with every property type and two textures each.
std::vector<uint8_t> material_file_of(size_t size)
{
    material_fixture_material material;
    material.properties = every_material_property_type();
    material.textures.push_back({"D:\\art\\skin.dds", {101, 105}});
    material.textures.push_back({"second.bmp", {}});
    material_fixture one;
    one.materials.push_back(material);
    // One material's share is measured from a file holding just one, less 12 bytes. The division
    // below rounds down, so the extra copy makes the materials together exceed size.
    const size_t record = build_material_file(one).size() - 12;
    material_fixture fixture;
    fixture.materials.assign(size / record + 1, material);
    return build_material_file(fixture);
}

void report(benchmark::State& state, size_t size)
{
    // Called after the loop, when iterations() holds the full count; the bytes processed let the
    // library print a rate that can be compared between file sizes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["MB"] = double(size) / megabyte;
}

void parse_animations(benchmark::State& state, const std::vector<uint8_t>& file)
{
    // The vector is made and destroyed inside the loop, so allocating and freeing the parsed
    // result is part of the time. DoNotOptimize keeps the compiler from dropping work whose result
    // is unused.
    for (auto _ : state) {
        std::vector<_animation_t> animations;
        if (parse_animation_file(file.data(), file.size(), &animations) != animation_file_check::accepted)
            state.SkipWithError("the generated file was refused");
        benchmark::DoNotOptimize(animations.data());
    }
    report(state, file.size());
}

void parse_materials(benchmark::State& state, const std::vector<uint8_t>& file)
{
    for (auto _ : state) {
        std::vector<std::string> paths;
        if (parse_material_file(file.data(), file.size(), "models\\hero.mat", &paths) != material_file_check::accepted)
            state.SkipWithError("the generated file was refused");
        benchmark::DoNotOptimize(paths.data());
    }
    report(state, file.size());
}

void copy_bytes(benchmark::State& state, size_t size)
{
    // Both buffers are allocated and filled before the loop, so only the copy is timed;
    // ClobberMemory makes the compiler treat the written bytes as read.
    const std::vector<uint8_t> source(size, 0x5A);
    std::vector<uint8_t> destination(size);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    report(state, size);
}

void animation_1mb(benchmark::State& state)
{
    // Static because the library may call the function several times while it settles the
    // iteration count; the file is built once, before the timed loop.
    static const std::vector<uint8_t> file = animation_file_of(megabyte);
    parse_animations(state, file);
}
void animation_10mb(benchmark::State& state)
{
    static const std::vector<uint8_t> file = animation_file_of(10 * megabyte);
    parse_animations(state, file);
}
void bone_names_5000(benchmark::State& state)
{
    static const std::vector<uint8_t> file = named_bones_file(5000);
    parse_animations(state, file);
}
// Ten times the names of the run above: linear parsing keeps the bytes per second about level,
// while a name map that scales worse shows as a drop.
void bone_names_50000(benchmark::State& state)
{
    static const std::vector<uint8_t> file = named_bones_file(50000);
    parse_animations(state, file);
}
void material_1mb(benchmark::State& state)
{
    static const std::vector<uint8_t> file = material_file_of(megabyte);
    parse_materials(state, file);
}
void material_10mb(benchmark::State& state)
{
    static const std::vector<uint8_t> file = material_file_of(10 * megabyte);
    parse_materials(state, file);
}

BENCHMARK(animation_1mb);
BENCHMARK(animation_10mb);
BENCHMARK(bone_names_5000);
BENCHMARK(bone_names_50000);
BENCHMARK(material_1mb);
BENCHMARK(material_10mb);
BENCHMARK_CAPTURE(copy_bytes, memcpy_1mb, megabyte);
BENCHMARK_CAPTURE(copy_bytes, memcpy_10mb, 10 * megabyte);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace; the BENCHMARK lines have
// registered their functions by the time it runs.
BENCHMARK_MAIN();
