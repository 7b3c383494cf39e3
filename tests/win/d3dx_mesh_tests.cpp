// The D3DX stand-in's meshes and skin information on Wine's real device:
// creation limits, pools and usage, buffer references, attribute tables,
// in-place optimisation outputs, clones into another format and the
// conversion outputs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "platform/d3dx_mesh.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

constexpr DWORD xyz_tex1 = D3DFVF_XYZ | D3DFVF_TEX1;

// Five floats, 20 bytes, in the order that xyz_tex1 lays out a vertex; the tests cast locked
// vertex data to this type.
struct xyz_uv {
    float x, y, z, u, v;
};

class d3dx_mesh_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from default settings, whatever an earlier one left in the global
        // block. A failed ASSERT here keeps the test body from running, but TearDown still runs.
        settings = settings_block();
        ASSERT_TRUE(create_device_on_first_adapter(window.handle(), true, 64, 64)) << "device_error " << device_error;
        device = current_gpu->get_device();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        // The device goes before the Direct3D object that created it.
        destroy_current_device();
        release_direct3d();
    }

    // A mesh of the given triangles over vertices at (i, i % 3, 0) with
    // u = i.
    ID3DXMesh* make_mesh(uint32_t vertices, const std::vector<uint32_t>& indices,
                         const std::vector<DWORD>& attributes, DWORD options = D3DXMESH_MANAGED)
    {
        // Uses EXPECT because ASSERT returns no value and cannot be used here; callers check the
        // result for null instead. The face count is the number of attributes, so indices must
        // hold three entries for each. The caller owns the mesh.
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(DWORD(attributes.size()), vertices, options, xyz_tex1, device, &mesh), D3D_OK);
        if (!mesh) return nullptr;
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
        // Vertex 5 lands at (5, 2, 0) with u = 5. No two positions are equal, so adjacency comes
        // from shared indices alone, and u still tells which vertex this was after a reordering.
        for (uint32_t i = 0; i < vertices; ++i)
            static_cast<xyz_uv*>(data)[i] = {float(i), float(i % 3), 0, float(i), 0.5f};
        mesh->UnlockVertexBuffer();
        EXPECT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
        // The element width has to follow the option that chose the index format, or the values
        // would be written at the wrong offsets.
        for (size_t i = 0; i < indices.size(); ++i)
            if (options & D3DXMESH_32BIT)
                static_cast<uint32_t*>(data)[i] = indices[i];
            else
                static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
        mesh->UnlockIndexBuffer();
        DWORD* ids = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(0, &ids), D3D_OK);
        std::copy(attributes.begin(), attributes.end(), ids);
        mesh->UnlockAttributeBuffer();
        return mesh;
    }

    seam_guard guard;
    // As a member, the window is built before SetUp and destroyed after TearDown, so it outlives
    // the device that draws to it.
    test_window window{64, 64};
    IDirect3DDevice9* device = nullptr;
};

TEST_F(d3dx_mesh_test, creation_refuses_what_no_mesh_can_be)
{
    struct refusal {
        const char* name;
        DWORD faces, vertices, options, fvf;
        HRESULT expected;
    };
    // The 16-bit limit is on the vertex count. With 65,536 vertices the highest index would be
    // 65,535, which still fits 16 bits, yet creation is expected to refuse it; 65,535 vertices is
    // the largest count accepted.
    const refusal cases[] = {
        {"no faces", 0, 3, D3DXMESH_MANAGED, xyz_tex1, D3DERR_INVALIDCALL},
        {"no vertices", 1, 0, D3DXMESH_MANAGED, xyz_tex1, D3DERR_INVALIDCALL},
        {"65,536 vertices in 16 bits", 1, 65536, D3DXMESH_MANAGED, xyz_tex1, D3DERR_INVALIDCALL},
        {"65,535 vertices in 16 bits", 1, 65535, D3DXMESH_MANAGED, xyz_tex1, D3D_OK},
        {"65,536 vertices in 32 bits", 1, 65536, D3DXMESH_MANAGED | D3DXMESH_32BIT, xyz_tex1, D3D_OK},
        {"a format with no size", 1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_RESERVED0, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, device, &mesh), c.expected);
        // A refusal must also leave the output pointer null, not just return an error.
        EXPECT_EQ(mesh != nullptr, c.expected == D3D_OK);
        if (mesh) {
            // Zero shows that creation gave the caller the only reference.
            EXPECT_EQ(mesh->Release(), 0u);
        }
    }
}

TEST_F(d3dx_mesh_test, options_choose_pools_usage_and_index_size)
{
    struct option_case {
        DWORD options;
        D3DPOOL pool;
        DWORD usage;
        D3DFORMAT format;
    };
    // Pool and software processing are expected on both buffers, while the 32-bit option changes
    // the index format alone.
    const option_case cases[] = {
        {D3DXMESH_SYSTEMMEM, D3DPOOL_SYSTEMMEM, 0, D3DFMT_INDEX16},
        {D3DXMESH_MANAGED, D3DPOOL_MANAGED, 0, D3DFMT_INDEX16},
        {D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DPOOL_MANAGED, 0, D3DFMT_INDEX32},
        {D3DXMESH_MANAGED | D3DXMESH_SOFTWAREPROCESSING, D3DPOOL_MANAGED, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_INDEX16},
        {D3DXMESH_SYSTEMMEM | D3DXMESH_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM, D3DUSAGE_SOFTWAREPROCESSING,
         D3DFMT_INDEX16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ID3DXMesh* mesh = nullptr;
        ASSERT_EQ(D3DXCreateMeshFVF(2, 4, c.options, xyz_tex1, device, &mesh), D3D_OK);
        EXPECT_EQ(mesh->GetOptions(), c.options);
        EXPECT_EQ(mesh->GetFVF(), xyz_tex1);
        // Position takes 12 bytes and one pair of texture coordinates 8.
        EXPECT_EQ(mesh->GetNumBytesPerVertex(), 20u);
        EXPECT_EQ(mesh->GetNumFaces(), 2u);
        EXPECT_EQ(mesh->GetNumVertices(), 4u);
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(mesh->GetVertexBuffer(&vertices), D3D_OK);
        ASSERT_EQ(mesh->GetIndexBuffer(&indices), D3D_OK);
        D3DVERTEXBUFFER_DESC vertex_desc;
        D3DINDEXBUFFER_DESC index_desc;
        vertices->GetDesc(&vertex_desc);
        indices->GetDesc(&index_desc);
        EXPECT_EQ(vertex_desc.Pool, c.pool);
        EXPECT_EQ(vertex_desc.Usage, c.usage);
        // Four vertices of 20 bytes each.
        EXPECT_EQ(vertex_desc.Size, 80u);
        EXPECT_EQ(vertex_desc.FVF, xyz_tex1);
        EXPECT_EQ(index_desc.Pool, c.pool);
        EXPECT_EQ(index_desc.Usage, c.usage);
        EXPECT_EQ(index_desc.Format, c.format);
        // The buffers handed out keep their own references past the mesh.
        EXPECT_EQ(mesh->Release(), 0u);
        // Zero here means the mesh gave up its own reference when it was destroyed, leaving only
        // the one from GetVertexBuffer.
        EXPECT_EQ(vertices->Release(), 0u);
        EXPECT_EQ(indices->Release(), 0u);
    }
}

TEST_F(d3dx_mesh_test, optimising_in_place_sorts_reports_and_fills_the_table)
{
    // Two quads of attribute 7 and one of attribute 2, interleaved.
    const std::vector<uint32_t> indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11};
    // Faces 1 and 3 carry attribute 2 and faces 0, 2, 4 and 5 carry 7, so sorting by attribute has
    // to move faces.
    ID3DXMesh* mesh = make_mesh(12, indices, {7, 2, 7, 2, 7, 7});
    ASSERT_NE(mesh, nullptr);
    DWORD count = 99;
    // A null table asks for the number of ranges only. Starting count at 99 proves that the call
    // writes it; before any sort there are no ranges.
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 0u);

    // Three neighbours for each of the six faces.
    std::vector<DWORD> adjacency(18), moved(18), fresh(18);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
    EXPECT_EQ(adjacency[1], 1u);  // faces 0 and 1 share the edge 1-2
    std::vector<DWORD> face_remap(6);
    ID3DXBuffer* vertex_remap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(), moved.data(),
                                    face_remap.data(), &vertex_remap),
              D3D_OK);
    // The entry at a new position names the old face: the two of attribute 2 come first, then
    // those of attribute 7, both groups in their old order.
    EXPECT_EQ(face_remap, (std::vector<DWORD>{1, 3, 0, 2, 4, 5}));
    ASSERT_NE(vertex_remap, nullptr);
    // One DWORD for each of the 12 vertices.
    ASSERT_EQ(vertex_remap->GetBufferSize(), 48u);
    // Adjacency computed afresh from the sorted mesh must equal what the optimiser handed back,
    // which shows that moved describes the new face order and not the old one.
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, fresh.data()), D3D_OK);
    EXPECT_EQ(moved, fresh);

    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &count), D3D_OK);
    ASSERT_EQ(count, 2u);
    D3DXATTRIBUTERANGE table[2];
    ASSERT_EQ(mesh->GetAttributeTable(table, &count), D3D_OK);
    // The ranges meet without a gap: attribute 2 has faces 0 and 1, attribute 7 has faces 2 to 5.
    EXPECT_EQ(table[0].AttribId, 2u);
    EXPECT_EQ(table[0].FaceStart, 0u);
    EXPECT_EQ(table[0].FaceCount, 2u);
    EXPECT_EQ(table[1].AttribId, 7u);
    EXPECT_EQ(table[1].FaceStart, 2u);
    EXPECT_EQ(table[1].FaceCount, 4u);

    // Vertices follow first use, and each keeps its data.
    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    // Indexed by new vertex and holding the old one. As u was the old index, it must equal the
    // entry exactly. The pointer lies inside vertex_remap, so that buffer is released after the
    // last read.
    const auto* remap = static_cast<const DWORD*>(vertex_remap->GetBufferPointer());
    for (uint32_t v = 0; v < 12; ++v)
        EXPECT_EQ(static_cast<const xyz_uv*>(data)[v].u, float(remap[v]));
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    EXPECT_EQ(static_cast<const uint16_t*>(data)[0], 0);
    EXPECT_EQ(remap[0], 2u);  // old face 1, now first, begins with old vertex 2
    mesh->UnlockIndexBuffer();
    vertex_remap->Release();
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(d3dx_mesh_test, a_clone_into_another_format_keeps_what_both_share)
{
    ID3DXMesh* mesh = make_mesh(4, {0, 1, 2, 2, 1, 3}, {3, 1});
    ASSERT_NE(mesh, nullptr);
    // Sorting gives the source an attribute table, so that there is one for the clone to carry
    // over. Adjacency and the remaps are not wanted and are passed as null.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ID3DXMesh* clone = nullptr;
    // The normal sits between position and texture coordinates, so the coordinates move to another
    // offset and a plain copy of whole vertices would fail the checks below.
    const DWORD normal_fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, normal_fvf, device, &clone), D3D_OK);
    EXPECT_EQ(clone->GetFVF(), normal_fvf);
    // 12 bytes of position, 12 of normal and 8 of texture coordinates.
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(clone->GetOptions(), DWORD(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT));
    DWORD count = 0;
    ASSERT_EQ(clone->GetAttributeTable(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 2u);

    void* from = nullptr;
    void* to = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &from), D3D_OK);
    ASSERT_EQ(clone->LockVertexBuffer(D3DLOCK_READONLY, &to), D3D_OK);
    for (int v = 0; v < 4; ++v) {
        const auto& a = static_cast<const xyz_uv*>(from)[v];
        // A cloned vertex is eight floats: position at 0, normal at 3, texture coordinates at 6.
        // Vertex 1 thus starts at float 8 with its u at float 14. The source has no normal, so
        // zeros are expected there.
        const float* b = static_cast<const float*>(to) + v * 8;
        EXPECT_EQ(std::memcmp(&a.x, b, 12), 0);
        EXPECT_EQ(b[3], 0.0f);
        EXPECT_EQ(b[5], 0.0f);
        EXPECT_EQ(std::memcmp(&a.u, b + 6, 8), 0);
    }
    clone->UnlockVertexBuffer();
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &from), D3D_OK);
    ASSERT_EQ(clone->LockIndexBuffer(D3DLOCK_READONLY, &to), D3D_OK);
    // The values must match although the source stores 16-bit indices and the clone 32-bit ones.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<const uint16_t*>(from)[i], static_cast<const uint32_t*>(to)[i]);
    clone->UnlockIndexBuffer();
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(d3dx_mesh_test, conversions_hand_out_their_tables_and_widen_indices_when_copies_pass_16_bits)
{
    // 40,000 vertices, every one used by faces of attribute 0 and of
    // attribute 1, so each combination copies them all: 80,000 in all.
    const uint32_t vertex_count = 40002;
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    // The count divides by three, giving 13,334 triangles. Each is added twice, once for either
    // attribute, so there are 26,668 faces, alternating between attributes 0 and 1.
    for (uint32_t v = 0; v + 2 < vertex_count; v += 3)
        for (DWORD a : {0, 1}) {
            indices.insert(indices.end(), {v, v + 1, v + 2});
            attributes.push_back(a);
        }
    // 40,002 vertices still fit a 16-bit mesh, so the wider indices checked below must come from
    // the conversion.
    ID3DXMesh* mesh = make_mesh(vertex_count, indices, attributes, D3DXMESH_SYSTEMMEM);
    ASSERT_NE(mesh, nullptr);
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(vertex_count, xyz_tex1, 3, &skin), D3D_OK);
    std::vector<DWORD> everything(vertex_count);
    std::vector<float> weights(vertex_count, 1.0f);
    for (uint32_t v = 0; v < vertex_count; ++v)
        everything[v] = v;
    // Bone 2 of three alone moves every vertex, at full weight. This is why one influence is the
    // maximum and bone 2 the only id expected in the tables.
    ASSERT_EQ(skin->SetBoneInfluence(2, vertex_count, everything.data(), weights.data()), D3D_OK);
    EXPECT_EQ(skin->GetNumBones(), 3u);
    EXPECT_EQ(skin->GetNumBoneInfluences(2), vertex_count);

    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "blended");
        DWORD most = 0, count = 0;
        ID3DXBuffer* table = nullptr;
        ID3DXBuffer* vertex_remap = nullptr;
        ID3DXMesh* converted = nullptr;
        std::vector<DWORD> face_remap(attributes.size());
        const HRESULT hr =
            indexed ? skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, 4, nullptr,
                                                        nullptr, face_remap.data(), &vertex_remap, &most, &count,
                                                        &table, &converted)
                    : skin->ConvertToBlendedMesh(mesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, nullptr, nullptr,
                                                 face_remap.data(), &vertex_remap, &most, &count, &table,
                                                 &converted);
        ASSERT_EQ(hr, D3D_OK);
        EXPECT_EQ(most, 1u);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(converted->GetNumVertices(), 2 * vertex_count);
        // The optimisation flag is not kept as a mesh option, and the 32-bit one appears without
        // being asked for, because 80,004 vertices pass the 16-bit limit.
        EXPECT_EQ(converted->GetOptions(), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT));
        IDirect3DIndexBuffer9* index_buffer = nullptr;
        ASSERT_EQ(converted->GetIndexBuffer(&index_buffer), D3D_OK);
        D3DINDEXBUFFER_DESC desc;
        index_buffer->GetDesc(&desc);
        EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        index_buffer->Release();
        // With one influence per vertex the blended form needs no stored weight and keeps its
        // format; the indexed form gains four bytes of palette indices.
        EXPECT_EQ(converted->GetFVF(), indexed ? DWORD(D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_TEX1) : xyz_tex1);

        // The records, then their BoneId arrays, in one buffer.
        const DWORD slots = indexed ? 4 : 1;
        // The ids take 8 bytes in all when blended and 32 when indexed, where each combination has
        // room for the whole palette of four.
        ASSERT_EQ(table->GetBufferSize(), 2 * sizeof(D3DXBONECOMBINATION) + 2 * slots * 4);
        const auto* combos = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
        const auto* base = static_cast<const uint8_t*>(table->GetBufferPointer());
        for (DWORD c = 0; c < 2; ++c) {
            EXPECT_EQ(combos[c].AttribId, c);
            EXPECT_EQ(combos[c].VertexStart, c * vertex_count);
            EXPECT_EQ(combos[c].VertexCount, vertex_count);
            // BoneId points into the same buffer, so the table must stay alive while it is read.
            // For the second indexed combination the ids begin 16 bytes after the last record.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(combos[c].BoneId),
                      base + 2 * sizeof(D3DXBONECOMBINATION) + c * slots * 4);
            EXPECT_EQ(combos[c].BoneId[0], 2u);
            // Palette slots without a bone are filled with this marker.
            for (DWORD j = 1; j < slots; ++j)
                EXPECT_EQ(combos[c].BoneId[j], 0xFFFFFFFFu);
        }
        // Sorting puts the attribute 0 faces in the first half, so new face 0 is old face 0 and
        // new face 13,334 is old face 1.
        EXPECT_EQ(face_remap[0], 0u);
        EXPECT_EQ(face_remap[attributes.size() / 2], 1u);
        const auto* remap = static_cast<const DWORD*>(vertex_remap->GetBufferPointer());
        // The second combination's copies start at vertex 40,002 and keep the source order, so
        // 40,007 is a copy of vertex 5.
        EXPECT_EQ(remap[vertex_count + 5], 5u);
        DWORD ranges = 0;
        ASSERT_EQ(converted->GetAttributeTable(nullptr, &ranges), D3D_OK);
        EXPECT_EQ(ranges, 2u);
        table->Release();
        vertex_remap->Release();
        EXPECT_EQ(converted->Release(), 0u);
    }
    // Zero shows that neither conversion left a reference behind on the skin information, and the
    // next line shows the same for the source mesh.
    EXPECT_EQ(skin->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

}  // namespace
