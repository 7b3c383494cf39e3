/*
 * Wraps the plain-array skin conversions in a reference-counted ID3DXSkinInfo. Both conversion
 * methods go through convert, which locks the source mesh, converts it into local arrays, unlocks
 * it, then builds a new mesh and the optional buffers from those arrays. New objects sit in held
 * guards until every step that can fail is done, and only then are they handed to the caller.
 */
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx_mesh.h"
#include "platform/d3dx_mesh_locking.h"

namespace {

// Releases what it holds unless handed over.
template <typename T>
struct held {
    // Creation calls write their new reference straight into this member; null means there is
    // nothing to release.
    T* object = nullptr;
    ~held()
    {
        if (object) object->Release();
    }
    T* take()
    {
        // Clearing the member passes the reference to the caller, so the destructor does not
        // release it.
        T* out = object;
        object = nullptr;
        return out;
    }
};

class d3dx_skin_info final : public ID3DXSkinInfo {
public:
    d3dx_skin_info(DWORD vertices, DWORD bones) : skin_(vertices, bones) {}

    ULONG AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        // fetch_sub returns the old count, hence the - 1. Acquire-release ordering makes other
        // threads' earlier use of the object visible to the thread that deletes it.
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        // Returns the local copy, since the object may already be gone.
        return left;
    }

    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) override
    {
        return skin_.set_bone_influence(bone, count, vertices, weights);
    }
    DWORD GetNumBones() override { return skin_.bone_count(); }
    DWORD GetNumBoneInfluences(DWORD bone) override { return skin_.influence_count(bone); }
    HRESULT GetMaxVertexInfluences(DWORD* most) override
    {
        if (!most) return D3DERR_INVALIDCALL;
        // The table is rebuilt on each call, so the answer reflects the latest SetBoneInfluence.
        try {
            *most = max_vertex_influences(vertex_influences(skin_));
            return D3D_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacency_in, DWORD* adjacency_out,
                                 DWORD* face_remap, ID3DXBuffer** vertex_remap, DWORD* max_face_influences,
                                 DWORD* combination_count, ID3DXBuffer** combinations, ID3DXMesh** out) override
    {
        // The palette size of 0 is not used on this path, because indexed defaults to false.
        return convert(mesh, options, 0, adjacency_in, adjacency_out, face_remap, vertex_remap, max_face_influences,
                       combination_count, combinations, out);
    }

    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD palette_size,
                                        const DWORD* adjacency_in, DWORD* adjacency_out, DWORD* face_remap,
                                        ID3DXBuffer** vertex_remap, DWORD* max_vertex_influences,
                                        DWORD* combination_count, ID3DXBuffer** combinations,
                                        ID3DXMesh** out) override
    {
        return convert(mesh, options, palette_size, adjacency_in, adjacency_out, face_remap,
                       vertex_remap, max_vertex_influences, combination_count, combinations, out, true);
    }

private:
    // Private, so outside code cannot delete the object or put it on the stack; it ends through
    // Release.
    ~d3dx_skin_info() = default;

    // Failures before the adjacency step leave all of the caller's outputs untouched.
    HRESULT convert(ID3DXMesh* mesh, DWORD options, DWORD palette_size, const DWORD* adjacency_in,
                    DWORD* adjacency_out, DWORD* face_remap, ID3DXBuffer** vertex_remap, DWORD* max_influences,
                    DWORD* combination_count, ID3DXBuffer** combinations, ID3DXMesh** out, bool indexed = false)
    {
        // New adjacency is derived from the old, so asking for it without supplying the input is
        // an error.
        if (!mesh || !out || (adjacency_out && !adjacency_in)) return D3DERR_INVALIDCALL;
        skinned_mesh converted;
        {
            void* state = nullptr;
            mesh_arrays source{};
            HRESULT hr = lock_mesh_arrays(mesh, D3DLOCK_READONLY, &state, &source);
            if (FAILED(hr)) return hr;
            hr = indexed ? convert_to_indexed_blended(skin_, source, mesh->GetFVF(), palette_size, &converted)
                         : convert_to_blended(skin_, source, mesh->GetFVF(), &converted);
            // Unlocks before looking at the result, so a failed conversion does not leave the
            // source locked. The converted arrays are copies and do not need the lock.
            unlock_mesh_arrays(state);
            if (FAILED(hr)) return hr;
        }
        const DWORD vertex_count = DWORD(converted.vertex_remap.size());
        const DWORD face_count = DWORD(converted.face_remap.size());
        DWORD new_options = options & mesh_creation_option_bits;
        // Duplicating vertices per combination can push a 16-bit mesh past 65535 vertices, so the
        // index width is decided from the new count. A 32-bit source stays 32-bit.
        if ((mesh->GetOptions() & D3DXMESH_32BIT) || vertex_count > 0xFFFF) new_options |= D3DXMESH_32BIT;

        // GetDevice hands out a reference, which the guard releases on every return path.
        held<IDirect3DDevice9> device;
        HRESULT hr = mesh->GetDevice(&device.object);
        if (FAILED(hr)) return hr;
        held<ID3DXMesh> made;
        hr = D3DXCreateMeshFVF(face_count, vertex_count, new_options, converted.fvf, device.object, &made.object);
        if (FAILED(hr)) return hr;
        {
            void* state = nullptr;
            mesh_arrays target{};
            hr = lock_mesh_arrays(made.object, 0, &state, &target);
            if (FAILED(hr)) return hr;
            // Copies the vertices as one block, which relies on the new mesh's stride for
            // converted.fvf being converted.stride.
            std::memcpy(target.vertices, converted.vertices.data(), converted.vertices.size());
            for (size_t i = 0; i < converted.indices.size(); ++i)
                set_mesh_index(target, i, converted.indices[i]);
            std::copy(converted.attributes.begin(), converted.attributes.end(), target.attributes);
            unlock_mesh_arrays(state);
        }
        const DWORD count = DWORD(converted.combinations.size());
        try {
            // Faces are already sorted by combination and their attribute is the combination
            // number, so range c describes attribute c directly.
            std::vector<D3DXATTRIBUTERANGE> table(count);
            for (DWORD c = 0; c < count; ++c) {
                const auto& combo = converted.combinations[c];
                table[c] = {c, combo.face_start, combo.face_count, combo.vertex_start, combo.vertex_count};
            }
            set_mesh_attribute_table(made.object, std::move(table));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }

        // Declared outside the block so that the buffer outlives it and is released if a later
        // step fails.
        held<ID3DXBuffer> table_buffer;
        if (combinations) {
            // The records, then each record's BoneId array.
            const size_t records = size_t(count) * sizeof(D3DXBONECOMBINATION);
            // Computed in 64 bits because a large palette can push the product past 32 bits. With
            // 4-byte pointers, 2 combinations of 3 slots take 48 + 24 = 72 bytes, and the second
            // BoneId array starts at 60.
            const uint64_t bytes = records + uint64_t(count) * converted.slots * 4;
            if (bytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;
            hr = D3DXCreateBuffer(uint32_t(bytes), &table_buffer.object);
            if (FAILED(hr)) return hr;
            auto* base = static_cast<uint8_t*>(table_buffer.object->GetBufferPointer());
            auto* record = reinterpret_cast<D3DXBONECOMBINATION*>(base);
            auto* bone_ids = reinterpret_cast<DWORD*>(base + records);
            for (DWORD c = 0; c < count; ++c) {
                const auto& combo = converted.combinations[c];
                // BoneId points into this same buffer, so it is valid only while the buffer lives.
                record[c] = {combo.attribute, combo.face_start,   combo.face_count,
                             combo.vertex_start, combo.vertex_count, bone_ids + size_t(c) * converted.slots};
                // Each bone list was padded to slots entries, so this fills the record's array
                // exactly.
                std::copy(combo.bones.begin(), combo.bones.end(), record[c].BoneId);
            }
        }
        held<ID3DXBuffer> remap_buffer;
        if (vertex_remap) {
            hr = D3DXCreateBuffer(vertex_count * 4, &remap_buffer.object);
            if (FAILED(hr)) return hr;
            std::copy(converted.vertex_remap.begin(), converted.vertex_remap.end(),
                      static_cast<DWORD*>(remap_buffer.object->GetBufferPointer()));
        }
        if (adjacency_out) {
            try {
                // Works from a copy, so the caller may pass the same array as input and output.
                // The new face count serves for the old array because conversion reorders faces
                // without adding or dropping them.
                std::vector<DWORD> old(adjacency_in, adjacency_in + size_t(face_count) * 3);
                remap_adjacency(old.data(), converted.face_remap, adjacency_out);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        // Nothing from here on can fail, so the caller gets all of the requested results together.
        if (face_remap) std::copy(converted.face_remap.begin(), converted.face_remap.end(), face_remap);
        if (max_influences) *max_influences = converted.max_influences;
        if (combination_count) *combination_count = count;
        if (combinations) *combinations = table_buffer.take();
        if (vertex_remap) *vertex_remap = remap_buffer.take();
        *out = made.take();
        return D3D_OK;
    }

    // Starts at 1, which is the reference the creator receives.
    std::atomic<ULONG> references_{1};
    skin_influences skin_;
};

}  // namespace

// The unnamed second argument is ignored; the vertex format is taken from the mesh at conversion
// time.
HRESULT D3DXCreateSkinInfoFVF(DWORD vertices, DWORD, DWORD bones, ID3DXSkinInfo** out)
{
    if (!out) return D3DERR_INVALIDCALL;
    // Both the object and its bone lists are allocated here; if either runs out of memory, *out is
    // not written.
    try {
        *out = new d3dx_skin_info(vertices, bones);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
