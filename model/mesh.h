// What posing, the draw paths, the object technique and effect parts see of
// a loaded mesh: its skeleton (bones, skin bones, sockets) and the device
// geometry built from it. Pointers stay valid while the mesh is loaded,
// except socket pointers, which an append by find_socket may move.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"
#include "platform/d3dx_math.h"

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;

// How a bone is posed, from the first three characters of its name.
enum class bone_kind : uint32_t {
    animated = 0,  // its animation track, else its bind pose
    fl_sway = 1,   // "FL_": sways in x and y under its parent
    al_sway = 2,   // "AL_": sways in z and y under its parent
    gl_sway = 3,   // "GL_": sways in z at its parent's origin
};

class mesh_bone_t {
public:
    virtual const char* get_name() = 0;
    // -1 for a root.
    virtual int32_t get_parent() = 0;
    // A bone_kind.
    virtual uint32_t get_kind() = 0;
    // -1 for an animated bone; else how many sway bones lie above it before
    // the first animated one.
    virtual int32_t get_depth() = 0;
    // Mesh space to bone space: the inverse of the bind pose.
    virtual const D3DXMATRIX* get_offset_matrix() = 0;
    // The bone's pose in mesh space at bind time.
    virtual const D3DXMATRIX* get_bind_matrix() = 0;
    // The bind pose relative to the parent; writable so that posing can add
    // a sway for one evaluation and restore it.
    virtual D3DXMATRIX* get_local_bind_matrix() = 0;

protected:
    ~mesh_bone_t() = default;
};

class mesh_socket_t {
public:
    // -1: fixed in mesh space.
    virtual int32_t get_bone() = 0;
    // Placement relative to the bone (or the mesh).
    virtual const D3DXMATRIX* get_matrix() = 0;

protected:
    ~mesh_socket_t() = default;
};

constexpr uint32_t no_mesh_socket = 0xFFFFFFFFu;

class mesh_t {
public:
    virtual uint32_t get_bone_count() = 0;
    virtual mesh_bone_t* get_bone(uint32_t index) = 0;
    // Skin bone j is the j-th bone, in file order, that moves vertices; it
    // has one skin matrix.
    virtual uint32_t get_skin_bone_count() = 0;
    virtual uint32_t get_skin_bone(uint32_t skin_index) = 0;
    // Appended sockets included.
    virtual uint32_t get_socket_count() = 0;
    virtual mesh_socket_t* get_socket(uint32_t index) = 0;
    // The socket of that name; else a socket appended on the bone of that
    // name; else no_mesh_socket.
    virtual uint32_t find_socket(const char* name) = 0;
    virtual IDirect3DVertexBuffer9* get_vertex_buffer() = 0;
    virtual uint32_t get_vertex_stride() = 0;
    // 16-bit indices, 32-bit above 65,535 vertices.
    virtual IDirect3DIndexBuffer9* get_index_buffer() = 0;
    // 0 when the mesh is drawn through a vertex declaration.
    virtual uint32_t get_fvf() = 0;
    virtual IDirect3DVertexDeclaration9* get_vertex_declaration() = 0;
    // Attribute ranges (20 bytes each) of a rigid mesh, bone combinations
    // (24 bytes each) of a skinned one.
    virtual const void* get_ranges() = 0;
    virtual uint32_t get_range_count() = 0;
    // Matrices per bone combination of an indexed skinned mesh, else 0.
    virtual uint32_t get_palette_size() = 0;
    // 0 for a rigid mesh, else 1 to 4.
    virtual uint32_t get_max_influences() = 0;
    // Blend matrices bone combination i of a blended mesh uses (0 = none).
    virtual uint32_t get_range_influences(uint32_t index) = 0;

protected:
    ~mesh_t() = default;
};
