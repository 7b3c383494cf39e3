// Flat meshes for the skinned-drawing tests: quads and jointed strips in
// the mesh's x-z plane with the bone weights of each vertex, written as
// mesh files skinned or rigid, or pre-bent by bone poses to be drawn rigid
// as what a skinned draw must show.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx_math.h"
#include "tools/mesh_fixtures.h"

// A vertex of the mesh's x-z plane with its bone weights.
struct strip_vertex {
    float x, z, u, v;
    std::vector<std::pair<uint32_t, float>> weights;
};

struct strip {
    std::vector<strip_vertex> vertices;
    std::vector<uint32_t> indices;
    uint32_t bone_count = 0;
};

// A quad of its own four vertices from (x0, z0) to (x1, z1), every vertex
// wholly on one bone; reversed winds it the other way.
inline void add_quad(strip& s, float x0, float x1, float z0, float z1, uint32_t bone, bool reversed = false)
{
    const uint32_t first = uint32_t(s.vertices.size());
    const std::vector<std::pair<uint32_t, float>> w = {{bone, 1.0f}};
    s.vertices.push_back({x0, z0, 0, 0, w});
    s.vertices.push_back({x1, z0, 1, 0, w});
    s.vertices.push_back({x1, z1, 1, 1, w});
    s.vertices.push_back({x0, z1, 0, 1, w});
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t backwards[6] = {0, 2, 1, 0, 3, 2};
    for (uint32_t i : reversed ? backwards : order)
        s.indices.push_back(first + i);
    s.bone_count = std::max(s.bone_count, bone + 1);
}

// Joints along x with shared vertices at z = -5 and 5; joint i has weights[i].
inline strip jointed_strip(const std::vector<float>& xs,
                           const std::vector<std::vector<std::pair<uint32_t, float>>>& weights, uint32_t bone_count)
{
    strip s;
    s.bone_count = bone_count;
    for (size_t i = 0; i < xs.size(); ++i) {
        const float u = float(i) / float(xs.size() - 1);
        s.vertices.push_back({xs[i], -5, u, 0, weights[i]});
        s.vertices.push_back({xs[i], 5, u, 1, weights[i]});
    }
    for (uint32_t i = 0; i + 1 < xs.size(); ++i) {
        const uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
    }
    return s;
}

// k influences at the middle joint.
inline strip strip_of_influences(uint32_t k)
{
    std::vector<std::pair<uint32_t, float>> middle;
    for (uint32_t b = 0; b < k; ++b)
        middle.push_back({b, 1.0f / float(k)});
    return jointed_strip({-10, 0, 10}, {{{0, 1.0f}}, middle, {{k - 1, 1.0f}}}, k);
}

inline mesh_fixture fixture_of(const strip& s, bool skinned)
{
    mesh_fixture f;
    for (const strip_vertex& v : s.vertices)
        f.vertices.push_back({v.x, 0, v.z, v.u, v.v});
    f.indices = s.indices;
    if (!skinned)
        return f;
    f.has_skeleton = true;
    for (uint32_t b = 0; b < s.bone_count; ++b) {
        mesh_fixture_bone bone;
        bone.name = "Bone" + std::to_string(b);
        for (uint32_t i = 0; i < s.vertices.size(); ++i)
            for (const auto& w : s.vertices[i].weights)
                if (w.first == b) {
                    bone.influence_vertices.push_back(i);
                    bone.influence_weights.push_back(w.second);
                }
        f.bones.push_back(bone);
    }
    return f;
}

// The strip with every vertex moved by its blend of the bone poses: what a
// skinned draw must show, drawn rigid.
inline mesh_fixture pre_bent_fixture(const strip& s, const std::vector<D3DXMATRIX>& poses)
{
    mesh_fixture f;
    for (const strip_vertex& v : s.vertices) {
        D3DXVECTOR3 sum(0, 0, 0);
        for (const auto& w : v.weights) {
            D3DXVECTOR3 p;
            const D3DXVECTOR3 in(v.x, 0, v.z);
            D3DXVec3TransformCoord(&p, &in, &poses[w.first]);
            sum += p * w.second;
        }
        f.vertices.push_back({sum.x, sum.y, sum.z, v.u, v.v});
    }
    f.indices = s.indices;
    return f;
}
