// The mesh file: a header at offset 0 ("HSEM" at 0x54, counts and section
// offsets from 0x90), vertex positions, texture coordinates, triangles,
// face attribute ids and an optional skeleton section of bone and socket
// records. Parsing copies everything the module uses into plain arrays:
// the source the device geometry is built from, and the skeleton the mesh
// keeps while it is loaded. It needs no device and reads nothing outside
// the bytes it is given; a file that fails any check allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/mesh.h"
#include "platform/d3dx_math.h"

constexpr uint32_t mesh_file_magic = 0x4D455348u;  // the bytes "HSEM"
constexpr uint32_t mesh_file_header_size = 192;
constexpr uint32_t mesh_name_size = 30;
constexpr uint32_t mesh_file_bone_fixed_size = 196;  // before 30 n + 8 k
constexpr uint32_t mesh_file_socket_size = 124;
// A socket index handed out for an appended socket is kept in 8 bits.
constexpr uint32_t max_mesh_sockets = 256;

// One vertex of the source mesh in its D3DFVF_XYZ | D3DFVF_TEX1 layout.
struct mesh_vertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(mesh_vertex) == 20, "an XYZ | TEX1 vertex is 20 bytes");

// The influences of one skin bone, both arrays as the file stores them:
// vertex indices (each below the vertex count) and raw weights, which may be
// zero, negative or not finite.
struct mesh_bone_influences {
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
};

// The vertex, index and attribute sections and the influences: what the
// geometry is built from. Nothing else reads it, so it can go once the
// geometry exists.
struct mesh_source {
    uint32_t vertex_count = 0;  // V
    uint32_t face_count = 0;    // F
    std::vector<mesh_vertex> vertices;  // V
    std::vector<uint32_t> indices;      // 3 F, three per triangle, each below V
    std::vector<uint32_t> attributes;   // F; all 0 when the file has none
    // Entry j: skin bone j. Empty for a rigid mesh, bones or not.
    std::vector<mesh_bone_influences> influences;
};

class _mesh_bone_t final : public mesh_bone_t {
public:
    const char* get_name() override { return name; }
    int32_t get_parent() override { return parent; }
    uint32_t get_kind() override { return static_cast<uint32_t>(kind); }
    int32_t get_depth() override { return depth; }
    const D3DXMATRIX* get_offset_matrix() override { return &offset; }
    const D3DXMATRIX* get_bind_matrix() override { return &bind; }
    D3DXMATRIX* get_local_bind_matrix() override { return &local_bind; }

    char name[mesh_name_size] = {};  // NUL-terminated, at most 29 bytes
    int32_t parent = -1;              // a bone index, or -1 for a root
    bone_kind kind = bone_kind::animated;
    int32_t depth = -1;
    D3DXMATRIX offset;      // mesh space to bone space, as stored
    D3DXMATRIX bind;        // inverse(offset); identity when it has none
    D3DXMATRIX local_bind;  // bind x parent's offset; bind for a root
};

class _mesh_socket_t final : public mesh_socket_t {
public:
    int32_t get_bone() override { return bone; }
    const D3DXMATRIX* get_matrix() override { return &matrix; }

    char name[mesh_name_size] = {};
    int32_t bone = -1;  // a bone index, or -1: fixed in mesh space
    D3DXMATRIX matrix;
};

// What the mesh keeps while loaded. Parents form a forest and every parent
// and socket bone is -1 or a valid index.
struct mesh_skeleton {
    std::vector<_mesh_bone_t> bones;     // in file order
    std::vector<uint32_t> skin_bones;    // entry j: bone index of skin bone j
    std::vector<_mesh_socket_t> sockets;  // the file's, then appended ones
};

struct mesh_file_data {
    mesh_source source;
    mesh_skeleton skeleton;
};

// Why a mesh file was refused.
enum class mesh_file_check {
    accepted,
    no_data,
    short_header,     // fewer than 192 bytes
    magic,            // not "HSEM" at 0x54
    missing_section,  // a position, texture-coordinate or index offset of 0
    positions,        // 12 V bytes from their offset do not fit
    texture_coordinates,
    indices,          // 12 F bytes
    attributes,       // 4 F bytes
    index_range,      // a triangle's vertex index not below V
    bone_count,       // the count, or more bones than the bytes left can hold
    bone_record,      // a bone record past the end
    influence_range,  // an influence's vertex index not below V
    socket_count,
    socket_record,
};

// A whole file of `size` bytes into *out (emptied first; left empty unless
// accepted). Parents and socket bones link to the first bone of their name;
// a link that would close a parent cycle is cut, so that bone is a root.
mesh_file_check parse_mesh_file(const uint8_t* data, size_t size, mesh_file_data* out);

// The index of the first socket named `name`; else, while the mesh holds
// fewer than 256 sockets, a socket appended on the first bone of that name
// with an identity matrix; else no_mesh_socket.
uint32_t find_mesh_socket(mesh_skeleton& skeleton, const char* name);
