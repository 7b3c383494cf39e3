/*
 * Implements a reference-counted ID3DXMesh over two Direct3D buffers plus an attribute array kept
 * in ordinary memory. D3DXCreateMeshFVF checks the sizes, builds the object and has it create its
 * buffers; the caller gets the mesh only once both exist. Operations that read or change geometry
 * take a locked_arrays guard, which gathers the locked pointers into a mesh_arrays, and pass that
 * to the device-free functions for adjacency, reordering and attribute ranges. The free lock and
 * unlock functions put the same guard on the heap, so that a lock can be held across calls.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx_fvf.h"
#include "platform/d3dx_mesh.h"
#include "platform/d3dx_mesh_locking.h"

namespace {

// The system-memory bit is tested first, so it wins when both are set. Vertex and index buffers
// pass their own bits: options 0x210 put the vertices in system memory and the indices in the
// managed pool.
D3DPOOL pool_of(DWORD options, DWORD system_bit, DWORD managed_bit)
{
    if (options & system_bit) return D3DPOOL_SYSTEMMEM;
    if (options & managed_bit) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

class d3dx_mesh final : public ID3DXMesh {
public:
    // The count starts at one, and that reference belongs to the creator. create_buffers must
    // succeed before the methods that touch the buffers are used, since they do not test the
    // pointers for null.
    d3dx_mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, DWORD stride, DWORD faces, DWORD vertices)
        : device_(device), options_(options), fvf_(fvf), stride_(stride), faces_(faces), vertices_(vertices)
    {
        device_->AddRef();
    }

    // Makes the buffers; the attribute ids start at 0.
    HRESULT create_buffers()
    {
        try {
            // The array gets its size only here, so a pointer given out by LockAttributeBuffer
            // stays valid for the life of the mesh.
            attributes_.assign(faces_, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const DWORD vb_usage = (options_ & D3DXMESH_VB_SOFTWAREPROCESSING) ? D3DUSAGE_SOFTWAREPROCESSING : 0;
        const DWORD ib_usage = (options_ & D3DXMESH_IB_SOFTWAREPROCESSING) ? D3DUSAGE_SOFTWAREPROCESSING : 0;
        HRESULT hr = device_->CreateVertexBuffer(vertices_ * stride_, vb_usage, fvf_,
                                                 pool_of(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED),
                                                 &vertex_buffer_, nullptr);
        // Nothing is undone here: the caller drops its reference and the destructor releases
        // whichever buffers exist.
        if (FAILED(hr)) return hr;
        // 100 faces need 600 bytes with 16-bit indices and 1200 with 32-bit ones. The product
        // cannot wrap, because D3DXCreateMeshFVF has already bounded faces * 12.
        const UINT index_bytes = faces_ * 3 * ((options_ & D3DXMESH_32BIT) ? 4 : 2);
        return device_->CreateIndexBuffer(index_bytes, ib_usage,
                                          (options_ & D3DXMESH_32BIT) ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                          pool_of(options_, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
                                          &index_buffer_, nullptr);
    }

    ULONG AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        // The acquire and release ordering lets the thread that drops the last reference see the
        // other threads' writes before it deletes. The result is kept in a local because members
        // are gone after the delete.
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return stride_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override
    {
        if (!buffer) return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and must release it; GetIndexBuffer and GetDevice
        // follow the same rule.
        vertex_buffer_->AddRef();
        *buffer = vertex_buffer_;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override
    {
        if (!buffer) return D3DERR_INVALIDCALL;
        index_buffer_->AddRef();
        *buffer = index_buffer_;
        return D3D_OK;
    }

    HRESULT LockVertexBuffer(DWORD flags, void** data) override
    {
        if (!data) return D3DERR_INVALIDCALL;
        // Offset 0 with size 0 locks the whole buffer.
        return vertex_buffer_->Lock(0, 0, data, flags);
    }
    HRESULT UnlockVertexBuffer() override { return vertex_buffer_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, void** data) override
    {
        if (!data) return D3DERR_INVALIDCALL;
        return index_buffer_->Lock(0, 0, data, flags);
    }
    HRESULT UnlockIndexBuffer() override { return index_buffer_->Unlock(); }
    // The ids are in ordinary memory, so there is nothing to lock: the flags are ignored and
    // writes through the pointer take effect at once.
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override
    {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes_.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override
    {
        if (!size) return D3DERR_INVALIDCALL;
        // Without a table the call reports the number of ranges, so that a caller can size its
        // array and call again. The copy below stops at *size: room for 2 of 5 ranges receives the
        // first 2.
        if (!table) {
            *size = DWORD(table_.size());
            return D3D_OK;
        }
        const size_t count = std::min<size_t>(*size, table_.size());
        std::copy(table_.begin(), table_.begin() + count, table);
        return D3D_OK;
    }

    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override
    {
        locked_arrays locked(this, D3DLOCK_READONLY);
        if (FAILED(locked.result)) return locked.result;
        return generate_mesh_adjacency(locked.arrays, epsilon, adjacency);
    }

    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacency_in, DWORD* adjacency_out, DWORD* face_remap,
                            ID3DXBuffer** vertex_remap) override
    {
        // The new adjacency is made by remapping the old one, so it cannot be produced without an
        // input.
        if (adjacency_out && !adjacency_in) return D3DERR_INVALIDCALL;
        mesh_reordering reordering;
        {
            // This scope ends the lock before the remap outputs are written. The attribute table
            // has to be built inside it, as it is computed from the locked arrays.
            locked_arrays locked(this, 0);
            if (FAILED(locked.result)) return locked.result;
            const HRESULT hr = reorder_mesh(locked.arrays, flags, adjacency_in, &reordering);
            if (FAILED(hr)) return hr;
            if (flags & D3DXMESHOPT_ATTRSORT) {
                try {
                    table_ = mesh_attribute_table(locked.arrays);
                } catch (const std::bad_alloc&) {
                    // The faces have already moved, so the former ranges could describe the wrong
                    // ones; an empty table is kept instead.
                    table_.clear();
                    return E_OUTOFMEMORY;
                }
            }
        }
        if (vertex_remap) {
            // One 32-bit entry per vertex, indexed by the new number: {2, 0, 1} means that new
            // vertex 0 was old vertex 2.
            HRESULT hr = D3DXCreateBuffer(vertices_ * 4, vertex_remap);
            if (FAILED(hr)) return hr;
            std::copy(reordering.vertex_remap.begin(), reordering.vertex_remap.end(),
                      static_cast<DWORD*>((*vertex_remap)->GetBufferPointer()));
        }
        if (face_remap) std::copy(reordering.face_remap.begin(), reordering.face_remap.end(), face_remap);
        if (adjacency_out) {
            // adjacency_in and adjacency_out may be the same array.
            std::vector<DWORD> old(adjacency_in, adjacency_in + size_t(faces_) * 3);
            remap_adjacency(old.data(), reordering.face_remap, adjacency_out);
        }
        return D3D_OK;
    }

    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) override
    {
        if (!clone) return D3DERR_INVALIDCALL;
        D3DVERTEXELEMENT9 from[MAX_FVF_DECL_SIZE], to[MAX_FVF_DECL_SIZE];
        // Both formats are expanded before anything is created, so a format that fails needs no
        // cleanup.
        if (FAILED(D3DXDeclaratorFromFVF(fvf_, from)) || FAILED(D3DXDeclaratorFromFVF(fvf, to)))
            return D3DERR_INVALIDCALL;
        ID3DXMesh* made = nullptr;
        HRESULT hr = D3DXCreateMeshFVF(faces_, vertices_, (options & mesh_creation_option_bits), fvf, device, &made);
        if (FAILED(hr)) return hr;
        // The cast holds because D3DXCreateMeshFVF makes only d3dx_mesh objects. *clone is written
        // after the copy succeeds; on failure, dropping the sole reference destroys the new mesh.
        hr = copy_into(static_cast<d3dx_mesh*>(made), from, to);
        if (FAILED(hr)) {
            made->Release();
            return hr;
        }
        *clone = made;
        return D3D_OK;
    }

    // The arrays of this mesh under a lock of both buffers, unlocked when it
    // goes.
    struct locked_arrays {
        // Stops at the first lock that fails, leaving the error in result and arrays zeroed, so
        // result must be checked before arrays is used. Only interface methods are called, which
        // lets it serve any ID3DXMesh.
        locked_arrays(ID3DXMesh* mesh, DWORD flags) : mesh_(mesh)
        {
            void* vertices = nullptr;
            void* indices = nullptr;
            DWORD* attributes = nullptr;
            result = mesh->LockVertexBuffer(flags, &vertices);
            if (FAILED(result)) return;
            vertex_locked_ = true;
            result = mesh->LockIndexBuffer(flags, &indices);
            if (FAILED(result)) return;
            index_locked_ = true;
            result = mesh->LockAttributeBuffer(flags, &attributes);
            if (FAILED(result)) return;
            attribute_locked_ = true;
            arrays = {static_cast<uint8_t*>(vertices),
                      mesh->GetNumVertices(),
                      mesh->GetNumBytesPerVertex(),
                      indices,
                      (mesh->GetOptions() & D3DXMESH_32BIT) != 0,
                      mesh->GetNumFaces(),
                      attributes};
        }
        // Each flag records a lock that succeeded, so a half-finished constructor is undone
        // exactly: if the index lock failed, only the vertex buffer is unlocked.
        ~locked_arrays()
        {
            if (attribute_locked_) mesh_->UnlockAttributeBuffer();
            if (index_locked_) mesh_->UnlockIndexBuffer();
            if (vertex_locked_) mesh_->UnlockVertexBuffer();
        }
        // A copy would unlock the same buffers a second time.
        locked_arrays(const locked_arrays&) = delete;
        locked_arrays& operator=(const locked_arrays&) = delete;

        HRESULT result = D3D_OK;
        mesh_arrays arrays{};

    private:
        // Held without a reference, so the mesh must outlive the guard.
        ID3DXMesh* mesh_;
        bool vertex_locked_ = false, index_locked_ = false, attribute_locked_ = false;
    };

    void set_attribute_table(std::vector<D3DXATTRIBUTERANGE> table) { table_ = std::move(table); }

private:
    // Private, so that outside code destroys a mesh through Release. Either buffer may be null
    // after a failed create_buffers.
    ~d3dx_mesh()
    {
        if (index_buffer_) index_buffer_->Release();
        if (vertex_buffer_) vertex_buffer_->Release();
        device_->Release();
    }

    static size_t element_size(BYTE type)
    {
        switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        default: return 4;  // D3DCOLOR, UBYTE4
        }
    }

    // The target must have the same face and vertex counts; index width and vertex layout may
    // differ.
    HRESULT copy_into(d3dx_mesh* target, const D3DVERTEXELEMENT9* from, const D3DVERTEXELEMENT9* to)
    {
        locked_arrays source(this, D3DLOCK_READONLY);
        if (FAILED(source.result)) return source.result;
        locked_arrays copy(target, 0);
        if (FAILED(copy.result)) return copy.result;
        const size_t faces = faces_;
        // Going through the two index helpers converts between 16- and 32-bit indices. Narrowing
        // keeps every index below the vertex count intact, since a 16-bit mesh has at most 65535
        // vertices.
        for (size_t i = 0; i < faces * 3; ++i)
            set_mesh_index(copy.arrays, i, mesh_index(source.arrays, i));
        std::copy(attributes_.begin(), attributes_.end(), target->attributes_.begin());
        target->table_ = table_;
        // Elements the source lacks, and components added to a wider one, keep this zero.
        std::memset(copy.arrays.vertices, 0, size_t(vertices_) * target->stride_);
        for (const D3DVERTEXELEMENT9* t = to; t->Stream != 0xFF; ++t)
            for (const D3DVERTEXELEMENT9* f = from; f->Stream != 0xFF; ++f) {
                if (f->Usage != t->Usage || f->UsageIndex != t->UsageIndex) continue;
                // The smaller size stays inside both elements: FLOAT2 going to FLOAT3 fills 8
                // bytes and leaves the last 4 zero, while the reverse drops the third component.
                const size_t bytes = std::min(element_size(f->Type), element_size(t->Type));
                for (size_t v = 0; v < vertices_; ++v)
                    std::memcpy(copy.arrays.vertices + v * target->stride_ + t->Offset,
                                source.arrays.vertices + v * stride_ + f->Offset, bytes);
                break;
            }
        return D3D_OK;
    }

    std::atomic<ULONG> references_{1};
    IDirect3DDevice9* device_;
    DWORD options_, fvf_, stride_, faces_, vertices_;
    IDirect3DVertexBuffer9* vertex_buffer_ = nullptr;
    IDirect3DIndexBuffer9* index_buffer_ = nullptr;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
};

}  // namespace

HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** out)
{
    if (!device || !out || faces == 0 || vertices == 0) return D3DERR_INVALIDCALL;
    if (vertices > 0xFFFF && !(options & D3DXMESH_32BIT)) return D3DERR_INVALIDCALL;
    const DWORD stride = D3DXGetFVFVertexSize(fvf);
    if (stride == 0) return D3DERR_INVALIDCALL;
    // Buffer sizes are 32-bit.
    if (uint64_t(vertices) * stride > 0xFFFFFFFFu || uint64_t(faces) * 3 * 4 > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    d3dx_mesh* mesh = new (std::nothrow) d3dx_mesh(device, options, fvf, stride, faces, vertices);
    if (!mesh) return E_OUTOFMEMORY;
    const HRESULT hr = mesh->create_buffers();
    if (FAILED(hr)) {
        mesh->Release();
        return hr;
    }
    *out = mesh;
    return D3D_OK;
}

// The skin information builds its converted meshes through these.
HRESULT lock_mesh_arrays(ID3DXMesh* mesh, DWORD flags, void** state, mesh_arrays* arrays)
{
    // The guard travels as an opaque pointer until unlock_mesh_arrays deletes it, and that
    // deletion does the unlocking. Deleting it on failure likewise releases any lock already
    // taken, and *state and *arrays are not written.
    auto* locked = new (std::nothrow) d3dx_mesh::locked_arrays(mesh, flags);
    if (!locked) return E_OUTOFMEMORY;
    if (FAILED(locked->result)) {
        const HRESULT hr = locked->result;
        delete locked;
        return hr;
    }
    *arrays = locked->arrays;
    *state = locked;
    return D3D_OK;
}

void unlock_mesh_arrays(void* state) { delete static_cast<d3dx_mesh::locked_arrays*>(state); }

void set_mesh_attribute_table(ID3DXMesh* mesh, std::vector<D3DXATTRIBUTERANGE> table)
{
    // The cast is unchecked, so a mesh of another implementation must not get here.
    static_cast<d3dx_mesh*>(mesh)->set_attribute_table(std::move(table));
}

// Both tables start with the same functions; the const one keeps them, so a replaced entry in the
// other can be restored.
d3dx_mesh_seams d3dx_mesh_calls = {D3DXCreateMeshFVF, D3DXCreateSkinInfoFVF, D3DXCreateBuffer};
const d3dx_mesh_seams d3dx_mesh_defaults = {D3DXCreateMeshFVF, D3DXCreateSkinInfoFVF, D3DXCreateBuffer};
