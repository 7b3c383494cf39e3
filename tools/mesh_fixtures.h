// Mesh files made from a small description (vertices, triangles, attribute
// ids, bones with influences, sockets), their section positions for tests
// that patch them, and copies broken in each way the format can go wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/mesh_file.h"
#include "platform/d3dx_math.h"

struct mesh_fixture_bone {
    // Stored as given in the 30-byte field: 30 bytes make a name without a
    // NUL.
    std::string name;
    std::string parent;
    uint32_t unread_names = 0;  // n, filled with a pattern
    D3DXMATRIX offset = identity();
    std::vector<uint32_t> influence_vertices;
    std::vector<float> influence_weights;  // one per vertex

    static D3DXMATRIX identity();
};

struct mesh_fixture_socket {
    std::string name;
    std::string bone;
    D3DXMATRIX matrix = mesh_fixture_bone::identity();
};

struct mesh_fixture {
    std::vector<mesh_vertex> vertices;
    std::vector<uint32_t> indices;     // three per triangle
    std::vector<uint32_t> attributes;  // one per triangle; empty: offset 0
    bool has_skeleton = false;          // false: skeleton offset 0
    std::vector<mesh_fixture_bone> bones;
    std::vector<mesh_fixture_socket> sockets;

    uint32_t face_count() const { return static_cast<uint32_t>(indices.size() / 3); }
};

// Where build_mesh_file put each part.
struct mesh_fixture_layout {
    size_t positions = 0;
    size_t texture_coordinates = 0;
    size_t indices = 0;
    size_t attributes = 0;
    size_t skeleton = 0;
    std::vector<size_t> bones;  // record starts
    size_t socket_count = 0;
    std::vector<size_t> sockets;
};

// The header (bytes the module does not read hold a pattern), then texture
// coordinates, positions, indices, attributes and the skeleton, the last of
// them ending the file. Unread fields carry patterns too, so that reading
// one shows.
std::vector<uint8_t> build_mesh_file(const mesh_fixture& mesh, mesh_fixture_layout* layout = nullptr);

// A grid of columns x rows quads (two triangles each) with distinct
// positions and coordinates; attribute id = row.
mesh_fixture grid_mesh_fixture(uint32_t columns, uint32_t rows);

// No skeleton section.
mesh_fixture rigid_mesh_fixture();
// A 3 x 2 grid with a skeleton: "Root", "Spine" (influences), "FL_Hair"
// under Spine, "FL_Tip" under FL_Hair, "GL_Tail" under Root (influences),
// "AL_Cape" with no parent, and sockets on Spine, on a missing bone and on
// FL_Tip.
mesh_fixture skinned_mesh_fixture();

// Influences on every third vertex from first_vertex, all of one weight.
void add_influences(mesh_fixture_bone& bone, uint32_t first_vertex, uint32_t vertex_count, float weight);

void put_mesh_u32(std::vector<uint8_t>& file, size_t at, uint32_t value);
uint32_t mesh_u32(const std::vector<uint8_t>& file, size_t at);

// A file the parser must refuse, with the reason it must give.
struct malformed_mesh_file {
    std::string name;
    std::vector<uint8_t> file;
    mesh_file_check expected;
};
// Built from the skinned fixture: each offset, count and vertex index one
// past its limit (beside the same file at the limit, which is accepted:
// see accepted_limit_mesh_files), counts at 0xFFFFFFFF and at values whose
// 32-bit size wraps to a few bytes, offsets past the end, a wrong magic,
// each required offset 0.
std::vector<malformed_mesh_file> malformed_mesh_files();
// The same edits at their limits: each must still parse.
std::vector<std::pair<std::string, std::vector<uint8_t>>> accepted_limit_mesh_files();
