// The yardstick of the frame benchmark: the plainest Direct3D 9 client that
// draws a workload's items well. One dynamic write-only vertex buffer,
// locked with NOOVERWRITE while a batch fits after the last and with
// DISCARD when it does not; one static index buffer of quads; the vertex
// format, states and textures set once per workload; per frame only clear,
// the vertex writes (one lock a buffer's worth), one draw per run of items
// that share a texture within it, a texture bound where a run starts, and
// present.
//
// It also draws placed effects (ideal_effect_scene.h) the way the module's
// effect part queues do, one draw per record, or with the quads and
// billboards batched into runs, as the yardstick of the effect benchmark.
#pragma once

#include "platform/d3d9_base.h"

#include <cstdint>
#include <vector>

#include "tests/bench/frame_bench_workloads.h"
#include "tests/bench/ideal_effect_scene.h"

class ideal_d3d9_client {
public:
    ideal_d3d9_client() = default;
    ~ideal_d3d9_client() { stop(); }
    ideal_d3d9_client(const ideal_d3d9_client&) = delete;
    ideal_d3d9_client& operator=(const ideal_d3d9_client&) = delete;

    // Creates the device with the given parameters (copied: the runtime
    // writes into them) and its two buffers. False when any step fails;
    // stop() then releases what was made.
    bool start(IDirect3D9* direct3d, UINT adapter, HWND window, DWORD behaviour_flags,
               const D3DPRESENT_PARAMETERS& parameters, uint32_t vertex_buffer_bytes, uint32_t index_buffer_quads,
               DWORD clear_flags);
    void stop();

    // The vertex format, stream, indices and states of the workload, and
    // its textures made from its pixels (those of the last workload bound
    // released). False when a texture could not be made.
    bool bind(const workload& kind, const workload_data& data);
    // One whole frame of the workload's items. False when a lock failed.
    bool frame(const workload& kind, const workload_data& data);
    // The effect-part states, the scene's view, projection and textures,
    // the unit quad and one static buffer per baked ring. False when a
    // texture or buffer could not be made.
    bool bind_effects(const ideal_effect_scene& scene);
    // One whole frame of the scene. Each record is one draw with its blend
    // states, world matrix, texture factor and texture (the last two only
    // where they change). With batch_quads the quads and billboards are
    // instead transformed here into the dynamic buffer and drawn one draw
    // per run of equal texture and blend mode; rings stay one draw each.
    // Draws issued go to *draws. False when a lock failed.
    bool effect_frame(const ideal_effect_scene& scene, bool batch_quads, uint32_t* draws);
    // The same frame left in the back buffer, not presented.
    bool draw_effect_scene(const ideal_effect_scene& scene, bool batch_quads, uint32_t* draws);
    // Blocks until the device has carried out everything issued so far.
    void wait_until_idle();

    IDirect3DDevice9* device() const { return device_; }

private:
    void* lock(uint32_t bytes, uint32_t stride, uint32_t* first_vertex);
    void release_textures();
    bool make_textures(const std::vector<ideal_texture>& images);
    void release_effect_buffers();
    void set_stream(IDirect3DVertexBuffer9* buffer, UINT stride);
    void draw_effect_record(const ideal_effect_record& record, D3DPRIMITIVETYPE type, UINT first, UINT count);
    bool draw_batched_quads(const ideal_effect_scene& scene, uint32_t* draws);
    bool draw_animated_ring(const ideal_effect_scene& scene, const ideal_effect_record& record);

    IDirect3DDevice9* device_ = nullptr;
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DIndexBuffer9* indices_ = nullptr;
    std::vector<IDirect3DTexture9*> textures_;
    uint32_t bound_ = UINT32_MAX;  // the texture set, an index into textures_
    uint32_t vertex_bytes_ = 0;
    uint32_t index_quads_ = 0;
    uint32_t cursor_ = 0;
    DWORD clear_flags_ = D3DCLEAR_TARGET;
    // Effects.
    IDirect3DVertexBuffer9* unit_quad_ = nullptr;
    std::vector<IDirect3DVertexBuffer9*> ring_buffers_;  // per scene ring; null when animated
    std::vector<uint32_t> batch_order_;  // quads by texture, then blend mode
    IDirect3DVertexBuffer9* stream_ = nullptr;
    UINT stream_stride_ = 0;
    D3DCOLOR factor_ = 0;
};

// Waits on an event query; the module's device and the ideal one share it.
void wait_until_device_idle(IDirect3DDevice9* device);
