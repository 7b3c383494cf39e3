// Wrappers around the D3DX stand-in's meshes, skin information and buffers
// for the mesh geometry tests: installed in d3dx_mesh_calls, they fail one
// chosen call and keep a reference on every Direct3D buffer and D3DX buffer
// handed out, so that a test can tell whether anything outlived the
// geometry (the last Release of each must then return 0).
#pragma once

#include <set>
#include <vector>

#include "platform/d3dx_mesh.h"

enum class mesh_fault {
    none,
    create_mesh,
    lock_vertex_buffer,
    lock_index_buffer,
    lock_attribute_buffer,
    generate_adjacency,
    optimize_inplace,
    get_attribute_table,
    get_vertex_buffer,
    get_index_buffer,
    clone,
    create_skin_info,
    set_bone_influence,
    convert,
    create_buffer,
};

struct mesh_fault_script {
    mesh_fault fault = mesh_fault::none;
    // Which mesh the mesh faults hit, in the order the wrappers were made:
    // 0 the source mesh, 1 the converted one, 2 its clone.
    int mesh_number = 0;
    HRESULT result = E_FAIL;
};

struct mesh_fault_record {
    int meshes_made = 0;
    int live_meshes = 0;
    int live_skins = 0;
    int faults_hit = 0;
    int clones = 0;
    std::vector<IUnknown*> resources;  // one extra reference each
    std::vector<ID3DXBuffer*> buffers;  // one extra reference each
    std::set<void*> seen;
};

// Installs the wrappers with script (restore with d3dx_mesh_defaults).
void install_mesh_faults(const mesh_fault_script& script);
mesh_fault_record& mesh_faults_seen();

// Drops the extra references; true when each was the last one and no
// wrapped mesh or skin information is alive.
bool mesh_faults_leave_nothing();
