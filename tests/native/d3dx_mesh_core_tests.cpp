/*
 * Exercises adjacency generation, face and vertex reordering, attribute tables and adjacency
 * remapping on small meshes held in vectors. A test builds a mesh with make_mesh, passes the view
 * from arrays() to the function under test, and reads the results back from the same vectors,
 * because reordering happens in place. Each vertex carries its starting number as texture u, so
 * triangle_key can still recognise a triangle after both faces and vertices have moved. The random
 * meshes use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "platform/d3dx_mesh_core.h"

namespace {

// A position-and-texture mesh owned by the test, viewed as mesh_arrays.
struct test_mesh {
    std::vector<float> vertices;  // x y z u v per vertex
    // Both index vectors are filled with the same values by make_mesh; arrays() exposes only the
    // one that wide selects, so a test that edits indices must edit that one.
    std::vector<uint32_t> indices32;
    std::vector<uint16_t> indices16;
    // One entry per face. arrays() takes its face count from here and not from the indices, so the
    // two must stay in step.
    std::vector<DWORD> attributes;
    bool wide = false;

    // The view points into the vectors, so it goes stale once they are resized or the mesh is
    // reassigned; take a new one afterwards. The stride of 20 bytes is five 4-byte floats, which
    // is also why the vertex count is the float count divided by 5.
    mesh_arrays arrays()
    {
        return {reinterpret_cast<uint8_t*>(vertices.data()),
                uint32_t(vertices.size() / 5),
                20,
                wide ? static_cast<void*>(indices32.data()) : static_cast<void*>(indices16.data()),
                wide,
                uint32_t(attributes.size()),
                attributes.data()};
    }
};

test_mesh make_mesh(const std::vector<std::array<float, 3>>& points, const std::vector<uint32_t>& indices,
                    std::vector<DWORD> attributes = {}, bool wide = false)
{
    test_mesh m;
    for (size_t i = 0; i < points.size(); ++i)
        m.vertices.insert(m.vertices.end(), {points[i][0], points[i][1], points[i][2], float(i), 0.5f});
    m.wide = wide;
    for (uint32_t i : indices) {
        // The 16-bit copy truncates indices above 65535, so a larger mesh is only meaningful with
        // wide set.
        m.indices32.push_back(i);
        m.indices16.push_back(uint16_t(i));
    }
    // An empty list puts each face in attribute 0: six indices give two zeros.
    if (attributes.empty()) attributes.assign(indices.size() / 3, 0);
    m.attributes = attributes;
    return m;
}

// A triangle by the texture u of its corners (which names the original
// vertex), rotated so the smallest comes first: equal for the same corners
// in the same winding.
std::tuple<DWORD, float, float, float> triangle_key(test_mesh& m, uint32_t face)
{
    const mesh_arrays a = m.arrays();
    float u[3];
    for (int c = 0; c < 3; ++c)
        u[c] = m.vertices[size_t(mesh_index(a, size_t(face) * 3 + c)) * 5 + 3];
    // Rotating to the smallest u keeps the cyclic order. Corners 4, 2, 7 give 2, 7, 4, while the
    // reversed 7, 2, 4 gives 2, 4, 7, so a flipped winding yields a different key.
    int first = int(std::min_element(u, u + 3) - u);
    return {m.attributes[face], u[first], u[(first + 1) % 3], u[(first + 2) % 3]};
}

TEST(mesh_adjacency, neighbours_across_edges_with_equal_end_positions)
{
    struct adjacency_case {
        const char* name;
        std::vector<std::array<float, 3>> points;
        std::vector<uint32_t> indices;
        float epsilon;
        // Three entries per face, for its edges 0-1, 1-2 and 2-0, each the number of the face
        // across that edge. In the first quad, face 0 meets face 1 over its third edge and face 1
        // meets face 0 over its first, giving N, N, 1, 0, N, N.
        std::vector<DWORD> expected;
    };
    const DWORD N = no_neighbour;
    const std::vector<adjacency_case> cases = {
        {"quad sharing vertices", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, 0.0f,
         {N, N, 1, 0, N, N}},
        // Split vertices at equal positions still join the faces.
        {"quad with split vertices", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0, 1, 2, 3, 4, 5}, 0.0f, {N, N, 1, 0, N, N}},
        {"a hair apart is apart", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1.0000001f, 0}, {0, 1, 0}},
         {0, 1, 2, 3, 4, 5}, 0.0f, {N, N, N, N, N, N}},
        {"a hair apart within epsilon", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1.001f, 0}, {0, 1, 0}},
         {0, 1, 2, 3, 4, 5}, 0.01f, {N, N, 1, 0, N, N}},
        // -0 and 0 are the same point.
        {"signed zero", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-0.0f, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0, 1, 2, 3, 4, 5}, 0.0f, {N, N, 1, 0, N, N}},
        // Four faces on one edge pair off in face order.
        {"edge of four faces",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
         {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5}, 0.0f, {1, N, N, 0, N, N, 3, N, N, 2, N, N}},
        {"degenerate edge", {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}}, {0, 1, 2}, 0.0f, {N, N, N}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool wide : {false, true}) {
            test_mesh m = make_mesh(c.points, c.indices, {}, wide);
            // The filler makes an entry that the call leaves unwritten fail the comparison.
            std::vector<DWORD> adjacency(c.indices.size(), 0x12345678);
            ASSERT_EQ(generate_mesh_adjacency(m.arrays(), c.epsilon, adjacency.data()), D3D_OK);
            EXPECT_EQ(adjacency, c.expected);
        }
    }
}

TEST(mesh_adjacency, refuses_bad_input_untouched)
{
    // Index 3 is one past the last of the three vertices.
    test_mesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 3});
    std::vector<DWORD> adjacency(3, 7);
    EXPECT_EQ(generate_mesh_adjacency(m.arrays(), 0.0f, adjacency.data()), D3DERR_INVALIDCALL);
    // The indices are valid from here on, so only the epsilon can cause the next two refusals.
    m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2});
    EXPECT_EQ(generate_mesh_adjacency(m.arrays(), -1.0f, adjacency.data()), D3DERR_INVALIDCALL);
    // NaN compares false with everything, so a plain test for a negative epsilon would let it
    // through.
    EXPECT_EQ(generate_mesh_adjacency(m.arrays(), NAN, adjacency.data()), D3DERR_INVALIDCALL);
    EXPECT_EQ(adjacency, std::vector<DWORD>(3, 7));
}

// A random grid of quads, each of random attribute, with shared vertices.
test_mesh random_grid(std::mt19937& random, uint32_t side, const std::vector<DWORD>& attribute_pool, bool wide)
{
    std::vector<std::array<float, 3>> points;
    for (uint32_t y = 0; y <= side; ++y)
        for (uint32_t x = 0; x <= side; ++x)
            points.push_back({float(x), float(y), 0});
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    std::vector<uint32_t> cells(side * side);
    for (uint32_t i = 0; i < cells.size(); ++i)
        cells[i] = i;
    // Shuffled cells keep the faces and the first uses of vertices from already being in the order
    // a reordering would produce.
    std::shuffle(cells.begin(), cells.end(), random);
    for (uint32_t cell : cells) {
        // A row has side + 1 points. With side 12, cell 14 is x 2, y 1, so a is 15 and the two
        // triangles are 15, 16, 29 and 15, 29, 28, sharing the diagonal 15-29.
        const uint32_t x = cell % side, y = cell / side, a = y * (side + 1) + x;
        const DWORD attribute = attribute_pool[random() % attribute_pool.size()];
        indices.insert(indices.end(), {a, a + 1, a + side + 2, a, a + side + 2, a + side + 1});
        attributes.insert(attributes.end(), {attribute, attribute});
    }
    return make_mesh(points, indices, attributes, wide);
}

TEST(mesh_reordering, keeps_triangles_and_winding_and_sorts_by_attribute)
{
    std::mt19937 random(7);
    // The repeated 5 leaves four distinct attributes, and 0xFFFFFFFF must sort last because the
    // comparison is unsigned.
    const std::vector<DWORD> pool = {5, 0xFFFFFFFF, 0, 77777777, 5};
    for (DWORD flags : {D3DXMESHOPT_ATTRSORT, D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                        D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_STRIPREORDER,
                        D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS}) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << flags << " wide " << wide);
            test_mesh m = random_grid(random, 12, pool, wide);
            // A deep copy, needed because reorder_mesh overwrites the vertices that are compared
            // further down.
            const test_mesh before = m;
            std::vector<std::tuple<DWORD, float, float, float>> old_triangles;
            test_mesh copy = m;
            for (uint32_t f = 0; f < copy.attributes.size(); ++f)
                old_triangles.push_back(triangle_key(copy, f));
            // This table is in old face numbers. It guides the reordering and is later translated
            // by remap_adjacency.
            std::vector<DWORD> adjacency(m.attributes.size() * 3);
            ASSERT_EQ(generate_mesh_adjacency(m.arrays(), 0.0f, adjacency.data()), D3D_OK);
            mesh_reordering reordering;
            ASSERT_EQ(reorder_mesh(m.arrays(), flags, adjacency.data(), &reordering), D3D_OK);

            // Each new face is its old face, corner for corner.
            for (uint32_t f = 0; f < m.attributes.size(); ++f)
                EXPECT_EQ(triangle_key(m, f), old_triangles[reordering.face_remap[f]]);
            EXPECT_TRUE(std::is_sorted(m.attributes.begin(), m.attributes.end()));
            // The sort is stable unless faces are walked.
            if (flags == D3DXMESHOPT_ATTRSORT) {
                // face_remap maps a new face to its old one, so a stable sort shows as rising old
                // numbers within a run of equal attributes.
                for (uint32_t f = 1; f < m.attributes.size(); ++f) {
                    if (m.attributes[f] == m.attributes[f - 1]) {
                        EXPECT_LT(reordering.face_remap[f - 1], reordering.face_remap[f]);
                    }
                }
            }
            // Vertices move with their data, and by first use.
            const mesh_arrays a = m.arrays();
            for (uint32_t v = 0; v < a.vertex_count; ++v)
                EXPECT_EQ(0, std::memcmp(&m.vertices[v * 5], &before.vertices[reordering.vertex_remap[v] * 5], 20));
            if (!(flags & D3DXMESHOPT_IGNOREVERTS) && (flags & D3DXMESHOPT_VERTEXCACHE)) {
                // One past the highest vertex seen so far. Indices 0, 1, 2, 0, 2, 3 pass, since
                // each is either already seen or exactly the next new one; a 5 following them
                // would exceed 4 and fail.
                uint32_t next = 0;
                for (size_t i = 0; i < size_t(a.face_count) * 3; ++i) {
                    EXPECT_LE(mesh_index(a, i), next);
                    next = std::max(next, mesh_index(a, i) + 1);
                }
            } else if (flags & D3DXMESHOPT_IGNOREVERTS) {
                for (uint32_t v = 0; v < a.vertex_count; ++v)
                    EXPECT_EQ(reordering.vertex_remap[v], v);
            }

            const auto table = mesh_attribute_table(a);
            ASSERT_EQ(table.size(), 4u);  // 0, 5, 77777777, 0xFFFFFFFF
            uint32_t start = 0;
            for (const auto& range : table) {
                // Ranges must join without gap or overlap, starting at face 0; the check after the
                // loop makes them reach the last face.
                EXPECT_EQ(range.FaceStart, start);
                start += range.FaceCount;
                for (uint32_t f = range.FaceStart; f < range.FaceStart + range.FaceCount; ++f) {
                    EXPECT_EQ(m.attributes[f], range.AttribId);
                    for (int c = 0; c < 3; ++c) {
                        // Only containment is tested here: a range wider than its faces need would
                        // still pass.
                        EXPECT_GE(mesh_index(a, f * 3 + c), range.VertexStart);
                        EXPECT_LT(mesh_index(a, f * 3 + c), range.VertexStart + range.VertexCount);
                    }
                }
            }
            EXPECT_EQ(start, a.face_count);

            // Adjacency follows the faces.
            std::vector<DWORD> moved(adjacency.size()), fresh(adjacency.size());
            // Both the rows and the face numbers inside them must be translated. Comparing with
            // freshly generated adjacency works because a grid edge has at most two faces; with
            // four on an edge, pairing follows face order and could change after a reordering.
            remap_adjacency(adjacency.data(), reordering.face_remap, moved.data());
            ASSERT_EQ(generate_mesh_adjacency(a, 0.0f, fresh.data()), D3D_OK);
            EXPECT_EQ(moved, fresh);
        }
    }
}

TEST(mesh_reordering, walks_neighbours_within_an_attribute)
{
    // A strip of faces listed in scrambled order is walked from its first
    // face outward: every face after the first touches an earlier one.
    std::mt19937 random(3);
    test_mesh m = random_grid(random, 1, {0}, false);
    std::vector<std::array<float, 3>> points;
    std::vector<uint32_t> indices;
    // The points zigzag between y 0 and y 1, and triangle i uses points i, i + 1 and i + 2, so 40
    // points make 38 triangles.
    for (uint32_t i = 0; i < 40; ++i)
        points.push_back({float(i / 2), float(i % 2), 0});
    std::vector<uint32_t> order(38);
    for (uint32_t i = 0; i < 38; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // Odd triangles swap two corners to keep the winding constant along the strip: 0, 2, 1 and
    // then 1, 2, 3 cross their shared edge in opposite directions.
    for (uint32_t i : order)
        if (i % 2 == 0)
            indices.insert(indices.end(), {i, i + 2, i + 1});
        else
            indices.insert(indices.end(), {i, i + 1, i + 2});
    m = make_mesh(points, indices);
    std::vector<DWORD> adjacency(indices.size());
    ASSERT_EQ(generate_mesh_adjacency(m.arrays(), 0.0f, adjacency.data()), D3D_OK);
    mesh_reordering reordering;
    ASSERT_EQ(reorder_mesh(m.arrays(), D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(), &reordering),
              D3D_OK);
    const mesh_arrays a = m.arrays();
    for (uint32_t f = 1; f < a.face_count; ++f) {
        // Sharing a single vertex index is enough here, which is looser than sharing an edge.
        bool touches = false;
        for (uint32_t g = 0; g < f && !touches; ++g)
            for (int c = 0; c < 3; ++c)
                for (int d = 0; d < 3; ++d)
                    touches |= mesh_index(a, f * 3 + c) == mesh_index(a, g * 3 + d);
        EXPECT_TRUE(touches) << f;
    }
}

TEST(mesh_reordering, refuses_exclusive_flags_and_bad_indices_unchanged)
{
    // The indices run 2, 1, 0 so that renumbering vertices by first use would visibly change them.
    test_mesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {2, 1, 0});
    mesh_reordering reordering;
    EXPECT_EQ(reorder_mesh(m.arrays(), D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER, nullptr, &reordering),
              D3DERR_INVALIDCALL);
    // The mesh is not wide, so this is the index the view exposes, now one past the last vertex.
    m.indices16[0] = 3;
    EXPECT_EQ(reorder_mesh(m.arrays(), D3DXMESHOPT_VERTEXCACHE, nullptr, &reordering), D3DERR_INVALIDCALL);
    EXPECT_EQ(m.indices16, (std::vector<uint16_t>{3, 1, 0}));
}

}  // namespace
