// The load-time cost of mesh geometry per source vertex: adjacency, the
// attribute sort and vertex-cache order of a rigid mesh, and both skin
// conversions, on grids of 10,000 and 100,000 vertices skinned by 60 bones
// in bands (two to four influences a vertex), so that a step that is not
// linear in the mesh shows as the larger grid costing more per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/d3dx_mesh_core.h"
#include "platform/d3dx_skin_core.h"

namespace {

// Owns the vectors that arrays() points into, so a mesh_arrays taken from it is good only while
// the grid lives and its vectors keep their size.
struct grid {
    std::vector<float> vertices;  // x y z u v
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    uint32_t vertex_count = 0;

    mesh_arrays arrays()
    {
        // 20 is the stride of the five floats, the layout the conversions are told of as
        // D3DFVF_XYZ | D3DFVF_TEX1. There is one attribute per triangle, so their number is the
        // face count.
        return {reinterpret_cast<uint8_t*>(vertices.data()), vertex_count, 20, indices.data(), true,
                uint32_t(attributes.size()), attributes.data()};
    }
};

grid make_grid(uint32_t side)
{
    grid g;
    g.vertex_count = side * side;
    // Row by row, so vertex (x, y) has the number y * side + x, which make_skin relies on too.
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            g.vertices.insert(g.vertices.end(), {float(x), float(y), 0, float(x) / side, float(y) / side});
    // Two triangles per cell: a side of 100 gives 99 * 99 cells, 19,602 triangles.
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            const uint32_t a = y * side + x;
            g.indices.insert(g.indices.end(), {a, a + 1, a + side, a + side, a + 1, a + side + 1});
            // Gives 0 to 3, changing along the row and from row to row so that the sort has faces
            // to move: with side 100, cell (60, 5) gets 2 ^ 2 = 0.
            const DWORD attribute = (x * 4 / side) ^ (y % 3);
            g.attributes.insert(g.attributes.end(), {attribute, attribute});
        }
    return g;
}

skin_influences make_skin(uint32_t side)
{
    constexpr uint32_t bones = 60;
    skin_influences skin(side * side, bones);
    std::vector<std::vector<DWORD>> vertices(bones);
    std::vector<std::vector<float>> weights(bones);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = y * side + x;
            // Spreads the rows over bones 0 to 59: with side 100, row 50 starts at bone 30.
            const uint32_t band = y * bones / side;
            const uint32_t count = 2 + (x + y) % 3;
            for (uint32_t k = 0; k < count; ++k) {
                // Wraps past the last bone, so band 59 uses 59, 0, 1 and 2. No vertex names a bone
                // twice.
                const uint32_t bone = (band + k) % bones;
                vertices[bone].push_back(v);
                // Weights are left unnormalised: three influences weigh 1, 2 and 3.
                weights[bone].push_back(1.0f + float(k));
            }
        }
    for (uint32_t b = 0; b < bones; ++b)
        skin.set_bone_influence(b, uint32_t(vertices[b].size()), vertices[b].data(), weights[b].data());
    return skin;
}

// The grid is square, so the vertex count asked for is rounded: 100000 gives a side of 316 and
// 99,856 vertices. Rates are therefore reported from side * side.
uint32_t side_of(const benchmark::State& state) { return uint32_t(std::lround(std::sqrt(double(state.range(0))))); }

void rigid_optimisation(benchmark::State& state)
{
    const uint32_t side = side_of(state);
    const grid original = make_grid(side);
    for (auto _ : state) {
        state.PauseTiming();
        // Reordering works on the grid's own arrays, so each iteration needs a fresh copy;
        // otherwise later ones would time a mesh already in order. The copy is kept off the clock.
        grid g = original;
        std::vector<DWORD> adjacency(g.indices.size());
        mesh_reordering reordering;
        state.ResumeTiming();
        // Has to come first, as reorder_mesh reads this adjacency.
        generate_mesh_adjacency(g.arrays(), 0.0f, adjacency.data());
        reorder_mesh(g.arrays(), D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(), &reordering);
        benchmark::DoNotOptimize(mesh_attribute_table(g.arrays()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void blended_conversion(benchmark::State& state)
{
    const uint32_t side = side_of(state);
    grid g = make_grid(side);
    const skin_influences skin = make_skin(side);
    for (auto _ : state) {
        // Made anew in each iteration, so allocating and freeing the output is part of the time.
        skinned_mesh out;
        convert_to_blended(skin, g.arrays(), D3DFVF_XYZ | D3DFVF_TEX1, &out);
        benchmark::DoNotOptimize(out.vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void indexed_conversion(benchmark::State& state)
{
    const uint32_t side = side_of(state);
    grid g = make_grid(side);
    const skin_influences skin = make_skin(side);
    for (auto _ : state) {
        skinned_mesh out;
        // The second benchmark argument is the bone palette size, 12 or 83 in the runs registered
        // below.
        convert_to_indexed_blended(skin, g.arrays(), D3DFVF_XYZ | D3DFVF_TEX1, uint32_t(state.range(1)), &out);
        benchmark::DoNotOptimize(out.vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

}  // namespace

BENCHMARK(rigid_optimisation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(blended_conversion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(indexed_conversion)->Args({10000, 12})->Args({100000, 12})->Args({10000, 83})->Args({100000, 83})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
