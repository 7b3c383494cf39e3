/*
 * Tests the conversion of a skinned mesh to blended and indexed blended vertices by skinning it
 * twice and comparing the results. random_skin() or a test's own literals fill a skinned_source,
 * whose arrays() and skin go to convert_to_blended() or convert_to_indexed_blended().
 * check_structure() then checks the face and vertex bookkeeping, and check_skinning() poses each
 * face corner both from the source's influence table and from the converted bytes.
 * check_skinning() relies on the remaps and ranges, so it runs second. Smaller tests pin exact
 * weights, limits, grouping and refusals with hand-worked numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/d3dx_skin_core.h"

namespace {

// A source mesh of XYZ | TEX1 vertices with its skin.
struct skinned_source {
    // Five floats a vertex; arrays() depends on that for both its vertex count and its stride of
    // 20 bytes.
    std::vector<float> vertices;  // x y z u v
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    // Sized for no vertices and no bones; assign one of the right size before setting influences.
    skin_influences skin{0, 0};

    // The result points into the vectors, so it goes stale once one of them is resized or the
    // source is destroyed. The face count comes from attributes, which therefore needs one entry
    // for every three indices.
    mesh_arrays arrays()
    {
        return {reinterpret_cast<uint8_t*>(vertices.data()), uint32_t(vertices.size() / 5), 20, indices.data(), true,
                uint32_t(attributes.size()), attributes.data()};
    }
};

constexpr DWORD source_fvf = D3DFVF_XYZ | D3DFVF_TEX1;

// An affine bone transform: 3 rows of 4.
struct bone_matrix {
    float m[3][4];
};

struct point {
    double x, y, z;
};

// Takes p as a column vector with an implied fourth coordinate of 1, so column 3 of each row is
// the translation.
point transform(const bone_matrix& b, const float* p)
{
    return {b.m[0][0] * p[0] + b.m[0][1] * p[1] + b.m[0][2] * p[2] + b.m[0][3],
            b.m[1][0] * p[0] + b.m[1][1] * p[1] + b.m[1][2] * p[2] + b.m[1][3],
            b.m[2][0] * p[0] + b.m[2][1] * p[1] + b.m[2][2] * p[2] + b.m[2][3]};
}

const bone_matrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// A random mesh whose vertices each have 1 to max_per_vertex influences of
// bones chosen from a small neighbourhood, so faces share bones as real
// skins do; some weights are junk that must not count.
skinned_source random_skin(std::mt19937& random, uint32_t vertices, uint32_t faces, uint32_t bones,
                           uint32_t max_per_vertex, uint32_t attributes)
{
    skinned_source s;
    std::uniform_real_distribution<float> coordinate(-10, 10);
    // The u coordinate is the vertex's own index; check_skinning() reads it back to tell which
    // source vertex a converted one was copied from.
    for (uint32_t v = 0; v < vertices; ++v)
        s.vertices.insert(s.vertices.end(), {coordinate(random), coordinate(random), coordinate(random), float(v), 1});
    for (uint32_t f = 0; f < faces; ++f) {
        // The offsets 1 to 3 and 4 to 6 keep the three corners distinct as long as there are at
        // least 7 vertices. With 200 vertices and a = 198, b is 199, 0 or 1 and c is 2, 3 or 4.
        const uint32_t a = uint32_t(random() % vertices);
        const uint32_t b = uint32_t((a + 1 + random() % 3) % vertices);
        const uint32_t c = uint32_t((a + 4 + random() % 3) % vertices);
        s.indices.insert(s.indices.end(), {a, b, c});
        s.attributes.push_back(DWORD(random() % attributes));
    }
    s.skin = skin_influences(vertices, bones);
    std::vector<std::vector<DWORD>> bone_vertices(bones);
    std::vector<std::vector<float>> bone_weights(bones);
    for (uint32_t v = 0; v < vertices; ++v) {
        const uint32_t count = 1 + random() % max_per_vertex;
        // Eight consecutive vertices share a base bone. With 7 bones, vertices 0 to 7 have base 0,
        // 8 to 15 base 1, and 56 wraps back to base 0.
        const uint32_t base = (v / 8) % bones;
        std::set<uint32_t> chosen;
        // The set drops repeats, so this draws until there are count different bones. It ends only
        // if count is no more than 5 and no more than bones; the callers ask for at most 4 out of
        // at least 7.
        while (chosen.size() < count)
            chosen.insert(uint32_t((base + random() % 5) % bones));
        for (uint32_t b : chosen) {
            bone_vertices[b].push_back(v);
            // Weights run from 0.1 to 2.08 and do not add up to 1, so the conversion has to
            // normalise them.
            bone_weights[b].push_back(0.1f + float(random() % 100) / 50.0f);
        }
        // Junk that must be ignored: zero, negative, NaN and infinite.
        const uint32_t junk_bone = (base + 7) % bones;
        // With 7 bones, base + 7 wraps round to base itself, which may already be chosen. Skipping
        // it then keeps a bone from listing the same vertex twice.
        if (!chosen.count(junk_bone)) {
            const float junk[] = {0.0f, -1.0f, NAN, INFINITY};
            bone_vertices[junk_bone].push_back(v);
            bone_weights[junk_bone].push_back(junk[v % 4]);
        }
    }
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    for (uint32_t b = 0; b < bones; ++b)
        EXPECT_EQ(s.skin.set_bone_influence(b, uint32_t(bone_vertices[b].size()), bone_vertices[b].data(),
                                            bone_weights[b].data()),
                  D3D_OK);
    return s;
}

std::vector<bone_matrix> random_pose(std::mt19937& random, uint32_t bones)
{
    // Every matrix element is drawn independently, so poses shear and scale as well as rotate; a
    // weight on the wrong bone moves the vertex visibly.
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<bone_matrix> pose(bones);
    for (auto& b : pose)
        for (auto& row : b.m)
            for (float& x : row)
                x = value(random);
    return pose;
}

point skin_source_vertex(const vertex_influence_table& table, const std::vector<bone_matrix>& pose,
                         const float* vertex, uint32_t v)
{
    point sum{0, 0, 0};
    // The influences of v are the entries from first[v] up to, but not including, first[v + 1]. An
    // empty range gives the origin, so a comparison with a converted vertex needs at least one
    // real influence, which random_skin() gives each vertex.
    for (uint32_t i = table.first[v]; i < table.first[v + 1]; ++i) {
        const point p = transform(pose[table.entries[i].bone], vertex);
        sum.x += table.entries[i].weight * p.x;
        sum.y += table.entries[i].weight * p.y;
        sum.z += table.entries[i].weight * p.z;
    }
    return sum;
}

const bone_matrix& matrix_of(const std::vector<bone_matrix>& pose, uint32_t bone)
{
    // An empty slot acts as the identity; at() throws if a combination names a bone outside the
    // pose.
    return bone == unused_bone ? identity : pose.at(bone);
}

// The converted vertex skinned as the fixed-function pipeline would: the
// weights it stores, the last implied, each on its combination slot.
point skin_converted_vertex(const skinned_mesh& mesh, const skinned_mesh::combination& combo,
                            const std::vector<bone_matrix>& pose, uint32_t v, bool indexed)
{
    // Layout of a converted vertex: 12 bytes of position, max_influences - 1 float weights, 4 slot
    // bytes if indexed, then the source's remaining data.
    const uint8_t* bytes = mesh.vertices.data() + size_t(v) * mesh.stride;
    float position[3];
    std::memcpy(position, bytes, 12);
    const uint32_t m = mesh.max_influences;
    std::vector<float> weights(m);
    float sum = 0;
    for (uint32_t j = 0; j + 1 < m; ++j) {
        std::memcpy(&weights[j], bytes + 12 + 4 * j, 4);
        sum += weights[j];
    }
    // Stored weights of 0.5 and 0.25 leave 0.25 for the third influence. With one influence
    // nothing is stored and it gets the full 1. max_influences must be at least 1 here.
    weights[m - 1] = 1.0f - sum;
    // Without indices weight j belongs to slot j; five entries cover the largest blended face. An
    // indexed vertex overwrites the first four with its own bytes.
    uint8_t slots[5] = {0, 1, 2, 3, 4};
    if (indexed) std::memcpy(slots, bytes + 12 + 4 * (m - 1), 4);
    point out{0, 0, 0};
    for (uint32_t j = 0; j < m; ++j) {
        // A slot byte paired with a zero weight has no effect, so it is not looked up and need not
        // be a valid slot.
        if (weights[j] == 0.0f) continue;
        const point p = transform(matrix_of(pose, combo.bones.at(slots[j])), position);
        out.x += weights[j] * p.x;
        out.y += weights[j] * p.y;
        out.z += weights[j] * p.z;
    }
    return out;
}

// Every face in exactly one combination, contiguous runs, covering vertex
// ranges, slot limits, bone ids only of bones with influences.
void check_structure(const skinned_mesh& mesh, const skinned_source& source, uint32_t slot_limit)
{
    // Fatal, since the loops below use face numbers of the source to index face_remap. Equal sizes
    // together with every face seen exactly once make the remap a permutation.
    ASSERT_EQ(mesh.face_remap.size(), source.attributes.size());
    std::vector<int> seen(source.attributes.size(), 0);
    for (uint32_t f : mesh.face_remap)
        ++seen.at(f);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    // Running ends of the combinations so far. Each one has to start where the last ended, which
    // rules out gaps and overlaps; the totals are compared with the whole mesh at the end.
    uint32_t face = 0, vertex = 0;
    for (uint32_t c = 0; c < mesh.combinations.size(); ++c) {
        const auto& combo = mesh.combinations[c];
        EXPECT_EQ(combo.face_start, face);
        EXPECT_EQ(combo.vertex_start, vertex);
        face += combo.face_count;
        vertex += combo.vertex_count;
        EXPECT_EQ(combo.bones.size(), mesh.slots);
        // Counting the used slots is enough to check their order: in {4, unused_bone, 7} the count
        // is 2, so slot 2 should be unused but holds 7, and the check fails.
        uint32_t used = 0;
        for (uint32_t b : combo.bones)
            if (b != unused_bone) {
                ++used;
                EXPECT_LT(b, source.skin.bone_count());
                EXPECT_GT(source.skin.influence_count(b), 0u);
            }
        EXPECT_LE(used, slot_limit);
        // Used slots come first.
        for (uint32_t j = used; j < combo.bones.size(); ++j)
            EXPECT_EQ(combo.bones[j], unused_bone);
        for (uint32_t f = combo.face_start; f < combo.face_start + combo.face_count; ++f) {
            // A converted face's attribute is the index of its combination; the source's attribute
            // survives in combo.attribute.
            EXPECT_EQ(mesh.attributes[f], c);
            EXPECT_EQ(source.attributes[mesh.face_remap[f]], combo.attribute);
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = mesh.indices[f * 3 + k];
                EXPECT_GE(v, combo.vertex_start);
                EXPECT_LT(v, combo.vertex_start + combo.vertex_count);
            }
        }
        if (c > 0) {
            // Equal neighbours are allowed, because one attribute is split over several
            // combinations when its bones do not fit in one.
            EXPECT_LE(mesh.combinations[c - 1].attribute, combo.attribute);
        }
    }
    EXPECT_EQ(face, source.attributes.size());
    EXPECT_EQ(vertex, mesh.vertex_remap.size());
}

void check_skinning(const skinned_mesh& mesh, skinned_source& source, const std::vector<bone_matrix>& pose,
                    bool indexed)
{
    const vertex_influence_table table = vertex_influences(source.skin);
    for (uint32_t c = 0; c < mesh.combinations.size(); ++c) {
        const auto& combo = mesh.combinations[c];
        for (uint32_t f = combo.face_start; f < combo.face_start + combo.face_count; ++f)
            for (int k = 0; k < 3; ++k) {
                // nv numbers the converted vertex and ov the source vertex at the same corner of
                // the same face. The remap must link them, or the two positions below would belong
                // to different vertices.
                const uint32_t nv = mesh.indices[f * 3 + k];
                const uint32_t ov = source.indices[mesh.face_remap[f] * 3 + k];
                ASSERT_EQ(mesh.vertex_remap[nv], ov);
                const point want = skin_source_vertex(table, pose, &source.vertices[ov * 5], ov);
                const point got = skin_converted_vertex(mesh, combo, pose, nv, indexed);
                // Coordinates up to 10 and matrix elements up to 1 give results up to about 31, so
                // the tolerance leaves room for float rounding but not for a misplaced weight of
                // any size.
                EXPECT_NEAR(got.x, want.x, 1e-3);
                EXPECT_NEAR(got.y, want.y, 1e-3);
                EXPECT_NEAR(got.z, want.z, 1e-3);
                // What follows the blend data is the source's texture pair.
                float uv[2];
                // Counting back 8 bytes from the end of the vertex finds the pair whatever the
                // number of weights.
                std::memcpy(uv, mesh.vertices.data() + size_t(nv) * mesh.stride + mesh.stride - 8, 8);
                EXPECT_EQ(uv[0], float(ov));
            }
    }
}

TEST(skin_conversion, blended_skins_like_the_source_face_by_face)
{
    int converted = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // One or two influences a vertex put at most 3 or 6 bones on a face, on either side of the
        // limit of 5.
        const uint32_t per_vertex = 1 + seed % 2;
        skinned_source source = random_skin(random, 200, 300, 6 + seed, per_vertex, 1 + seed % 3);
        skinned_mesh mesh;
        const HRESULT hr = convert_to_blended(source.skin, source.arrays(), source_fvf, &mesh);
        const uint32_t most = max_face_influences(vertex_influences(source.skin), source.arrays());
        if (most > 5) {
            EXPECT_EQ(hr, D3DERR_INVALIDCALL);
            continue;
        }
        ASSERT_EQ(hr, D3D_OK);
        ++converted;
        EXPECT_EQ(mesh.max_influences, most);
        // A face of n bones needs n - 1 stored weights, so the position format for n is entry n -
        // 1. With 3 bones that is D3DFVF_XYZB2 and a stride of 28.
        const DWORD positions[] = {D3DFVF_XYZ, D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3, D3DFVF_XYZB4};
        EXPECT_EQ(mesh.fvf, positions[most - 1] | D3DFVF_TEX1);
        EXPECT_EQ(mesh.stride, 20 + 4 * (most - 1));
        check_structure(mesh, source, most);
        check_skinning(mesh, source, random_pose(random, source.skin.bone_count()), false);
    }
    // The skins are random; most of them must fit for the test to mean much.
    EXPECT_GE(converted, 6);
}

TEST(skin_conversion, indexed_skins_like_the_source_face_by_face)
{
    int converted = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (uint32_t palette : {5u, 9u, 256u}) {
            SCOPED_TRACE(testing::Message() << seed << " palette " << palette);
            // Seeding again for each palette gives all three the same skin, so only the palette
            // size differs between them.
            std::mt19937 random(seed);
            skinned_source source = random_skin(random, 200, 300, 6 + seed, 1 + seed % 4, 1 + seed % 3);
            skinned_mesh mesh;
            const HRESULT hr = convert_to_indexed_blended(source.skin, source.arrays(), source_fvf, palette, &mesh);
            if (max_face_influences(vertex_influences(source.skin), source.arrays()) > palette) {
                EXPECT_EQ(hr, D3DERR_INVALIDCALL);
                continue;
            }
            ASSERT_EQ(hr, D3D_OK);
            ++converted;
            // Slot bytes let each vertex pick its own bones, so the count is the most on one
            // vertex, not on one face as in the blended form.
            const uint32_t most = max_vertex_influences(vertex_influences(source.skin));
            EXPECT_EQ(mesh.max_influences, most);
            // The last beta holds the slot bytes, so n influences take the n-beta format: for 3,
            // two float weights and 4 bytes of slots.
            const DWORD positions[] = {D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3, D3DFVF_XYZB4};
            EXPECT_EQ(mesh.fvf, positions[most - 1] | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_TEX1);
            EXPECT_EQ(mesh.slots, palette);
            check_structure(mesh, source, palette);
            // All bones fit a large palette: one combination per attribute.
            if (palette == 256) {
                // Collected from the faces, since a random mesh need not use every attribute it
                // could.
                std::set<DWORD> attributes(source.attributes.begin(), source.attributes.end());
                EXPECT_EQ(mesh.combinations.size(), attributes.size());
            }
            check_skinning(mesh, source, random_pose(random, source.skin.bone_count()), true);
        }
    }
    // Guaranteed by the bounds on bones a face: all 12 seeds fit 256, the 9 with up to 3
    // influences a vertex fit 9, and the 3 with a single influence fit 5.
    EXPECT_GE(converted, 24);
}

TEST(skin_conversion, weights_normalise_and_uninfluenced_vertices_take_slot_zero)
{
    // Vertex 0: bone 1 twice (adds up) and bone 2; vertex 1: only junk; vertex 2: bone 2.
    skinned_source s;
    s.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 2, 0};
    s.indices = {0, 1, 2};
    s.attributes = {0};
    s.skin = skin_influences(3, 3);
    // Vertex 0 gets 1 + 1 from bone 1 and 2 from bone 2, so each share is 2 / 4. The NaN and the
    // -2 on vertex 1 are dropped, which leaves it the empty range 2 to 2 in table.first.
    const DWORD v1[] = {0, 0, 1};
    const float w1[] = {1.0f, 1.0f, NAN};
    const DWORD v2[] = {0, 2, 1};
    const float w2[] = {2.0f, 3.0f, -2.0f};
    ASSERT_EQ(s.skin.set_bone_influence(1, 3, v1, w1), D3D_OK);
    ASSERT_EQ(s.skin.set_bone_influence(2, 3, v2, w2), D3D_OK);
    const vertex_influence_table table = vertex_influences(s.skin);
    ASSERT_EQ(table.first, (std::vector<uint32_t>{0, 2, 2, 3}));
    EXPECT_EQ(table.entries[0].bone, 1u);
    EXPECT_FLOAT_EQ(table.entries[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(table.entries[1].weight, 0.5f);
    EXPECT_FLOAT_EQ(table.entries[2].weight, 1.0f);

    skinned_mesh blended;
    ASSERT_EQ(convert_to_blended(s.skin, s.arrays(), source_fvf, &blended), D3D_OK);
    ASSERT_EQ(blended.max_influences, 2u);
    ASSERT_EQ(blended.combinations.size(), 1u);
    EXPECT_EQ(blended.combinations[0].bones, (std::vector<uint32_t>{1, 2}));
    float weight;
    // Two influences mean one stored weight, right after the position. Storing 1 there leaves 0
    // for the implied one, so the uninfluenced vertex follows slot 0 alone.
    std::memcpy(&weight, blended.vertices.data() + 1 * blended.stride + 12, 4);  // vertex 1
    EXPECT_EQ(weight, 1.0f);

    skinned_mesh indexed;
    ASSERT_EQ(convert_to_indexed_blended(s.skin, s.arrays(), source_fvf, 8, &indexed), D3D_OK);
    ASSERT_EQ(indexed.max_influences, 2u);
    uint8_t slots[4];
    // Here the same outcome is stored the other way round: the weight at byte 12 is 0, and the
    // slot bytes at 16 send the implied weight to slot 0.
    std::memcpy(&weight, indexed.vertices.data() + 1 * indexed.stride + 12, 4);
    std::memcpy(slots, indexed.vertices.data() + 1 * indexed.stride + 16, 4);
    EXPECT_EQ(weight, 0.0f);  // the implied last weight 1 goes to slot 0
    EXPECT_EQ(slots[1], 0);
    std::memcpy(slots, indexed.vertices.data() + 0 * indexed.stride + 16, 4);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 1);
}

TEST(skin_conversion, faces_that_cannot_fit_fail)
{
    // palette is read only for indexed cases. The case with 5 bones on a vertex has a palette of
    // 15, enough for the whole face, so only the limit of 4 on a vertex can refuse it.
    struct limit_case {
        const char* name;
        uint32_t bones_per_vertex;
        bool indexed;
        uint32_t palette;
        HRESULT expected;
    };
    // One face; corner k carries bones k*n .. k*n + n - 1.
    const limit_case cases[] = {
        {"blended 3 on a face", 1, false, 0, D3D_OK},      // 3 bones
        {"blended 6 on a face", 2, false, 0, D3DERR_INVALIDCALL},
        {"indexed 4 on a vertex", 4, true, 12, D3D_OK},
        {"indexed 5 on a vertex", 5, true, 15, D3DERR_INVALIDCALL},
        {"indexed face over palette", 2, true, 5, D3DERR_INVALIDCALL},
        {"indexed face fills palette", 2, true, 6, D3D_OK},
        {"indexed zero palette", 1, true, 0, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        skinned_source s;
        s.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 2, 0};
        s.indices = {0, 1, 2};
        s.attributes = {3};
        const uint32_t n = c.bones_per_vertex;
        s.skin = skin_influences(3, 3 * n);
        for (uint32_t b = 0; b < 3 * n; ++b) {
            // Consecutive groups of n bones go to one corner: with n = 2, bones 0 and 1 move
            // vertex 0, and bones 4 and 5 vertex 2.
            const DWORD v = b / n;
            const float w = 1.0f;
            ASSERT_EQ(s.skin.set_bone_influence(b, 1, &v, &w), D3D_OK);
        }
        skinned_mesh mesh;
        const HRESULT hr = c.indexed ? convert_to_indexed_blended(s.skin, s.arrays(), source_fvf, c.palette, &mesh)
                                     : convert_to_blended(s.skin, s.arrays(), source_fvf, &mesh);
        EXPECT_EQ(hr, c.expected);
    }
}

TEST(skin_conversion, combinations_split_by_attribute_and_bones)
{
    // Two attributes; each face uses one of four bones; a palette of 1
    // gives one combination per bone of each attribute.
    skinned_source s;
    for (uint32_t v = 0; v < 12; ++v)
        s.vertices.insert(s.vertices.end(), {float(v), float(v % 3), 0, float(v), 0});
    // Four separate triangles, then the first one again as face 4.
    s.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2};
    s.attributes = {1, 0, 1, 0, 1};
    s.skin = skin_influences(12, 4);
    // Bone f moves just the three vertices of face f, so face 4 depends on bone 0 like face 0.
    for (uint32_t f = 0; f < 4; ++f) {
        const DWORD vertices[] = {f * 3, f * 3 + 1, f * 3 + 2};
        const float weights[] = {1, 1, 1};
        ASSERT_EQ(s.skin.set_bone_influence(f, 3, vertices, weights), D3D_OK);
    }
    skinned_mesh mesh;
    ASSERT_EQ(convert_to_indexed_blended(s.skin, s.arrays(), source_fvf, 1, &mesh), D3D_OK);
    ASSERT_EQ(mesh.combinations.size(), 4u);
    // Attribute 0 has faces 1 and 3, with bones 1 and 3; attribute 1 has faces 0 and 4 on bone 0,
    // then face 2 on bone 2.
    const uint32_t attributes[] = {0, 0, 1, 1};
    const uint32_t bones[] = {1, 3, 0, 2};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(mesh.combinations[c].attribute, attributes[c]);
        EXPECT_EQ(mesh.combinations[c].bones, std::vector<uint32_t>{bones[c]});
    }
    EXPECT_EQ(mesh.combinations[2].face_count, 2u);
    // Faces 0 and 4 share vertices within one combination: one copy.
    EXPECT_EQ(mesh.combinations[2].vertex_count, 3u);
    EXPECT_EQ(mesh.face_remap, (std::vector<uint32_t>{1, 3, 0, 4, 2}));

    // The same faces blended: a face has one bone, so the grouping is the
    // same, with one slot each.
    skinned_mesh blended;
    ASSERT_EQ(convert_to_blended(s.skin, s.arrays(), source_fvf, &blended), D3D_OK);
    // One influence has an implied weight of 1, so nothing is stored and the vertex format stays
    // the source's.
    EXPECT_EQ(blended.max_influences, 1u);
    EXPECT_EQ(blended.fvf, DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    EXPECT_EQ(blended.face_remap, mesh.face_remap);
}

TEST(skin_influences, refuses_bad_bones_and_vertices_unchanged)
{
    // Four vertices and two bones, so bone 2 and vertex 4 below are each the first number out of
    // range.
    skin_influences skin(4, 2);
    const DWORD vertices[] = {0, 3};
    const DWORD bad[] = {0, 4};
    const float weights[] = {1, 1};
    EXPECT_EQ(skin.set_bone_influence(2, 2, vertices, weights), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin.set_bone_influence(0, 2, nullptr, weights), D3DERR_INVALIDCALL);
    ASSERT_EQ(skin.set_bone_influence(0, 2, vertices, weights), D3D_OK);
    // The bad list starts with a valid vertex, so a call that stored entries before finding the
    // bad one would show up in the checks that follow.
    EXPECT_EQ(skin.set_bone_influence(0, 2, bad, weights), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin.vertices(0), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(skin.influence_count(0), 2u);
}

}  // namespace
