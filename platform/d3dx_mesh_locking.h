// What the skin information needs of the stand-in's meshes beyond their
// interface: the arrays of a mesh under one lock of its buffers, and the
// attribute table of a mesh it made.
#pragma once

#include <vector>

#include "platform/d3dx_mesh.h"

// Locks the vertex, index and attribute buffers of any ID3DXMesh; *state
// is handed back to unlock_mesh_arrays. On failure nothing stays locked.
HRESULT lock_mesh_arrays(ID3DXMesh* mesh, DWORD flags, void** state, mesh_arrays* arrays);
void unlock_mesh_arrays(void* state);

// mesh must come from D3DXCreateMeshFVF.
void set_mesh_attribute_table(ID3DXMesh* mesh, std::vector<D3DXATTRIBUTERANGE> table);
