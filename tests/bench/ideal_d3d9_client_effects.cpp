// The ideal client's placed effects: the module's per-record draws without
// the module, and the same scene with its quads batched.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "tests/bench/ideal_d3d9_client.h"

namespace {

constexpr DWORD effect_fvf = D3DFVF_XYZ | D3DFVF_TEX1;
constexpr UINT effect_stride = sizeof(effect_vertex);
// Batched quads carry their colour per vertex instead of a texture factor.
constexpr DWORD batched_fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The members follow the order the vertex format prescribes: position, diffuse colour, texture
// coordinates. That makes 12 + 4 + 8 = 24 bytes with no padding.
struct batched_vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
constexpr UINT batched_stride = sizeof(batched_vertex);

// The unit quad in strip order, which the quad index buffer's (0, 1, 2),
// (2, 1, 3) also follows.
const effect_vertex unit_quad[4] = {
    {-1, 1, 0, 0, 0},
    {1, 1, 0, 1, 0},
    {-1, -1, 0, 0, 1},
    {1, -1, 0, 1, 1},
};

// Makes a static buffer holding a copy of the data. When the lock fails the new buffer stays in
// *out, so the caller's owner must release it; here that is release_effect_buffers.
bool fill_buffer(IDirect3DDevice9* device, const void* data, UINT bytes, IDirect3DVertexBuffer9** out)
{
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, out, nullptr)) || !*out)
        return false;
    void* memory = nullptr;
    if (FAILED((*out)->Lock(0, 0, &memory, 0)) || !memory)
        return false;
    std::memcpy(memory, data, bytes);
    (*out)->Unlock();
    return true;
}

// The effect-part state set, the module's for an adapter without
// conditional non-power-of-two textures (Wine's llvmpipe among them).
void set_effect_states(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // With reference 0 and GREATER, pixels of alpha 0 are dropped. This matters for the records
    // that write depth: their fully transparent texels would otherwise hide what is drawn behind
    // them later.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Depth writes off and a destination blend of ONE are the resting state, the one additive
    // records need. begin_blend departs from it for mode 0 and end_blend returns to it.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Texture times colour, doubled, so a colour channel of 128 leaves the texture about as it is
    // (2 * 128 / 255 is roughly 1) and higher values brighten it. Alpha is multiplied without
    // doubling.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    // The world, view and projection transforms and the stage states apply to fixed-function
    // drawing, which a null vertex shader selects.
    device->SetVertexShader(nullptr);
}

// Switches the second argument of both colour and alpha between the texture factor and the vertex
// colour; the operations themselves stay as set_effect_states left them.
void set_colour_source(IDirect3DDevice9* device, DWORD source)
{
    device->SetTextureStageState(0, D3DTSS_COLORARG2, source);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, source);
}

// Alpha-blended records blend over what lies behind and write depth.
void begin_blend(IDirect3DDevice9* device, uint32_t blend_mode)
{
    if (blend_mode != 0)
        return;
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Must follow each begin_blend with the same mode, or the next additive draw would blend as alpha
// and write depth.
void end_blend(IDirect3DDevice9* device, uint32_t blend_mode)
{
    if (blend_mode != 0)
        return;
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

}  // namespace

void ideal_d3d9_client::release_effect_buffers()
{
    // Unbinds first, because the current stream may be one of the buffers released below. Clearing
    // stream_ also keeps a later buffer at the same address from being taken for one already
    // bound.
    if (device_ && stream_)
        device_->SetStreamSource(0, nullptr, 0, 0);
    stream_ = nullptr;
    stream_stride_ = 0;
    for (IDirect3DVertexBuffer9* buffer : ring_buffers_)
        if (buffer)
            buffer->Release();
    ring_buffers_.clear();
    if (unit_quad_)
        unit_quad_->Release();
    unit_quad_ = nullptr;
    batch_order_.clear();
}

bool ideal_d3d9_client::bind_effects(const ideal_effect_scene& scene)
{
    release_effect_buffers();
    if (!make_textures(scene.textures))
        return false;
    if (!fill_buffer(device_, unit_quad, sizeof(unit_quad), &unit_quad_))
        return false;
    // Marks the rings that static records use, so the others get no buffer. A record with an index
    // past the rings is passed over here and again when drawing.
    std::vector<bool> baked(scene.rings.size(), false);
    for (const ideal_effect_record& record : scene.static_rings)
        if (record.ring < baked.size())
            baked[record.ring] = true;
    // The entries are null before the first buffer is made, so a failure midway leaves a list that
    // release_effect_buffers can walk.
    ring_buffers_.assign(scene.rings.size(), nullptr);
    for (size_t i = 0; i < scene.rings.size(); ++i)
        if (baked[i] && !fill_buffer(device_, scene.rings[i].vertices.data(),
                                     UINT(scene.rings[i].vertices.size() * sizeof(effect_vertex)), &ring_buffers_[i]))
            return false;
    batch_order_.resize(scene.quads.size());
    std::iota(batch_order_.begin(), batch_order_.end(), 0u);
    // Sorts indices and leaves the scene as it is. Within a texture, additive quads come before
    // alpha-blended ones, and nonzero modes count as equal. Quads of (texture, mode) (1, 0), (0,
    // 2), (1, 1), (0, 0) give the order 1, 3, 2, 0.
    std::stable_sort(batch_order_.begin(), batch_order_.end(), [&](uint32_t a, uint32_t b) {
        const ideal_effect_record &x = scene.quads[a], &y = scene.quads[b];
        if (x.texture != y.texture)
            return x.texture < y.texture;
        return (x.blend_mode == 0) < (y.blend_mode == 0);
    });
    device_->SetTransform(D3DTS_VIEW, &scene.view);
    device_->SetTransform(D3DTS_PROJECTION, &scene.projection);
    device_->SetIndices(indices_);
    set_effect_states(device_);
    // The cached factor and the device's are set together; draw_effect_record skips the state call
    // when a record's colour equals the cache, so the two must agree.
    factor_ = 0;
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, factor_);
    return true;
}

void ideal_d3d9_client::set_stream(IDirect3DVertexBuffer9* buffer, UINT stride)
{
    // The stride is compared as well, since the dynamic buffer serves both the 24-byte batched
    // vertices and the smaller effect vertices.
    if (buffer == stream_ && stride == stream_stride_)
        return;
    device_->SetStreamSource(0, buffer, 0, stride);
    stream_ = buffer;
    stream_stride_ = stride;
}

void ideal_d3d9_client::draw_effect_record(const ideal_effect_record& record, D3DPRIMITIVETYPE type, UINT first,
                                           UINT count)
{
    begin_blend(device_, record.blend_mode);
    device_->SetTransform(D3DTS_WORLD, &record.world);
    if (record.colour != factor_) {
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, record.colour);
        factor_ = record.colour;
    }
    // bound_ is shared with the batched path and kept between frames, so a texture left by the
    // previous draw is not set again.
    if (record.texture != bound_ && record.texture < textures_.size()) {
        device_->SetTexture(0, textures_[record.texture]);
        bound_ = record.texture;
    }
    device_->DrawPrimitive(type, first, count);
    end_blend(device_, record.blend_mode);
}

bool ideal_d3d9_client::draw_animated_ring(const ideal_effect_scene& scene, const ideal_effect_record& record)
{
    if (record.ring >= scene.rings.size())
        return true;
    const ideal_effect_ring& ring = scene.rings[record.ring];
    const uint32_t count = uint32_t(ring.vertices.size());
    uint32_t first = 0;
    auto* out = static_cast<effect_vertex*>(lock(count * effect_stride, effect_stride, &first));
    if (!out)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const effect_vertex& v = ring.vertices[i];
        // Pairs (top, bottom): top radius by size x, bottom by size y.
        const float radial = (i & 1) == 0 ? record.size[0] : record.size[1];
        // With size {2, 3, 5}, an even vertex has x and z scaled by 2 and an odd one by 3, while y
        // is scaled by 5 in both. The record's world matrix is applied afterwards by the device.
        out[i] = {v.x * radial, v.y * record.size[2], v.z * radial, v.u, v.v};
    }
    vertices_->Unlock();
    set_stream(vertices_, effect_stride);
    // A strip of 2 * (segments + 1) vertices holds two triangles fewer than vertices: 8 segments
    // give 18 vertices and 16 triangles.
    draw_effect_record(record, D3DPT_TRIANGLESTRIP, first, 2 * ring.segments);
    return true;
}

bool ideal_d3d9_client::draw_batched_quads(const ideal_effect_scene& scene, uint32_t* draws)
{
    static const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    device_->SetFVF(batched_fvf);
    set_colour_source(device_, D3DTA_DIFFUSE);
    // The corners are put in world space on the CPU, so the device must not transform them again.
    // The matrix is not restored afterwards because draw_effect_record sets its own for each
    // record.
    device_->SetTransform(D3DTS_WORLD, &identity);
    const uint32_t quad_bytes = 4 * batched_stride;
    // Limited by both buffers: 65536 bytes hold 682 quads of 96 bytes, unless the index buffer
    // covers fewer. Zero makes the function fail without a draw.
    const uint32_t per_lock = std::min(vertex_bytes_ / quad_bytes, index_quads_);
    bool ok = per_lock > 0;
    // The order is the bound scene's; a scene of other quads draws none.
    if (batch_order_.size() != scene.quads.size())
        batch_order_.clear();
    for (size_t start = 0; ok && start < batch_order_.size();) {
        const uint32_t n = uint32_t(std::min<size_t>(per_lock, batch_order_.size() - start));
        uint32_t first = 0;
        auto* out = static_cast<batched_vertex*>(lock(n * quad_bytes, batched_stride, &first));
        if (!out) {
            ok = false;
            break;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const ideal_effect_record& record = scene.quads[batch_order_[start + i]];
            for (const effect_vertex& corner : unit_quad) {
                const D3DXVECTOR3 local(corner.x, corner.y, 0);
                D3DXVECTOR3 placed;
                // Does on the CPU what the world transform does for a single record, which lets
                // quads with different matrices share a draw.
                D3DXVec3TransformCoord(&placed, &local, &record.world);
                *out++ = {placed.x, placed.y, placed.z, record.colour, corner.u, corner.v};
            }
        }
        vertices_->Unlock();
        set_stream(vertices_, batched_stride);
        // Runs are sought within one lock's quads, so a run that crosses a lock boundary becomes
        // two draws.
        for (uint32_t run = 0; run < n;) {
            const ideal_effect_record& head = scene.quads[batch_order_[start + run]];
            // The comparison is by alpha or additive, matching the sort; modes 1 and 2 set the
            // same states and can share a draw.
            const bool alpha = head.blend_mode == 0;
            uint32_t end = run + 1;
            while (end < n) {
                const ideal_effect_record& next = scene.quads[batch_order_[start + end]];
                if (next.texture != head.texture || (next.blend_mode == 0) != alpha)
                    break;
                ++end;
            }
            if (head.texture != bound_ && head.texture < textures_.size()) {
                device_->SetTexture(0, textures_[head.texture]);
                bound_ = head.texture;
            }
            const uint32_t m = end - run;
            begin_blend(device_, head.blend_mode);
            // The base vertex shifts the shared indices to this run: first 40 and run 3 start at
            // vertex 52, and two quads then cover 8 vertices and 4 triangles.
            device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(first + 4 * run), 0, 4 * m, 0, 2 * m);
            end_blend(device_, head.blend_mode);
            ++*draws;
            run = end;
        }
        start += n;
    }
    // Reached after a failed lock too, so the ring draws that follow find the effect format and
    // the texture factor in place.
    device_->SetFVF(effect_fvf);
    set_colour_source(device_, D3DTA_TFACTOR);
    return ok;
}

bool ideal_d3d9_client::effect_frame(const ideal_effect_scene& scene, bool batch_quads, uint32_t* draws)
{
    const bool ok = draw_effect_scene(scene, batch_quads, draws);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    return ok;
}

bool ideal_d3d9_client::draw_effect_scene(const ideal_effect_scene& scene, bool batch_quads, uint32_t* draws)
{
    *draws = 0;
    device_->Clear(0, nullptr, clear_flags_, 0, 1.0f, 0);
    device_->BeginScene();
    bool ok = true;
    // Set here because bind_effects leaves the vertex format alone.
    device_->SetFVF(effect_fvf);
    if (batch_quads) {
        ok = draw_batched_quads(scene, draws);
    } else if (!scene.quads.empty()) {
        set_stream(unit_quad_, effect_stride);
        for (const ideal_effect_record& record : scene.quads) {
            draw_effect_record(record, D3DPT_TRIANGLESTRIP, 0, 2);
            ++*draws;
        }
    }
    for (const ideal_effect_record& record : scene.static_rings) {
        // Rings without a static buffer are skipped and not counted as draws.
        if (record.ring >= ring_buffers_.size() || !ring_buffers_[record.ring])
            continue;
        set_stream(ring_buffers_[record.ring], effect_stride);
        draw_effect_record(record, D3DPT_TRIANGLESTRIP, 0, 2 * scene.rings[record.ring].segments);
        ++*draws;
    }
    for (const ideal_effect_record& record : scene.animated_rings) {
        // A failed lock stops the remaining rings, but EndScene still runs to match BeginScene.
        if (!draw_animated_ring(scene, record)) {
            ok = false;
            break;
        }
        ++*draws;
    }
    device_->EndScene();
    return ok;
}

void sort_ideal_effect_scene(ideal_effect_scene& scene)
{
    // The sorts are stable, so records with equal keys keep the order they were added in, which
    // shows where they blend over each other.
    auto by_texture = [](const ideal_effect_record& a, const ideal_effect_record& b) { return a.texture < b.texture; };
    std::stable_sort(scene.quads.begin(), scene.quads.end(), by_texture);
    std::stable_sort(scene.static_rings.begin(), scene.static_rings.end(),
                     [](const ideal_effect_record& a, const ideal_effect_record& b) {
                         // Ring before texture keeps the records of one buffer together, so
                         // set_stream has fewer changes: (ring, texture) pairs (1, 0), (0, 2), (0,
                         // 1) become (0, 1), (0, 2), (1, 0).
                         return a.ring != b.ring ? a.ring < b.ring : a.texture < b.texture;
                     });
    std::stable_sort(scene.animated_rings.begin(), scene.animated_rings.end(), by_texture);
}
