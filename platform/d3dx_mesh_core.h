// The device-free half of the D3DX mesh stand-in: adjacency, face and
// vertex reordering and attribute tables over plain arrays. The Win32 mesh
// locks its Direct3D buffers and runs these on the locked memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9_base.h"

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

// Mesh creation options.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;
constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// Optimisation flags.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;
constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x40000000;

// The bits of an options word that describe where a mesh lives, as opposed
// to how it is to be optimised.
constexpr DWORD mesh_creation_option_bits = 0x00FFFFFF;

constexpr uint32_t no_neighbour = 0xFFFFFFFF;

// Locked mesh memory: vertex_count vertices of stride bytes that begin with
// an x, y, z position; face_count triangles of 16- or 32-bit indices; one
// attribute id per face.
struct mesh_arrays {
    uint8_t* vertices;
    uint32_t vertex_count;
    uint32_t stride;
    void* indices;
    bool indices_32;
    uint32_t face_count;
    DWORD* attributes;
};

uint32_t mesh_index(const mesh_arrays& mesh, size_t at);
void set_mesh_index(const mesh_arrays& mesh, size_t at, uint32_t value);

// Whether every index is below the vertex count.
bool mesh_indices_in_range(const mesh_arrays& mesh);

// Fills 3 x face_count entries: entry 3f + e names the face across edge e
// (corners e and e + 1) of face f, or no_neighbour. Two corners count as the
// same point when each coordinate differs by at most epsilon (0: exactly
// equal). An edge shared by more than two faces pairs them in face order;
// a degenerate edge has no neighbour. Fails (adjacency untouched) with
// E_OUTOFMEMORY, or D3DERR_INVALIDCALL for an index not below the vertex
// count or a negative or non-finite epsilon.
HRESULT generate_mesh_adjacency(const mesh_arrays& mesh, float epsilon, DWORD* adjacency);

// The outcome of reordering: face_remap[new face] = old face and
// vertex_remap[new vertex] = old vertex.
struct mesh_reordering {
    std::vector<uint32_t> face_remap;
    std::vector<uint32_t> vertex_remap;
};

// Reorders the mesh in place. ATTRSORT sorts faces stably by attribute id;
// VERTEXCACHE or STRIPREORDER then orders the faces of each run of equal
// attribute by walking the adjacency (neighbours first), so that faces that
// share vertices come together; unless IGNOREVERTS, vertices are then
// renumbered by first use (unused vertices last, in their old order).
// Triangles keep their corners and winding. adjacency (may be null) is
// read in the old face order. Fails with D3DERR_INVALIDCALL for VERTEXCACHE
// with STRIPREORDER or an index out of range, E_OUTOFMEMORY; the mesh is
// then unchanged.
HRESULT reorder_mesh(const mesh_arrays& mesh, DWORD flags, const DWORD* adjacency, mesh_reordering* out);

// Runs of equal attribute id in face order, each with the vertex range its
// faces use (VertexStart the lowest index, VertexCount up to the highest).
std::vector<D3DXATTRIBUTERANGE> mesh_attribute_table(const mesh_arrays& mesh);

// Adjacency in the new face order after a reordering.
void remap_adjacency(const DWORD* old_adjacency, const std::vector<uint32_t>& face_remap, DWORD* new_adjacency);
