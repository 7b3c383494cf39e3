// The device-free half of the D3DX skin stand-in: bone influences and the
// conversions of a mesh into blended and indexed-blended forms, over plain
// arrays. The Win32 skin information puts the results into meshes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_base.h"
#include "platform/d3dx_mesh_core.h"

struct D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
};

constexpr uint32_t unused_bone = 0xFFFFFFFF;

// The influences of bone_count bones on vertex_count vertices, as given.
class skin_influences {
public:
    skin_influences(uint32_t vertex_count, uint32_t bone_count);

    uint32_t vertex_count() const { return vertex_count_; }
    uint32_t bone_count() const { return uint32_t(bones_.size()); }

    // Replaces bone's influences. Fails with D3DERR_INVALIDCALL (nothing
    // changed) for a bone out of range, null arrays with a count, or a
    // vertex not below the vertex count; E_OUTOFMEMORY.
    HRESULT set_bone_influence(uint32_t bone, uint32_t count, const DWORD* vertices, const float* weights);
    uint32_t influence_count(uint32_t bone) const;
    const std::vector<uint32_t>& vertices(uint32_t bone) const { return bones_[bone].vertices; }
    const std::vector<float>& weights(uint32_t bone) const { return bones_[bone].weights; }

private:
    struct bone {
        std::vector<uint32_t> vertices;
        std::vector<float> weights;
    };
    uint32_t vertex_count_;
    std::vector<bone> bones_;
};

struct vertex_influence {
    uint32_t bone;
    float weight;
};

// Each vertex's influences: only finite positive weights count, one entry
// per bone (a bone given twice for a vertex adds up), in bone order,
// normalised to sum 1. first[v] .. first[v + 1] index entries.
struct vertex_influence_table {
    std::vector<uint32_t> first;
    std::vector<vertex_influence> entries;
};
vertex_influence_table vertex_influences(const skin_influences& skin);

// Most influences on one vertex, and most distinct bones over the three
// corners of one face (indices must be in range; counted up to 12, which is
// past every limit the conversions accept).
uint32_t max_vertex_influences(const vertex_influence_table& table);
uint32_t max_face_influences(const vertex_influence_table& table, const mesh_arrays& mesh);

// A converted mesh in plain arrays. Faces run combination by combination,
// each combination's vertices are its own copies, numbered by first use;
// attributes[f] is the combination of face f.
struct skinned_mesh {
    struct combination {
        uint32_t attribute;
        uint32_t face_start, face_count;
        uint32_t vertex_start, vertex_count;
        std::vector<uint32_t> bones;  // `slots` entries, unused_bone when empty
    };
    DWORD fvf = 0;
    uint32_t stride = 0;
    uint32_t max_influences = 0;
    uint32_t slots = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    std::vector<uint32_t> face_remap;    // new face -> source face
    std::vector<uint32_t> vertex_remap;  // new vertex -> source vertex
    std::vector<combination> combinations;
};

// Blended form: max_influences = most distinct bones over a face's corners
// (at least 1, at most 5); faces of one attribute grouped first-fit into
// combinations of at most max_influences bones; vertices get
// max_influences - 1 weights (XYZB<n>), weight j for bones[j], the last
// implicit. A vertex without influences puts its whole weight on slot 0.
// The source's position must be D3DFVF_XYZ; what follows it in the vertex
// is kept. Fails with D3DERR_INVALIDCALL for a source that does not fit or
// more than 5 bones on a face, E_OUTOFMEMORY.
HRESULT convert_to_blended(const skin_influences& skin, const mesh_arrays& source, DWORD source_fvf,
                           skinned_mesh* out);

// Indexed form with a palette of palette_size: max_influences = most
// influences of a vertex (at least 1, at most 4); faces of one attribute
// grouped first-fit into combinations of at most palette_size bones (and
// never more than 256, which is all an index byte can name);
// vertices get XYZB<max_influences> | LASTBETA_UBYTE4: max_influences - 1
// weights of the vertex's influences in order, then the palette slot of
// each influence in bytes 0..3. Fails with D3DERR_INVALIDCALL for a face
// whose bones do not fit the palette, more than 4 influences on a vertex, a
// zero palette or a source that does not fit; E_OUTOFMEMORY.
HRESULT convert_to_indexed_blended(const skin_influences& skin, const mesh_arrays& source, DWORD source_fvf,
                                   uint32_t palette_size, skinned_mesh* out);
