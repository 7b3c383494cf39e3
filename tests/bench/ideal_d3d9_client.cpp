/*
 * Streams a workload's items through one dynamic vertex buffer and draws them with a prebuilt quad
 * index buffer, or as plain lines. The calls go start, then bind, then frame as often as wanted,
 * because frame itself sets no vertex format, stream or state. Within a frame, lock hands out the
 * next stretch of the vertex buffer and moves a byte cursor that carries over from frame to frame.
 * Each filled batch is then split into draws where the texture changes, and bound_ remembers the
 * texture last set so that an equal one is not set again.
 */
#include "tests/bench/ideal_d3d9_client.h"

#include <algorithm>

bool ideal_d3d9_client::start(IDirect3D9* direct3d, UINT adapter, HWND window, DWORD behaviour_flags,
                              const D3DPRESENT_PARAMETERS& parameters, uint32_t vertex_buffer_bytes,
                              uint32_t index_buffer_quads, DWORD clear_flags)
{
    // A second start first releases the earlier device and buffers, whose pointers are overwritten
    // below.
    stop();
    D3DPRESENT_PARAMETERS asked = parameters;
    if (FAILED(direct3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviour_flags, &asked, &device_)) ||
        !device_)
        return false;
    vertex_bytes_ = vertex_buffer_bytes;
    // 16384 quads use 65536 vertices, so the highest index is 65535, the largest a uint16_t holds.
    index_quads_ = std::min<uint32_t>(index_buffer_quads, 16384);  // 16-bit indices
    clear_flags_ = clear_flags;
    cursor_ = 0;
    if (FAILED(device_->CreateVertexBuffer(vertex_bytes_, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                           &vertices_, nullptr)))
        return false;
    if (FAILED(device_->CreateIndexBuffer(index_quads_ * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                          &indices_, nullptr)))
        return false;
    void* memory = nullptr;
    if (FAILED(indices_->Lock(0, 0, &memory, 0)))
        return false;
    auto* index = static_cast<uint16_t*>(memory);
    for (uint32_t q = 0; q < index_quads_; ++q, index += 6) {
        // Quad 2 starts at vertex 8 and gets 8, 9, 10 and 10, 9, 11: two triangles sharing the
        // edge 9-10.
        const uint16_t first = static_cast<uint16_t>(4 * q);
        index[0] = first;
        index[1] = static_cast<uint16_t>(first + 1);
        index[2] = static_cast<uint16_t>(first + 2);
        index[3] = static_cast<uint16_t>(first + 2);
        index[4] = static_cast<uint16_t>(first + 1);
        index[5] = static_cast<uint16_t>(first + 3);
    }
    indices_->Unlock();
    return true;
}

void ideal_d3d9_client::stop()
{
    release_textures();
    release_effect_buffers();
    // The buffers are unbound before they are released, and the device goes last because the calls
    // here still need it.
    if (device_) {
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetIndices(nullptr);
    }
    if (indices_)
        indices_->Release();
    if (vertices_)
        vertices_->Release();
    if (device_)
        device_->Release();
    indices_ = nullptr;
    vertices_ = nullptr;
    device_ = nullptr;
}

void ideal_d3d9_client::release_textures()
{
    if (device_)
        device_->SetTexture(0, nullptr);
    for (IDirect3DTexture9* texture : textures_)
        texture->Release();
    textures_.clear();
    // No texture has this index, so the next run with a valid texture sets it again even if its
    // index is unchanged.
    bound_ = UINT32_MAX;
}

bool ideal_d3d9_client::make_textures(const std::vector<ideal_texture>& images)
{
    release_textures();
    for (const ideal_texture& image : images) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(device_->CreateTexture(image.width, image.height, 1, 0, image.format, D3DPOOL_MANAGED, &texture,
                                          nullptr)) ||
            !texture)
            return false;
        // Stored before the lock, so that a failed lock still leaves the texture where
        // release_textures finds it.
        textures_.push_back(texture);
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
            return false;
        const bool wide = image.format == D3DFMT_A8R8G8B8;
        for (uint32_t y = 0; y < image.height; ++y) {
            // The source rows are packed, but the driver may pad its own, so the target steps by
            // Pitch and the source by width.
            auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            const uint32_t* from = image.texels.data() + size_t(y) * image.width;
            for (uint32_t x = 0; x < image.width; ++x) {
                if (wide)
                    reinterpret_cast<uint32_t*>(row)[x] = from[x];
                else
                    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(from[x]);
            }
        }
        texture->UnlockRect(0);
    }
    return true;
}

bool ideal_d3d9_client::bind(const workload& kind, const workload_data& data)
{
    release_textures();
    device_->SetFVF(kind.ideal_fvf);
    device_->SetStreamSource(0, vertices_, 0, kind.ideal_stride);
    device_->SetIndices(indices_);
    kind.bind_ideal_states(device_);
    return make_textures(data.textures);
}

void* ideal_d3d9_client::lock(uint32_t bytes, uint32_t stride, uint32_t* first_vertex)
{
    // Rounds up to a whole vertex, since draws address the buffer by vertex number: cursor 100
    // with stride 24 gives offset 120, vertex 5.
    uint32_t offset = (cursor_ + stride - 1) / stride * stride;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // A batch that ends exactly at the buffer's end still fits. NOOVERWRITE promises not to touch
    // vertices that earlier draws may still read; DISCARD gives fresh memory, so starting again at
    // 0 doesn't wait for them.
    if (offset + bytes > vertex_bytes_) {
        offset = 0;
        flags = D3DLOCK_DISCARD;
    }
    void* memory = nullptr;
    if (FAILED(vertices_->Lock(offset, bytes, &memory, flags)) || !memory)
        return nullptr;
    cursor_ = offset + bytes;
    *first_vertex = offset / stride;
    return memory;
}

bool ideal_d3d9_client::frame(const workload& kind, const workload_data& data)
{
    device_->Clear(0, nullptr, clear_flags_, 0, 1.0f, 0);
    device_->BeginScene();
    const uint32_t item_bytes = kind.ideal_stride * kind.ideal_vertices_per_item;
    // Zero when a single item is larger than the buffer; the frame is then cleared and presented
    // without draws and reported as failed.
    uint32_t per_draw = vertex_bytes_ / item_bytes;
    if (kind.quads)
        per_draw = std::min(per_draw, index_quads_);
    bool locked = per_draw > 0;
    const size_t count = data.items.size();
    for (size_t start = 0; locked && start < count;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(per_draw, count - start));
        uint32_t first_vertex = 0;
        auto* out = static_cast<uint8_t*>(lock(n * item_bytes, kind.ideal_stride, &first_vertex));
        if (!out) {
            locked = false;
            break;
        }
        for (uint32_t i = 0; i < n; ++i, out += item_bytes)
            kind.write_ideal_vertices(data.items[start + i], out);
        vertices_->Unlock();
        // Untextured workloads are one run.
        for (uint32_t run = 0; run < n;) {
            uint32_t end = run + 1;
            if (!textures_.empty()) {
                const uint32_t texture = data.items[start + run].texture;
                while (end < n && data.items[start + end].texture == texture)
                    ++end;
                if (texture != bound_ && texture < textures_.size()) {
                    device_->SetTexture(0, textures_[texture]);
                    bound_ = texture;
                }
            } else {
                end = n;
            }
            const uint32_t m = end - run;
            // Passed as the base vertex of an indexed draw, so each run can use the index buffer
            // from its start.
            const uint32_t vertex = first_vertex + run * kind.ideal_vertices_per_item;
            if (kind.quads)
                device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(vertex), 0, 4 * m, 0, 2 * m);
            else
                device_->DrawPrimitive(D3DPT_LINELIST, vertex, m);
            run = end;
        }
        start += n;
    }
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    return locked;
}

void ideal_d3d9_client::wait_until_idle()
{
    wait_until_device_idle(device_);
}

void wait_until_device_idle(IDirect3DDevice9* device)
{
    IDirect3DQuery9* query = nullptr;
    if (!device || FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) || !query)
        return;
    // GetData returns S_FALSE while the event is pending. Success or an error such as a lost
    // device ends the loop, so it can't spin on a dead device.
    if (SUCCEEDED(query->Issue(D3DISSUE_END)))
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
            Sleep(0);
    query->Release();
}
