// The one road from the module to Direct3D 9: an adapter, its device and
// the pipeline state kept with it. Every subsystem calls it through
// current_gpu. The slots keep a fixed order.
#pragma once

#include "device/caps_summary.h"
#include "device/device_settings.h"
#include "device/render_state_sets.h"
#include "platform/d3d9_base.h"

// Declares the abstract interface through which callers query an adapter, run its device, create
// resources, set pipeline state and draw. Adapter questions can be asked before there is a device;
// create_device starts the device's life, reset_device changes its settings and destroy_device
// ends it. A frame sets its state, draws between begin_scene and end_scene, and then calls
// present. Failures come back as false, a null pointer, a zero count or a failed HRESULT,
// depending on the method.
class ID3DXBuffer;

// Adding, removing or moving a virtual method, even a destructor, shifts the slots after it for
// callers built against the old order.
class gpu_t {
public:
    virtual const D3DADAPTER_IDENTIFIER9* get_adapter_identifier() = 0;                             // 0
    virtual HRESULT get_display_mode(D3DDISPLAYMODE* out) = 0;                                        // 1
    virtual const caps_summary* get_adapter_caps() = 0;                                               // 2
    // Asks Direct3D afresh on each call and falls back to the answer found at start-up when the
    // query fails.
    virtual uint32_t get_vertex_processing_caps() = 0;                                                // 3
    // Returns the number of records in the buffer, not its bytes. On 0 the out pointer is not
    // written; otherwise the caller releases the buffer.
    virtual uint32_t enumerate_device_settings(bool multisample, ID3DXBuffer** out) = 0;             // 4
    // On false, device_error holds the reason. The creation settings are kept, because
    // reset_device uses them again.
    virtual bool create_device(const device_creation_settings* creation, const device_settings* settings) = 0;  // 5
    // Also forgets the registered state sets, the persistent shader constants, the matrices and
    // the dynamic buffer size, so a caller sets them again for the next device.
    virtual void destroy_device() = 0;                                                                // 6
    // Direct3D 9 refuses a Reset while default-pool resources are alive, so callers release their
    // own first. The ones kept behind this interface are released by the call itself.
    virtual bool reset_device(const device_settings* settings) = 0;                                   // 7
    virtual bool begin_scene() = 0;                                                                   // 8
    virtual bool end_scene() = 0;                                                                     // 9
    virtual bool present() = 0;                                                                       // 10
    // On false, device_error tells a device that is still lost from one that is ready for
    // reset_device.
    virtual bool test_cooperative_level() = 0;                                                        // 11
    virtual const device_creation_settings* get_creation_settings() = 0;                              // 12
    virtual const device_settings* get_device_settings() = 0;                                         // 13
    // Follows the adapter's caps until create_device reads those of the device itself.
    virtual const caps_summary* get_device_caps() = 0;                                                // 14
    // The format lists in slots 15 to 19 are judged against the current device settings, so they
    // can change after a create or a reset. They return counts and buffers as slot 4 does.
    virtual uint32_t enumerate_render_target_formats(ID3DXBuffer** out) = 0;                          // 15
    virtual uint32_t enumerate_render_target_texture_formats(ID3DXBuffer** out) = 0;                  // 16
    virtual uint32_t enumerate_texture_formats(ID3DXBuffer** out) = 0;                                // 17
    virtual uint32_t enumerate_copyable_render_target_texture_formats(ID3DXBuffer** out) = 0;         // 18
    virtual uint32_t enumerate_render_target_formats_convertible_to(D3DFORMAT target, ID3DXBuffer** out) = 0;  // 19
    // The create methods return false without a device. On success the caller owns the reference
    // in out and must release it.
    virtual bool create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer9** out) = 0;                              // 20
    virtual bool create_index_buffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer9** out) = 0;                                // 21
    virtual bool create_offscreen_plain_surface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** out) = 0;                         // 22
    virtual bool create_render_target(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multisample, uint32_t quality, bool lockable,
                                      IDirect3DSurface9** out) = 0;                                   // 23
    virtual bool create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out) = 0;         // 24
    virtual bool create_vertex_shader(const DWORD* function, IDirect3DVertexShader9** out) = 0;      // 25
    // Declarations are shared per FVF code, but each successful call adds a reference that the
    // caller must release.
    virtual bool get_vertex_declaration(uint32_t fvf, IDirect3DVertexDeclaration9** out) = 0;        // 26
    // Takes effect at the next lock, which creates the buffer. With size 0 there is no dynamic
    // buffer and locking returns null.
    virtual void set_dynamic_vertex_buffer_size(uint32_t bytes) = 0;                                  // 27
    // On success, write vertex_count vertices, unlock, then draw from first_vertex. The buffer
    // comes without an added reference, so the caller must not release it.
    virtual void* lock_dynamic_vertex_buffer(uint32_t vertex_count, uint32_t stride, uint32_t* first_vertex,
                                             IDirect3DVertexBuffer9** buffer) = 0;                    // 28
    virtual void unlock_dynamic_vertex_buffer() = 0;                                                  // 29
    // View, projection and viewport are stored as well as sent, and the derived matrices are
    // brought up to date in the same call.
    virtual void set_view_matrix(const D3DMATRIX* matrix) = 0;                                        // 30
    virtual void set_projection_matrix(const D3DMATRIX* matrix) = 0;                                  // 31
    virtual void set_viewport(const D3DVIEWPORT9* viewport) = 0;                                      // 32
    virtual const D3DMATRIX* get_view_matrix() = 0;                                                   // 33
    virtual const D3DMATRIX* get_projection_matrix() = 0;                                             // 34
    virtual const D3DMATRIX* get_view_projection_matrix() = 0;                                        // 35
    virtual const D3DMATRIX* get_transposed_view_projection_matrix() = 0;                             // 36
    virtual const D3DVIEWPORT9* get_viewport() = 0;                                                   // 37
    virtual const D3DMATRIX* get_screen_matrix() = 0;                                                 // 38
    // Names the first of four vertex shader registers that follow the view-projection matrix;
    // 0xFFFFFFFF means none.
    virtual void set_view_projection_register(uint32_t register_index) = 0;                           // 39
    // Unlike slot 51, the values are remembered and sent again after a create or a reset.
    virtual HRESULT set_persistent_vertex_shader_constants(uint32_t start_register, const float* data,
                                                           uint32_t vector_count) = 0;                // 40
    virtual HRESULT set_render_target(IDirect3DSurface9* surface) = 0;                                // 41
    virtual HRESULT get_render_target(IDirect3DSurface9** out) = 0;                                   // 42
    // The returned id is what select_state_set takes; it is of no use after destroy_device, which
    // clears the sets.
    virtual uint32_t register_state_set(const render_state_set* set) = 0;                             // 43
    virtual void select_state_set(uint32_t id) = 0;                                                   // 44
    // Slots 45 to 50, 52, 53, 55 and 56 remember the last value and skip a repeat. A state changed
    // on the device by another path is unknown to them, and a later call may then be skipped
    // wrongly.
    virtual void set_software_vertex_processing(bool software) = 0;                                   // 45
    virtual void set_stream_source(IDirect3DVertexBuffer9* buffer, uint32_t stride) = 0;              // 46
    virtual void set_indices(IDirect3DIndexBuffer9* buffer) = 0;                                      // 47
    virtual void set_fvf(uint32_t fvf) = 0;                                                           // 48
    virtual void set_vertex_declaration(IDirect3DVertexDeclaration9* declaration) = 0;                // 49
    virtual void set_vertex_shader(IDirect3DVertexShader9* shader) = 0;                               // 50
    virtual HRESULT set_vertex_shader_constants(uint32_t start_register, const float* data,
                                                uint32_t vector_count) = 0;                           // 51
    virtual void set_vertex_blend(uint32_t flags) = 0;                                                // 52
    virtual void set_indexed_vertex_blend_enable(bool enable) = 0;                                    // 53
    virtual HRESULT set_world_matrix(uint32_t index, const D3DMATRIX* matrix) = 0;                    // 54
    virtual void set_texture(IDirect3DBaseTexture9* texture) = 0;                                     // 55
    virtual void set_texture_factor(D3DCOLOR colour) = 0;                                             // 56
    virtual HRESULT draw_primitive(D3DPRIMITIVETYPE type, uint32_t start_vertex, uint32_t primitive_count) = 0;  // 57
    virtual HRESULT draw_indexed_primitive(D3DPRIMITIVETYPE type, int32_t base_vertex, uint32_t min_index,
                                           uint32_t vertex_count, uint32_t start_index,
                                           uint32_t primitive_count) = 0;                             // 58
    // The count and rectangles have no effect: the whole viewport is cleared.
    virtual bool clear(uint32_t rect_count, const D3DRECT* rects, uint32_t flags, D3DCOLOR colour, float z,
                       uint32_t stencil) = 0;                                                         // 59
    virtual bool update_texture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) = 0;  // 60
    virtual bool stretch_rect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* destination,
                              const RECT* destination_rect, D3DTEXTUREFILTERTYPE filter) = 0;         // 61
    virtual bool color_fill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) = 0;       // 62
    virtual bool get_render_target_data(IDirect3DSurface9* render_target, IDirect3DSurface9* destination) = 0;  // 63
    virtual bool get_front_buffer_data(IDirect3DSurface9* destination) = 0;                          // 64
    virtual IDirect3DDevice9* get_device() = 0;                                                       // 65
};
