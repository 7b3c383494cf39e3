// One display adapter and, once created, its Direct3D device.
#pragma once

#include <map>
#include <vector>

#include "device/gpu.h"
#include "platform/d3dx_math.h"

// One run of consecutive shader constants. Each register takes four floats, so 12 floats with
// start_register 10 cover registers 10 to 12.
struct persistent_constant_record {
    uint32_t start_register;
    std::vector<float> values;  // float4 vectors
};

// The last value sent to the device for each state the layer caches.
struct state_cache_values {
    // The interface pointers below are plain pointers, so copying or zeroing this struct neither
    // adds nor releases a COM reference.
    uint8_t software_vertex_processing;
    IDirect3DVertexBuffer9* stream_source;
    // The stride belongs to the stream binding in Direct3D: the same buffer with another stride is
    // a different binding, so the pointer alone does not identify it.
    uint32_t stream_stride;
    IDirect3DIndexBuffer9* indices;
    // Setting an FVF code and setting a vertex declaration replace each other on a Direct3D 9
    // device, so a value remembered for one stops describing the device once the other is set.
    uint8_t fvf_in_use;
    uint32_t fvf;
    IDirect3DVertexDeclaration9* vertex_declaration;
    IDirect3DVertexShader9* vertex_shader;
    uint32_t vertex_blend;
    uint8_t indexed_vertex_blend_enable;
    IDirect3DBaseTexture9* texture;
    uint32_t texture_factor;
};

// The object starts with null Direct3D and device pointers. What is known of the adapter and what
// is known of the device sit in separate fields, so the adapter can be queried while no device
// exists. Calls made through this class share the cached state, matrices and viewport below, which
// have to stay in step with the device.
class _gpu_t final : public gpu_t {
public:
    bool init_adapter(IDirect3D9* d3d, uint32_t adapter_ordinal);

    // Hands out the address of the member, not a copy, as the other inline getters for settings,
    // caps and matrices do. The pointer lives as long as this object, and its contents change
    // whenever the field is rewritten.
    const D3DADAPTER_IDENTIFIER9* get_adapter_identifier() override { return &identifier; }
    HRESULT get_display_mode(D3DDISPLAYMODE* out) override;
    const caps_summary* get_adapter_caps() override { return &adapter_caps; }
    uint32_t get_vertex_processing_caps() override;
    uint32_t enumerate_device_settings(bool multisample, ID3DXBuffer** out) override;
    bool create_device(const device_creation_settings* creation, const device_settings* settings) override;
    void destroy_device() override;
    // Direct3D 9 refuses a reset while default-pool resources or state blocks are still alive, so
    // whatever this object holds of those has to be released first.
    bool reset_device(const device_settings* settings) override;
    bool begin_scene() override;
    bool end_scene() override;
    bool present() override;
    bool test_cooperative_level() override;
    const device_creation_settings* get_creation_settings() override { return &creation_settings; }
    // Passing this pointer back to reset_device makes its argument an alias of
    // current_device_settings, so writing that field also changes the argument.
    const device_settings* get_device_settings() override { return &current_device_settings; }
    const caps_summary* get_device_caps() override { return &device_caps; }
    uint32_t enumerate_render_target_formats(ID3DXBuffer** out) override;
    uint32_t enumerate_render_target_texture_formats(ID3DXBuffer** out) override;
    uint32_t enumerate_texture_formats(ID3DXBuffer** out) override;
    uint32_t enumerate_copyable_render_target_texture_formats(ID3DXBuffer** out) override;
    uint32_t enumerate_render_target_formats_convertible_to(D3DFORMAT target, ID3DXBuffer** out) override;
    bool create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                              IDirect3DVertexBuffer9** out) override;
    // The length is in bytes, as Direct3D counts it: 300 indices of 16 bits need 600.
    bool create_index_buffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DIndexBuffer9** out) override;
    bool create_offscreen_plain_surface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out) override;
    bool create_render_target(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                              uint32_t quality, bool lockable, IDirect3DSurface9** out) override;
    bool create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** out) override;
    bool create_vertex_shader(const DWORD* function, IDirect3DVertexShader9** out) override;
    bool get_vertex_declaration(uint32_t fvf, IDirect3DVertexDeclaration9** out) override;
    void set_dynamic_vertex_buffer_size(uint32_t bytes) override;
    // The stride is in bytes while first_vertex counts vertices: with a stride of 24, vertex 10
    // begins at byte 240. Direct3D does not draw from a buffer that is still locked, so unlock
    // before the draw.
    void* lock_dynamic_vertex_buffer(uint32_t vertex_count, uint32_t stride, uint32_t* first_vertex,
                                     IDirect3DVertexBuffer9** buffer) override;
    void unlock_dynamic_vertex_buffer() override;
    void set_view_matrix(const D3DMATRIX* matrix) override;
    void set_projection_matrix(const D3DMATRIX* matrix) override;
    void set_viewport(const D3DVIEWPORT9* new_viewport) override;
    const D3DMATRIX* get_view_matrix() override { return &view; }
    const D3DMATRIX* get_projection_matrix() override { return &projection; }
    const D3DMATRIX* get_view_projection_matrix() override { return &view_projection; }
    // Direct3D matrices are stored by rows, while a shader that transforms with four dot products
    // needs one column in each constant register. The transpose puts those columns in consecutive
    // memory.
    const D3DMATRIX* get_transposed_view_projection_matrix() override { return &transposed_view_projection; }
    const D3DVIEWPORT9* get_viewport() override { return &viewport; }
    const D3DMATRIX* get_screen_matrix() override { return &screen_matrix; }
    void set_view_projection_register(uint32_t register_index) override;
    HRESULT set_persistent_vertex_shader_constants(uint32_t start_register, const float* data,
                                                   uint32_t vector_count) override;
    HRESULT set_render_target(IDirect3DSurface9* surface) override;
    HRESULT get_render_target(IDirect3DSurface9** out) override;
    uint32_t register_state_set(const render_state_set* set) override;
    void select_state_set(uint32_t id) override;
    void set_software_vertex_processing(bool software) override;
    void set_stream_source(IDirect3DVertexBuffer9* buffer, uint32_t stride) override;
    void set_indices(IDirect3DIndexBuffer9* buffer) override;
    void set_fvf(uint32_t fvf) override;
    void set_vertex_declaration(IDirect3DVertexDeclaration9* declaration) override;
    void set_vertex_shader(IDirect3DVertexShader9* shader) override;
    HRESULT set_vertex_shader_constants(uint32_t start_register, const float* data, uint32_t vector_count) override;
    void set_vertex_blend(uint32_t flags) override;
    void set_indexed_vertex_blend_enable(bool enable) override;
    HRESULT set_world_matrix(uint32_t index, const D3DMATRIX* matrix) override;
    void set_texture(IDirect3DBaseTexture9* texture) override;
    void set_texture_factor(D3DCOLOR colour) override;
    // Counts primitives, not vertices: 2 triangles read 6 vertices as a list but 4 as a strip.
    HRESULT draw_primitive(D3DPRIMITIVETYPE type, uint32_t start_vertex, uint32_t primitive_count) override;
    // Direct3D adds base_vertex to each index, and min_index is counted before that addition. With
    // base_vertex 100 and indices 0 to 3, min_index is 0, vertex_count is 4 and vertices 100 to
    // 103 are read.
    HRESULT draw_indexed_primitive(D3DPRIMITIVETYPE type, int32_t base_vertex, uint32_t min_index,
                                   uint32_t vertex_count, uint32_t start_index, uint32_t primitive_count) override;
    bool clear(uint32_t rect_count, const D3DRECT* rects, uint32_t flags, D3DCOLOR colour, float z,
               uint32_t stencil) override;
    bool update_texture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    bool stretch_rect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* destination,
                      const RECT* destination_rect, D3DTEXTUREFILTERTYPE filter) override;
    bool color_fill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
    bool get_render_target_data(IDirect3DSurface9* render_target, IDirect3DSurface9* destination) override;
    bool get_front_buffer_data(IDirect3DSurface9* destination) override;
    // State set directly on the returned device bypasses state_cache, which then no longer
    // describes what the device holds. No reference is added for the caller.
    IDirect3DDevice9* get_device() override { return device; }

    // Yields 0xFFFFFFFF as long as no set has been recorded as current.
    uint32_t state_set_in_force() const { return current_state_set; }

private:
    void reset_pipeline_fields();
    void keep_device_settings(const device_settings& settings, const D3DPRESENT_PARAMETERS& used);
    void restore_transforms();
    // A device reset returns Direct3D states to their defaults, so values cached before it no
    // longer tell what the device holds.
    void reset_state_cache();
    void update_screen_matrix();
    void upload_view_projection();
    // Takes a mutable transition because the entry carries its own state block and failure mark
    // beside the pairs. apply_state_changes gets it as const and can leave neither changed.
    void apply_state_transition(state_transition* transition);
    void apply_state_changes(const state_transition* transition);
    // Must come before a device reset, which fails while any state block exists.
    void release_state_blocks();
    bool read_hal_caps(caps_summary* out);

    IDirect3D9* direct3d = nullptr;
    uint32_t adapter = 0;
    D3DADAPTER_IDENTIFIER9 identifier = {};
    caps_summary adapter_caps = {};
    // The hardware vertex processing the probe's caps offered.
    vertex_processing_mode probed_vertex_processing = vertex_processing_software;
    IDirect3DDevice9* device = nullptr;
    caps_summary device_caps = {};
    device_creation_settings creation_settings = {};
    device_settings current_device_settings = {};
    // Keyed by FVF code, so there is at most one declaration for each code. The map holds plain
    // pointers: erasing an entry does not release its declaration.
    std::map<uint32_t, IDirect3DVertexDeclaration9*> vertex_declarations;
    IDirect3DVertexBuffer9* dynamic_vertex_buffer = nullptr;
    uint32_t dynamic_vertex_buffer_size = 0;
    uint32_t dynamic_vertex_buffer_cursor = 0;
    uint8_t dynamic_vertex_buffer_failed = 0;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    D3DXMATRIX view_projection;
    D3DXMATRIX transposed_view_projection;
    D3DXMATRIX screen_matrix;
    D3DVIEWPORT9 viewport = {};
    // The initial value lies far outside the vertex shader constant range, so it cannot be
    // mistaken for a real register. Register 0 is a valid choice and could not serve as the empty
    // mark.
    uint32_t view_projection_register = 0xFFFFFFFF;
    // Shader constants on the device are lost in a reset, while these copies in ordinary memory
    // are not.
    std::vector<persistent_constant_record> persistent_constants;
    state_transition_table state_sets;
    // Set ids count up from 0, so the initial value matches no registered set, and
    // state_sets.transition returns null when given it as the starting set.
    uint32_t current_state_set = 0xFFFFFFFF;
    state_cache_values state_cache = {};
};

// The accepted adapters in adapter order; owned here until release_direct3d.
extern std::vector<_gpu_t*> adapter_list;

// Loads "\d3d9.dll" from the system folder, creates the Direct3D object and
// probes every adapter. False when the runtime or its entry point is missing.
bool load_direct3d();

// The adapter's choice of device settings, through its own queries.
bool choose_device_settings(gpu_t* gpu, bool windowed, uint32_t width, uint32_t height, bool antialias,
                            bool enable_32bits_color, bool disable_fullscreen_ime, bool avoid_color_conversion,
                            device_settings* out);

// Sees the adapter only through the gpu_t interface, so the private probed_vertex_processing field
// is out of its reach.
vertex_processing_mode choose_vertex_processing(gpu_t* gpu);

// The callers pass the settings vertical_sync and
// fullscreen_force_non_vertical_sync.
void fill_present_parameters(uint32_t adapter, const device_creation_settings* creation,
                             const device_settings* settings, bool vertical_sync,
                             bool fullscreen_force_non_vertical_sync, D3DDEVICE_CREATION_PARAMETERS* creation_out,
                             D3DPRESENT_PARAMETERS* present_out);

void summarize_device_caps(const D3DCAPS9* caps, caps_summary* out);
