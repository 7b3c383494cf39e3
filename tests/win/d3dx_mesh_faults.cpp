#include "tests/win/d3dx_mesh_faults.h"

namespace {

// One script and one record serve every wrapper, so a single fault is in force at a time,
// whichever mesh or skin makes the call.
mesh_fault_script active;
mesh_fault_record record;

// A caller without a mesh number passes -1, and then the kind of fault alone decides. With a
// script of clone on mesh 1, the clone call of mesh 0 goes through and that of mesh 1 fails. The
// fault is not used up by a hit: repeated calls keep failing, and each one is counted.
bool hits(mesh_fault fault, int mesh_number = -1)
{
    if (active.fault != fault || (mesh_number >= 0 && mesh_number != active.mesh_number)) return false;
    ++record.faults_hit;
    return true;
}

void keep_resource(IUnknown* resource)
{
    // A buffer may be handed out several times, but insert reports true only the first time, so it
    // gets one extra reference. With two, the first Release in mesh_faults_leave_nothing() would
    // return 1 and look like a leak. The held reference also keeps the address from being reused
    // by another buffer.
    if (resource && record.seen.insert(resource).second) {
        resource->AddRef();
        record.resources.push_back(resource);
    }
}

void keep_buffer(ID3DXBuffer* buffer)
{
    if (buffer && record.seen.insert(buffer).second) {
        buffer->AddRef();
        record.buffers.push_back(buffer);
    }
}

class fault_mesh final : public ID3DXMesh {
public:
    // Takes over the caller's reference to real. The number is the count before the increment, so
    // the first wrapper is 0; a creation that fails makes no wrapper and uses up no number.
    explicit fault_mesh(ID3DXMesh* real) : real_(real), number_(record.meshes_made++) { ++record.live_meshes; }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        // The count is copied to a local because the object no longer exists after delete this,
        // and the caller still needs the result.
        const ULONG left = --references_;
        if (left == 0) {
            real_->Release();
            --record.live_meshes;
            delete this;
        }
        return left;
    }
    DWORD GetNumFaces() override { return real_->GetNumFaces(); }
    DWORD GetNumVertices() override { return real_->GetNumVertices(); }
    DWORD GetFVF() override { return real_->GetFVF(); }
    DWORD GetNumBytesPerVertex() override { return real_->GetNumBytesPerVertex(); }
    DWORD GetOptions() override { return real_->GetOptions(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return real_->GetDevice(device); }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override
    {
        if (hits(mesh_fault::get_vertex_buffer, number_)) return active.result;
        const HRESULT hr = real_->GetVertexBuffer(buffer);
        // The real call has already given the caller a reference; the one added here belongs to
        // the record. On failure the output is not read.
        if (SUCCEEDED(hr)) keep_resource(*buffer);
        return hr;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override
    {
        if (hits(mesh_fault::get_index_buffer, number_)) return active.result;
        const HRESULT hr = real_->GetIndexBuffer(buffer);
        if (SUCCEEDED(hr)) keep_resource(*buffer);
        return hr;
    }
    HRESULT LockVertexBuffer(DWORD flags, void** data) override
    {
        if (hits(mesh_fault::lock_vertex_buffer, number_)) return active.result;
        return real_->LockVertexBuffer(flags, data);
    }
    HRESULT UnlockVertexBuffer() override { return real_->UnlockVertexBuffer(); }
    HRESULT LockIndexBuffer(DWORD flags, void** data) override
    {
        if (hits(mesh_fault::lock_index_buffer, number_)) return active.result;
        return real_->LockIndexBuffer(flags, data);
    }
    HRESULT UnlockIndexBuffer() override { return real_->UnlockIndexBuffer(); }
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override
    {
        if (hits(mesh_fault::lock_attribute_buffer, number_)) return active.result;
        return real_->LockAttributeBuffer(flags, data);
    }
    HRESULT UnlockAttributeBuffer() override { return real_->UnlockAttributeBuffer(); }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override
    {
        if (hits(mesh_fault::get_attribute_table, number_)) return active.result;
        return real_->GetAttributeTable(table, size);
    }
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override
    {
        if (hits(mesh_fault::generate_adjacency, number_)) return active.result;
        return real_->GenerateAdjacency(epsilon, adjacency);
    }
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacency_in, DWORD* adjacency_out, DWORD* face_remap,
                            ID3DXBuffer** vertex_remap) override
    {
        if (hits(mesh_fault::optimize_inplace, number_)) return active.result;
        return real_->OptimizeInplace(flags, adjacency_in, adjacency_out, face_remap, vertex_remap);
    }
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) override
    {
        // Counted before the fault check, so clones holds attempts, including those made to fail.
        ++record.clones;
        if (hits(mesh_fault::clone, number_)) return active.result;
        ID3DXMesh* made = nullptr;
        const HRESULT hr = real_->CloneMeshFVF(options, fvf, device, &made);
        // The clone is wrapped as well, so it takes the next mesh number and its own calls can be
        // made to fail.
        if (SUCCEEDED(hr)) *clone = new fault_mesh(made);
        return hr;
    }

private:
    // Private, so that a wrapper can be destroyed through Release only, which keeps the live count
    // right.
    ~fault_mesh() = default;
    ULONG references_ = 1;
    ID3DXMesh* real_;
    int number_;
};

// The real skin information sees the real source mesh behind a wrapper: it
// reaches it only through the interface, so the wrapper can stand in.
class fault_skin final : public ID3DXSkinInfo {
public:
    explicit fault_skin(ID3DXSkinInfo* real) : real_(real) { ++record.live_skins; }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            real_->Release();
            --record.live_skins;
            delete this;
        }
        return left;
    }
    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) override
    {
        if (hits(mesh_fault::set_bone_influence)) return active.result;
        return real_->SetBoneInfluence(bone, count, vertices, weights);
    }
    DWORD GetNumBones() override { return real_->GetNumBones(); }
    DWORD GetNumBoneInfluences(DWORD bone) override { return real_->GetNumBoneInfluences(bone); }
    HRESULT GetMaxVertexInfluences(DWORD* most) override { return real_->GetMaxVertexInfluences(most); }
    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacency_in, DWORD* adjacency_out,
                                 DWORD* face_remap, ID3DXBuffer** vertex_remap, DWORD* max_influences,
                                 DWORD* count, ID3DXBuffer** combinations, ID3DXMesh** out) override
    {
        // Both conversions answer to the same fault, so a script need not know which kind the
        // geometry chooses.
        if (hits(mesh_fault::convert)) return active.result;
        const HRESULT hr = real_->ConvertToBlendedMesh(mesh, options, adjacency_in, adjacency_out, face_remap,
                                                       vertex_remap, max_influences, count, combinations, out);
        return wrap_outputs(hr, combinations, out);
    }
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD palette_size,
                                        const DWORD* adjacency_in, DWORD* adjacency_out, DWORD* face_remap,
                                        ID3DXBuffer** vertex_remap, DWORD* max_influences, DWORD* count,
                                        ID3DXBuffer** combinations, ID3DXMesh** out) override
    {
        if (hits(mesh_fault::convert)) return active.result;
        const HRESULT hr =
            real_->ConvertToIndexedBlendedMesh(mesh, options, palette_size, adjacency_in, adjacency_out, face_remap,
                                               vertex_remap, max_influences, count, combinations, out);
        return wrap_outputs(hr, combinations, out);
    }

private:
    ~fault_skin() = default;
    // Swaps the converted mesh for a wrapper in the caller's own pointer. The failure check comes
    // first because neither output may be read after a failed conversion.
    static HRESULT wrap_outputs(HRESULT hr, ID3DXBuffer** combinations, ID3DXMesh** out)
    {
        if (FAILED(hr)) return hr;
        if (combinations) keep_buffer(*combinations);
        *out = new fault_mesh(*out);
        return hr;
    }
    ULONG references_ = 1;
    ID3DXSkinInfo* real_;
};

HRESULT create_mesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                    ID3DXMesh** out)
{
    if (hits(mesh_fault::create_mesh)) return active.result;
    // The real mesh goes into a local, so the caller's pointer is written only on success and
    // never shows an unwrapped mesh.
    ID3DXMesh* real = nullptr;
    const HRESULT hr = D3DXCreateMeshFVF(faces, vertices, options, fvf, device, &real);
    if (SUCCEEDED(hr)) *out = new fault_mesh(real);
    return hr;
}

HRESULT create_skin(DWORD vertices, DWORD fvf, DWORD bones, ID3DXSkinInfo** out)
{
    if (hits(mesh_fault::create_skin_info)) return active.result;
    ID3DXSkinInfo* real = nullptr;
    const HRESULT hr = D3DXCreateSkinInfoFVF(vertices, fvf, bones, &real);
    if (SUCCEEDED(hr)) *out = new fault_skin(real);
    return hr;
}

HRESULT create_buffer(uint32_t size, ID3DXBuffer** out)
{
    if (hits(mesh_fault::create_buffer)) return active.result;
    const HRESULT hr = D3DXCreateBuffer(size, out);
    // Buffers are not wrapped, since only their lifetime is watched.
    if (SUCCEEDED(hr)) keep_buffer(*out);
    return hr;
}

}  // namespace

void install_mesh_faults(const mesh_fault_script& script)
{
    active = script;
    // The old record's lists are forgotten without a Release, so mesh_faults_leave_nothing() has
    // to run before a second install.
    record = mesh_fault_record();
    d3dx_mesh_calls = {create_mesh, create_skin, create_buffer};
}

mesh_fault_record& mesh_faults_seen() { return record; }

// Call it once the geometry is destroyed: a reference still held elsewhere makes Release return
// more than 0.
bool mesh_faults_leave_nothing()
{
    bool clean = record.live_meshes == 0 && record.live_skins == 0;
    // The &= evaluates its right side even when clean is already false, so every extra reference
    // is dropped after a first mismatch too; && would stop early.
    for (IUnknown* resource : record.resources)
        clean &= resource->Release() == 0;
    for (ID3DXBuffer* buffer : record.buffers)
        clean &= buffer->Release() == 0;
    record.resources.clear();
    record.buffers.clear();
    // Cleared along with the lists, or a later buffer at a freed address would be taken for one
    // already kept.
    record.seen.clear();
    return clean;
}
