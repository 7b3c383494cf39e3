// Parsing mesh files of about 1 MB and 10 MB beside a plain copy of the
// same bytes: one kind mostly vertices and triangles with a small skinned
// skeleton, one mostly bones (5,000 and 50,000 distinct names, each linked
// to an earlier bone), so that a non-linear step shows as the 10x file
// taking more than about 10x the time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/mesh_file.h"
#include "tools/mesh_fixtures.h"

namespace {

// Builds synthetic mesh files in memory and times parse_mesh_file on them, with a memcpy of the
// same bytes as the yardstick. A file_kind and a scale pick the fixture; file_of builds and keeps
// it, and parse and copy both read it from there. Both report bytes per second, so a parser that
// scales linearly keeps about the same rate at both scales.
enum file_kind { geometry_heavy, bone_heavy };

// The 40 bones form one chain, each naming the bone before it as parent. The parent's prefix must
// follow the rule that named it: bone 5 is "FL_5" since 5 % 4 is 1, and bone 6 asks for "FL_5"
// since 6 % 4 is 2.
mesh_fixture geometry_file(uint32_t side)
{
    mesh_fixture mesh = grid_mesh_fixture(side, side);
    const uint32_t v = static_cast<uint32_t>(mesh.vertices.size());
    mesh.has_skeleton = true;
    for (uint32_t b = 0; b < 40; ++b) {
        mesh_fixture_bone bone;
        bone.name = (b % 4 == 1 ? "FL_" : "Bone") + std::to_string(b);
        bone.parent = b == 0 ? "" : (b % 4 == 2 ? "FL_" : "Bone") + std::to_string(b - 1);
        if (b % 2 == 0)
            add_influences(bone, b / 2 % 3, v, 0.5f);
        mesh.bones.push_back(bone);
    }
    return mesh;
}

mesh_fixture bone_file(uint32_t count)
{
    mesh_fixture mesh = grid_mesh_fixture(4, 4);
    mesh.has_skeleton = true;
    mesh.bones.reserve(count);
    uint32_t seed = 12345;
    for (uint32_t b = 0; b < count; ++b) {
        seed = seed * 1664525u + 1013904223u;
        mesh_fixture_bone bone;
        bone.name = (b % 3 == 0 ? "GL_" : "Bone_") + std::to_string(b);
        // The remainder is below b, so a parent always comes earlier in the list; bone 0 is set
        // apart because nothing can be divided by 0. The fixed seed gives the same tree on every
        // run.
        const uint32_t parent = b == 0 ? 0 : seed % b;
        bone.parent = b == 0 ? "" : (parent % 3 == 0 ? "GL_" : "Bone_") + std::to_string(parent);
        mesh.bones.push_back(bone);
    }
    for (uint32_t s = 0; s < 100; ++s) {
        mesh_fixture_socket socket;
        socket.name = "S" + std::to_string(s);
        socket.bone = "Bone_" + std::to_string(s * 7 + 1);
        mesh.sockets.push_back(socket);
    }
    return mesh;
}

// About 1 MB (scale 1) and 10 MB (scale 10).
const std::vector<uint8_t>& file_of(file_kind kind, int scale)
{
    static std::map<std::pair<int, int>, std::vector<uint8_t>> files;
    // A new entry starts empty, which triggers the build; later calls reuse it. References into a
    // std::map survive later insertions, so callers may keep theirs.
    std::vector<uint8_t>& file = files[{kind, scale}];
    if (file.empty())
        file = kind == geometry_heavy ? build_mesh_file(geometry_file(scale == 1 ? 96 : 303))
                                      : build_mesh_file(bone_file(scale == 1 ? 5000 : 50000));
    return file;
}

void parse(benchmark::State& state, file_kind kind, int scale)
{
    const std::vector<uint8_t>& file = file_of(kind, scale);
    for (auto _ : state) {
        // Declared inside the loop, so the time includes building and freeing the parsed data.
        mesh_file_data data;
        if (parse_mesh_file(file.data(), file.size(), &data) != mesh_file_check::accepted)
            state.SkipWithError("fixture refused");
        benchmark::DoNotOptimize(data.skeleton.bones.data());
    }
    state.SetBytesProcessed(int64_t(file.size()) * int64_t(state.iterations()));
    state.counters["file_MB"] = double(file.size()) / 1e6;
}

void copy(benchmark::State& state, file_kind kind, int scale)
{
    const std::vector<uint8_t>& file = file_of(kind, scale);
    // Allocated and zero-filled before the loop, so the timing covers the copy alone.
    std::vector<uint8_t> destination(file.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), file.data(), file.size());
        benchmark::DoNotOptimize(destination.data());
        // Makes the copied bytes count as read; otherwise the compiler could drop the repeated
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(file.size()) * int64_t(state.iterations()));
    state.counters["file_MB"] = double(file.size()) / 1e6;
}

BENCHMARK_CAPTURE(parse, geometry_1mb, geometry_heavy, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, geometry_10mb, geometry_heavy, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy, geometry_1mb, geometry_heavy, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy, geometry_10mb, geometry_heavy, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, bones_5000, bone_heavy, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, bones_50000, bone_heavy, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy, bones_5000, bone_heavy, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy, bones_50000, bone_heavy, 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
