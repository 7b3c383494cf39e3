/*
 * Builds a small skinned mesh from the input and passes it to both skin conversions, then to
 * adjacency and reordering. Each step may refuse the mesh, but a result it reports as good is
 * checked and traps if inconsistent. The conversions run first because reordering changes the mesh
 * arrays they read.
 */
#include <cstring>

#include "platform/d3dx_mesh_core.h"
#include "platform/d3dx_skin_core.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

struct byte_source {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Takes four bytes, high byte first, and reads zeros past the end, so a short input still
    // describes a whole mesh. A limit of 0 returns all 32 bits; otherwise the result is below the
    // limit: bytes 0, 0, 1, 5 make 261, which with limit 64 gives 5.
    uint32_t next(uint32_t limit)
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | (at < size ? data[at++] : 0);
        return limit ? value % limit : value;
    }
    // Any bit pattern can come out, including NaN and the infinities.
    float next_float()
    {
        const uint32_t bits = next(0);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// Checks that the combinations split the faces into consecutive ranges with no gap or overlap: if
// the first has 5 faces, the second must start at face 5, and the last must end at the face count.
void check_converted(const skinned_mesh& mesh, uint32_t faces, uint32_t slot_limit)
{
    if (mesh.face_remap.size() != faces || mesh.indices.size() != size_t(faces) * 3) __builtin_trap();
    uint32_t face = 0;
    for (const auto& combo : mesh.combinations) {
        if (combo.face_start != face || combo.bones.size() != mesh.slots) __builtin_trap();
        // Each combination lists a bone for every slot, with unused_bone in the empty ones, so
        // only the others count against the limit.
        uint32_t used = 0;
        for (uint32_t b : combo.bones)
            used += b != unused_bone;
        if (used > slot_limit) __builtin_trap();
        for (uint32_t f = combo.face_start; f < combo.face_start + combo.face_count; ++f)
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = mesh.indices[size_t(f) * 3 + k];
                // A combination's vertex range must hold every index of its faces, since a draw
                // call states that range.
                if (v < combo.vertex_start || v >= combo.vertex_start + combo.vertex_count) __builtin_trap();
            }
        face += combo.face_count;
    }
    if (face != faces || mesh.vertices.size() != mesh.vertex_remap.size() * mesh.stride) __builtin_trap();
}

}  // namespace

// The bytes describe a small mesh (positions, indices that may be out of
// range, attributes) and bone influences (vertices and weights of any bit
// pattern); adjacency, reordering and both conversions must either refuse
// it or give consistent results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    byte_source in{data, size};
    const uint32_t vertices = 1 + in.next(64);
    const uint32_t faces = 1 + in.next(64);
    const uint32_t bones = 1 + in.next(16);
    std::vector<float> vertex_data(size_t(vertices) * 5);
    for (float& f : vertex_data)
        f = float(int(in.next(8)));  // small integers, so positions repeat
    std::vector<uint32_t> indices(size_t(faces) * 3);
    // The limit is one too high on purpose: an index equal to the vertex count is just out of
    // range.
    for (uint32_t& i : indices)
        i = in.next(vertices + 1);
    std::vector<uint32_t> attributes(faces);
    for (uint32_t& a : attributes)
        a = in.next(3) == 0 ? 0xFFFFFFFF : in.next(4);
    skin_influences skin(vertices, bones);
    for (uint32_t b = 0; b < bones; ++b) {
        // Up to seven influences, possibly none, and the same vertex may come up twice for one
        // bone.
        const uint32_t count = in.next(8);
        std::vector<DWORD> v(count);
        std::vector<float> w(count);
        for (uint32_t i = 0; i < count; ++i) {
            v[i] = in.next(vertices + 1);
            // About half the weights are ordinary, 0.0 to 9.9; the rest are raw bits.
            w[i] = in.next(2) ? float(in.next(100)) / 10.0f : in.next_float();
        }
        skin.set_bone_influence(b, count, v.data(), w.data());
    }
    // Zero is included, a palette with room for no bone.
    const uint32_t palette = in.next(8);

    mesh_arrays mesh{reinterpret_cast<uint8_t*>(vertex_data.data()), vertices, 20, indices.data(), true, faces,
                     attributes.data()};
    // Worked out before any conversion, so that success on a mesh with an index out of range can
    // be trapped.
    const bool valid = mesh_indices_in_range(mesh);

    skinned_mesh blended;
    if (SUCCEEDED(convert_to_blended(skin, mesh, D3DFVF_XYZ | D3DFVF_TEX1, &blended))) {
        if (!valid) __builtin_trap();
        check_converted(blended, faces, blended.max_influences);
    }
    skinned_mesh indexed;
    if (SUCCEEDED(convert_to_indexed_blended(skin, mesh, D3DFVF_XYZ | D3DFVF_TEX1, palette, &indexed))) {
        // Indexed blending may use at most four influences a vertex, and no combination more bones
        // than the palette holds.
        if (!valid || indexed.max_influences > 4) __builtin_trap();
        check_converted(indexed, faces, palette);
    }

    std::vector<uint32_t> adjacency(size_t(faces) * 3);
    if (SUCCEEDED(generate_mesh_adjacency(mesh, 0.0f, adjacency.data()))) {
        for (uint32_t f = 0; f < faces; ++f)
            for (int e = 0; e < 3; ++e) {
                const uint32_t g = adjacency[size_t(f) * 3 + e];
                // An edge has either no neighbour or another existing face, never its own.
                if (g != no_neighbour && (g >= faces || g == f)) __builtin_trap();
            }
        mesh_reordering reordering;
        if (SUCCEEDED(reorder_mesh(mesh, D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(),
                                   &reordering))) {
            // After the sort the attribute ranges must account for each face, and the rewritten
            // indices must still be in range.
            uint32_t covered = 0;
            for (const auto& range : mesh_attribute_table(mesh))
                covered += range.FaceCount;
            if (covered != faces || !mesh_indices_in_range(mesh)) __builtin_trap();
        }
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t n : {3, 17, 40}) {
        std::vector<uint8_t> seed(600);
        // Simple byte patterns, long enough to fill several arrays: with n 3, the first four bytes
        // 0, 3, 6, 9 give 10 vertices.
        for (size_t i = 0; i < seed.size(); ++i)
            seed[i] = uint8_t(i * n + (i >> 3));
        seeds.push_back(seed);
    }
    return seeds;
}
