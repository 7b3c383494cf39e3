// A Direct3D 9 double for the device-layer tests. It wraps the real
// IDirect3D9 (Wine's, under the test runner) and every device created
// through it; each call goes to the real object unless the test's script
// says otherwise, so rendering stays real while the double reports the
// adapters, capabilities, formats and failures that Wine never shows.
//
// Scripts describe the HAL device: queries for other device types pass
// through untouched. Objects the real device hands out (surfaces, textures,
// buffers, state blocks, declarations, swap chains) are returned as they
// are, except dynamic vertex buffers: those come wrapped, so that their
// locks are recorded and can be failed like device calls (the renderer
// ignores lock flags, so only the log can show them). A script can have
// textures, vertex buffers and index buffers wrapped as well, so that the
// log shows which of them are preloaded, and in what order.
#pragma once

#include "platform/d3d9_base.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The SDK version the module asks for.
constexpr UINT direct3d_sdk_version = 31;

// The real runtime: the system d3d9.dll's Direct3DCreate9, or null when the
// runtime or the function is missing. The library stays loaded.
IDirect3D9* create_real_direct3d();

class device_double;

// Matches any format in a rule.
constexpr D3DFORMAT any_format = D3DFMT_UNKNOWN;

// Capability rewrites; a field left unset keeps the real value.
struct caps_script {
    // IDirect3D9::GetDeviceCaps answers this without asking the real adapter.
    HRESULT failure = D3D_OK;
    // Results IDirect3D9::GetDeviceCaps hands out in order before `failure`
    // is looked at; a success lets the query through.
    std::deque<HRESULT> results;
    // Replaces the POW2, NONPOW2CONDITIONAL and SQUAREONLY bits of TextureCaps.
    std::optional<DWORD> texture_size_caps;
    std::optional<DWORD> max_texture_aspect_ratio;
    std::optional<DWORD> max_texture_width;
    std::optional<DWORD> max_texture_height;
    std::optional<bool> hardware_transform;  // D3DDEVCAPS_HWTRANSFORMANDLIGHT
    std::optional<bool> pure_device;         // D3DDEVCAPS_PUREDEVICE
    std::optional<DWORD> max_vertex_blend_matrices;
    std::optional<DWORD> max_vertex_blend_matrix_index;
    std::optional<DWORD> vertex_shader_version;
    std::optional<DWORD> max_vertex_shader_const;
    std::optional<DWORD> primitive_misc_caps;
    // Runs after the fields, for anything else.
    std::function<void(D3DCAPS9&)> rewrite;
};

// CheckDeviceFormat. The first rule covering a query answers it; a query no
// rule covers goes to the real adapter.
struct format_rule {
    std::optional<D3DRESOURCETYPE> resource_type;  // unset: every resource type
    DWORD usage = 0;                               // 0: any usage; else queries with one of these bits
    std::set<D3DFORMAT> formats;
    bool outside = false;                          // covers the formats not in the set instead
    HRESULT result = D3DERR_NOTAVAILABLE;
};

struct device_type_rule {
    D3DFORMAT adapter_format = any_format;
    D3DFORMAT back_buffer_format = any_format;
    std::optional<bool> windowed;
    HRESULT result = D3DERR_NOTAVAILABLE;
};

struct depth_stencil_rule {
    D3DFORMAT adapter_format = any_format;
    D3DFORMAT render_target_format = any_format;
    D3DFORMAT depth_stencil_format = any_format;
    HRESULT result = D3DERR_NOTAVAILABLE;
};

struct format_conversion_rule {
    D3DFORMAT source_format = any_format;
    D3DFORMAT target_format = any_format;
    HRESULT result = D3DERR_NOTAVAILABLE;
};

// A success with quality_levels 0 is a real answer some drivers give.
struct multisample_rule {
    D3DFORMAT surface_format = any_format;
    std::optional<bool> windowed;
    std::optional<D3DMULTISAMPLE_TYPE> type;
    HRESULT result = D3D_OK;
    DWORD quality_levels = 0;
};

struct adapter_script {
    // The real adapter behind this ordinal; unset: the same ordinal when the
    // real runtime has it, otherwise adapter 0.
    std::optional<UINT> real_adapter;
    caps_script caps;
    std::optional<D3DDISPLAYMODE> desktop_mode;
    // Formats listed here enumerate these modes instead of the real ones.
    std::map<D3DFORMAT, std::vector<D3DDISPLAYMODE>> modes;
    std::vector<format_rule> format_rules;
    std::vector<device_type_rule> device_type_rules;
    std::vector<depth_stencil_rule> depth_stencil_rules;
    std::vector<format_conversion_rule> format_conversion_rules;
    std::vector<multisample_rule> multisample_rules;
    // Every CreateDevice on this adapter fails with this.
    HRESULT create_device_failure = D3D_OK;
};

// The device methods the double records and lets a script fail, then the
// methods of the vertex buffers it wraps, then PreLoad of any resource it
// wraps (recorded, never failed).
#define DEVICE_DOUBLE_METHODS(X)                                                                       \
    X(test_cooperative_level) X(evict_managed_resources) X(set_cursor_properties)                      \
    X(create_additional_swap_chain) X(reset) X(present) X(set_dialog_box_mode) X(create_texture)       \
    X(create_volume_texture) X(create_cube_texture) X(create_vertex_buffer) X(create_index_buffer)     \
    X(create_render_target) X(create_depth_stencil_surface) X(update_surface) X(update_texture)        \
    X(get_render_target_data) X(get_front_buffer_data) X(stretch_rect) X(color_fill)                   \
    X(create_offscreen_plain_surface) X(set_render_target) X(set_depth_stencil_surface)                \
    X(begin_scene) X(end_scene) X(clear) X(set_transform) X(multiply_transform) X(set_viewport)        \
    X(set_material) X(set_light) X(light_enable) X(set_clip_plane) X(set_render_state)                 \
    X(create_state_block) X(begin_state_block) X(end_state_block) X(set_clip_status) X(set_texture)    \
    X(set_texture_stage_state) X(set_sampler_state) X(validate_device) X(set_palette_entries)          \
    X(set_current_texture_palette) X(set_scissor_rect) X(set_software_vertex_processing)               \
    X(set_n_patch_mode) X(draw_primitive) X(draw_indexed_primitive) X(draw_primitive_up)               \
    X(draw_indexed_primitive_up) X(process_vertices) X(create_vertex_declaration)                      \
    X(set_vertex_declaration) X(set_fvf) X(create_vertex_shader) X(set_vertex_shader)                  \
    X(set_vertex_shader_constant_f) X(set_vertex_shader_constant_i) X(set_vertex_shader_constant_b)    \
    X(set_stream_source) X(set_stream_source_freq) X(set_indices) X(create_pixel_shader)               \
    X(set_pixel_shader) X(set_pixel_shader_constant_f) X(set_pixel_shader_constant_i)                  \
    X(set_pixel_shader_constant_b) X(draw_rect_patch) X(draw_tri_patch) X(delete_patch) X(create_query)\
    X(lock_vertex_buffer) X(unlock_vertex_buffer) X(preload)

enum class device_method {
#define DEVICE_DOUBLE_ENUM(name) name,
    DEVICE_DOUBLE_METHODS(DEVICE_DOUBLE_ENUM)
#undef DEVICE_DOUBLE_ENUM
};

const char* device_method_name(device_method method);

// One recorded device call. args[i] is parameter i: integers and enums as
// they are, pointers by address, floats by bit pattern (float_arg reads
// them back). What pointer parameters point to is copied out:
//   Clear                     data: each rect's x1 y1 x2 y2
//   SetViewport               data: X Y Width Height; floats: MinZ MaxZ
//   SetScissorRect            data: left top right bottom
//   SetTransform, MultiplyTransform   floats: the 16 matrix values
//   SetMaterial               floats: the 17 values in member order
//   SetClipPlane              floats: the 4 coefficients
//   Set*ShaderConstantF       floats: 4 per register
//   Set*ShaderConstantI/B     data: 4 ints per register / one BOOL each
//   CreateVertexDeclaration   data: Stream Offset Type Method Usage UsageIndex
//                             of each element before the end marker
// The resource calls take the resource as args[0] (the wrapper, as the
// caller sees it), then their own parameters: Lock (buffer, offset, size,
// data, flags), Unlock (buffer), PreLoad (resource).
struct device_call {
    device_method method;
    std::vector<uintptr_t> args;
    std::vector<float> floats;
    std::vector<uint32_t> data;
    HRESULT result = D3D_OK;

    float float_arg(size_t index) const;
};

struct device_script {
    // Results handed out in order by the recorded methods. A failure is
    // returned without calling the real device (a failed Reset leaves the
    // real device as it was; a failed EndStateBlock still ends the real
    // recording and drops its block, so the device stays usable); a success
    // in the queue lets the call through. An empty queue forwards.
    std::map<device_method, std::deque<HRESULT>> results;
    // The log takes no lock: turn it off when a second thread (the loader)
    // calls the device.
    bool record_calls = true;
    // GetFrontBufferData normally waits for the presented frames to reach
    // the screen and fills the destination (a desktop-sized A8R8G8B8
    // system-memory surface) from a GDI capture of it, because Wine's own
    // answer is black.
    bool forward_front_buffer_data = false;
    // DrawPrimitive, DrawIndexedPrimitive and their UP forms succeed without
    // reaching the real device (counted in elided_draws), so a benchmark
    // sees the caller's own cost and not the rasteriser's. Scripted results
    // still come first.
    bool elide_draws = false;
    // Clear and Present succeed without reaching the real device, so that
    // with draws elided too nothing waits for the rasteriser and a frame
    // costs only what its caller does.
    bool elide_clears_and_presents = false;
    // ValidateDevice succeeds with this many passes without asking the
    // real device.
    std::optional<DWORD> validate_device_passes;
    // Every texture, vertex buffer and index buffer made from then on comes
    // wrapped, like the dynamic vertex buffers, and its PreLoad calls are
    // logged. Off by default: the wrappers take no lock, so a test that
    // loads on the loader thread leaves it off.
    bool wrap_resources = false;
};

struct direct3d_script {
    std::optional<UINT> adapter_count;  // unset: the real count
    std::map<UINT, adapter_script> adapters;
    // Results CreateDevice hands out in order before creating anything; a
    // success lets the call through to the real adapter.
    std::deque<HRESULT> create_device_results;
    // Shared by every device this Direct3D creates.
    device_script device;
    // Rewrites the presentation parameters of CreateDevice and Reset in
    // place, after they are recorded and before the real runtime sees them.
    std::function<void(D3DPRESENT_PARAMETERS&)> rewrite_presentation;
};

struct create_device_call {
    UINT adapter;
    D3DDEVTYPE device_type;
    HWND focus_window;
    DWORD behavior_flags;
    D3DPRESENT_PARAMETERS parameters;  // as passed, before the runtime fills them in
    HRESULT result;
};

class direct3d_double final : public IDirect3D9 {
public:
    // Adopts the caller's reference to `real`; the double starts with one
    // reference of its own and releases `real` when its count reaches 0.
    static direct3d_double* wrap(IDirect3D9* real);
    // The most recently made double that still exists, or null.
    static direct3d_double* latest();

    direct3d_script script;
    std::vector<create_device_call> create_device_calls;
    std::vector<device_call> device_calls;                // of every device made here
    std::vector<D3DPRESENT_PARAMETERS> reset_parameters;  // each Reset, as passed
    std::vector<ULONG> real_device_releases;              // what each real device's last Release returned
    uint64_t elided_draws = 0;                            // draws that script.device.elide_draws kept back

    IDirect3D9* real() const { return real_; }
    ULONG references() const { return references_; }
    // The newest device double that still exists and the real device inside
    // it; neither gains a reference.
    IDirect3DDevice9* device() const;
    IDirect3DDevice9* real_device() const;

    size_t count(device_method method) const;
    std::vector<device_call> calls_of(device_method method) const;
    // The calls logged from index first on: those since a mark taken as
    // device_calls.size(); none when the log has been cleared since.
    std::vector<device_call> calls_since(size_t first) const;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDirect3D9
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* initialize_function) override;
    UINT STDMETHODCALLTYPE GetAdapterCount() override;
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT adapter_format,
                                              D3DFORMAT back_buffer_format, BOOL windowed) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT adapter_format,
                                                DWORD usage, D3DRESOURCETYPE resource_type,
                                                D3DFORMAT check_format) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE device_type,
                                                         D3DFORMAT surface_format, BOOL windowed,
                                                         D3DMULTISAMPLE_TYPE type, DWORD* quality_levels) override;
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT adapter_format,
                                                     D3DFORMAT render_target_format,
                                                     D3DFORMAT depth_stencil_format) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE device_type,
                                                          D3DFORMAT source_format, D3DFORMAT target_format) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE device_type, D3DCAPS9* caps) override;
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE device_type, HWND focus_window,
                                           DWORD behavior_flags, D3DPRESENT_PARAMETERS* parameters,
                                           IDirect3DDevice9** device) override;

private:
    friend class device_double;

    explicit direct3d_double(IDirect3D9* real);
    ~direct3d_double();
    direct3d_double(const direct3d_double&) = delete;
    direct3d_double& operator=(const direct3d_double&) = delete;

    bool valid_adapter(UINT adapter);
    UINT real_adapter(UINT adapter);
    const adapter_script* adapter_script_of(UINT adapter) const;
    // Caps of the real adapter behind `adapter`, reported as that ordinal and
    // rewritten by its script when the device type is HAL.
    void rewrite_caps(UINT adapter, D3DDEVTYPE device_type, D3DCAPS9* caps);

    IDirect3D9* real_;
    ULONG references_ = 1;
    device_double* newest_device_ = nullptr;
};

// The same as direct3d_double::wrap.
direct3d_double* wrap_direct3d(IDirect3D9* real);

// Stands in for Direct3DCreate9 behind the module's get_proc_address seam:
// creates the real object, wraps it, and lets prepare_direct3d_double (when
// set) script the double before the module sees it. Null when the real
// runtime is missing.
IDirect3D9* WINAPI create_direct3d_double(UINT sdk_version);
extern std::function<void(direct3d_double&)> prepare_direct3d_double;
// A get_proc_address seam that hands out create_direct3d_double for
// "Direct3DCreate9" and the real address for every other name.
FARPROC WINAPI get_proc_address_through_double(HMODULE module, LPCSTR name);

// Rule helpers for the common tables.
format_rule deny_formats(std::set<D3DFORMAT> formats, std::optional<D3DRESOURCETYPE> resource_type = std::nullopt);
format_rule allow_only_formats(std::set<D3DFORMAT> formats,
                               std::optional<D3DRESOURCETYPE> resource_type = std::nullopt);

// Named adapters, each filling in a script. The card profiles script one
// adapter ordinal, so that they combine with profile_two_adapters.
void profile_real_adapter(direct3d_script& script);
// POW2 textures only, aspect ratio 8, 1024 texels, no hardware T&L, no
// vertex shaders.
void profile_old_pow2_card(direct3d_script& script, UINT adapter = 0);
// DXT1 to DXT5 refused for every resource type.
void profile_no_dxt_card(direct3d_script& script, UINT adapter = 0);
// Adapter 0 fails its caps query and device creation; adapter 1 is the real one.
void profile_two_adapters(direct3d_script& script);
// POW2 | NONPOW2CONDITIONAL.
void profile_conditional_nonpow2(direct3d_script& script, UINT adapter = 0);
// POW2 | SQUAREONLY, as the square-only cards were.
void profile_square_only(direct3d_script& script, UINT adapter = 0);
// Hardware T&L, 2 blend matrices, no index blending, no vertex shaders: the
// card the module drives in mixed vertex processing.
void profile_mixed_vertex_processing(direct3d_script& script, UINT adapter = 0);
