// The mesh and skin half of the D3DX stand-in: meshes whose vertices and
// indices live in Direct3D buffers, and skin information that converts a
// mesh into blended or indexed-blended form. The arithmetic is in
// d3dx_mesh_core.h and d3dx_skin_core.h; these objects lock the buffers and
// run it on the locked memory.
#pragma once

#include "platform/d3d9_base.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_mesh_core.h"
#include "platform/d3dx_skin_core.h"

// A triangle mesh: vertex buffer, index buffer (16-bit unless created with
// D3DXMESH_32BIT), one attribute id per face kept in memory, and the
// attribute table of its last attribute sort.
class ID3DXMesh {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    // Each hands out a reference.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;

    // The locks are those of the buffers (flags are Direct3D lock flags);
    // the attribute buffer is memory of the mesh itself.
    virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;

    // With a null table, *size gets the number of entries; else up to
    // *size entries are copied. Empty until an attribute sort.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // 3 x faces entries, see generate_mesh_adjacency.
    virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;
    // Reorders faces and vertices as reorder_mesh says; ATTRSORT also
    // rebuilds the attribute table. Every output may be null; adjacency_out
    // needs adjacency_in.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacency_in, DWORD* adjacency_out,
                                    DWORD* face_remap, ID3DXBuffer** vertex_remap) = 0;
    // A new mesh with options and fvf on device: same faces, attributes and
    // attribute table; each vertex element the two formats share (by usage
    // and usage index) is copied, as many bytes as both have, and the rest
    // of each vertex is zero.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) = 0;

protected:
    ~ID3DXMesh() = default;
};

// Bone influences of a mesh's vertices, and the conversions.
class ID3DXSkinInfo {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) = 0;
    virtual DWORD GetNumBones() = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* most) = 0;

    // A new mesh with per-vertex blend weights and a table of
    // D3DXBONECOMBINATION records (their BoneId arrays in the same buffer);
    // see convert_to_blended. options are the new mesh's creation options
    // (optimisation bits are ignored: faces keep their order within a
    // combination); 32-bit indices whenever the source has them or the
    // copies pass 65,535 vertices. The mesh's attribute ids are the
    // combination numbers. adjacency_in may be null unless adjacency_out is
    // asked for; every output but the mesh may be null.
    virtual HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacency_in,
                                         DWORD* adjacency_out, DWORD* face_remap, ID3DXBuffer** vertex_remap,
                                         DWORD* max_face_influences, DWORD* combination_count,
                                         ID3DXBuffer** combinations, ID3DXMesh** out) = 0;
    // The same in indexed form, see convert_to_indexed_blended.
    virtual HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD palette_size,
                                                const DWORD* adjacency_in, DWORD* adjacency_out,
                                                DWORD* face_remap, ID3DXBuffer** vertex_remap,
                                                DWORD* max_vertex_influences, DWORD* combination_count,
                                                ID3DXBuffer** combinations, ID3DXMesh** out) = 0;

protected:
    ~ID3DXSkinInfo() = default;
};

// Fails with D3DERR_INVALIDCALL for no faces or vertices, more than 65,535
// vertices without D3DXMESH_32BIT, a vertex format with no size, a null
// device or out; otherwise with what the device's buffer creation returns.
// Pools and usage come from the option bits: VB_/IB_SYSTEMMEM, VB_/
// IB_MANAGED (else the default pool), VB_/IB_SOFTWAREPROCESSING.
HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** out);

// Influences of bones bones on vertices vertices; fvf is the vertex format
// of the meshes it will convert (kept, not otherwise used).
HRESULT D3DXCreateSkinInfoFVF(DWORD vertices, DWORD fvf, DWORD bones, ID3DXSkinInfo** out);

// The calls the mesh geometry makes to create D3DX objects; tests swap them
// for wrappers that fail or count, and restore them afterwards.
struct d3dx_mesh_seams {
    HRESULT (*create_mesh_fvf)(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                               ID3DXMesh** out);
    HRESULT (*create_skin_info_fvf)(DWORD vertices, DWORD fvf, DWORD bones, ID3DXSkinInfo** out);
    HRESULT (*create_buffer)(uint32_t size, ID3DXBuffer** out);
};

extern d3dx_mesh_seams d3dx_mesh_calls;
extern const d3dx_mesh_seams d3dx_mesh_defaults;
