/*
 * Wraps one adapter and the Direct3D 9 device created on it. init_adapter probes the adapter,
 * create_device builds the device, reset_device changes its mode or recovers it, and
 * destroy_device returns the object to its probed state. In between, callers bind and draw through
 * setters that skip calls whose value state_cache already holds, while render state sets are
 * switched by sending only the differences between two sets. Matrices, viewport and persistent
 * shader constants are kept here as well, so that they can be sent again after a reset. The cache
 * is right only as long as the states it tracks are changed through these methods.
 */
#include "device/gpu_object.h"

#include <cstring>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/direct3d_adapter_queries.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/format_enumeration.h"
#include "device/viewport_matrix.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_fvf.h"
#include "platform/d3dx_math.h"

namespace {

const D3DXMATRIX identity_matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Returns the number of records, not bytes. An empty list and a failed allocation both give 0 and
// leave *out unwritten, so a caller may use and release the buffer only when the count is not 0.
template <typename record>
uint32_t to_buffer(const std::vector<record>& items, ID3DXBuffer** out)
{
    if (items.empty())
        return 0;
    ID3DXBuffer* buffer = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(items.size() * sizeof(record));
    if (FAILED(D3DXCreateBuffer(bytes, &buffer)) || !buffer)
        return 0;
    std::memcpy(buffer->GetBufferPointer(), items.data(), bytes);
    *out = buffer;
    return static_cast<uint32_t>(items.size());
}

// The three mappings for creation, reset and presentation differ because each call has its own set
// of expected failures; a code outside the set becomes device_error_other.
uint32_t create_error(HRESULT hr)
{
    switch (hr) {
    case D3DERR_OUTOFVIDEOMEMORY: return device_error_out_of_video_memory;
    case D3DERR_NOTAVAILABLE: return device_error_no_usable_adapter;
    case D3DERR_INVALIDCALL: return device_error_invalid_call;
    default: return device_error_other;
    }
}

uint32_t reset_error(HRESULT hr)
{
    switch (hr) {
    case D3DERR_DRIVERINTERNALERROR: return device_error_driver_internal_error;
    case D3DERR_OUTOFVIDEOMEMORY: return device_error_out_of_video_memory;
    case D3DERR_DEVICELOST: return device_error_device_lost;
    case D3DERR_INVALIDCALL: return device_error_invalid_call;
    default: return device_error_other;
    }
}

uint32_t present_error(HRESULT hr)
{
    switch (hr) {
    case D3DERR_DRIVERINTERNALERROR: return device_error_driver_internal_error;
    case D3DERR_DEVICELOST: return device_error_device_lost;
    default: return device_error_other;
    }
}

// A device that can be reset now is told apart from one that is still lost: only the first is
// ready for reset_device.
uint32_t cooperative_level_error(HRESULT hr)
{
    if (hr == D3DERR_DEVICENOTRESET)
        return device_error_device_not_reset;
    return present_error(hr);
}

// Four registers of (0, 0, 0, 1). Used as a matrix by a shader, each row gives 1 for any position
// whose w is 1, whatever x, y and z are.
const float unit_w_rows[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

// Copies the Direct3D fields into the neutral record that summarize_caps works on, and adds the
// one setting that affects the result.
void summarize_device_caps(const D3DCAPS9* caps, caps_summary* out)
{
    raw_caps raw = {};
    raw.primitive_misc_caps = caps->PrimitiveMiscCaps;
    raw.max_vertex_blend_matrices = caps->MaxVertexBlendMatrices;
    raw.max_vertex_blend_matrix_index = caps->MaxVertexBlendMatrixIndex;
    raw.vertex_shader_version = caps->VertexShaderVersion;
    raw.max_vertex_shader_constants = caps->MaxVertexShaderConst;
    raw.texture_caps = caps->TextureCaps;
    raw.max_texture_aspect_ratio = caps->MaxTextureAspectRatio;
    raw.max_texture_width = caps->MaxTextureWidth;
    raw.max_texture_height = caps->MaxTextureHeight;
    raw.dev_caps = caps->DevCaps;
    *out = summarize_caps(raw, settings.treat_zero_texture_aspect_ratio_as_one != 0);
}

// Leaves *out as it was when the adapter does not answer, which destroy_device relies on for its
// fallback.
bool _gpu_t::read_hal_caps(caps_summary* out)
{
    D3DCAPS9 caps = {};
    if (FAILED(direct3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps)))
        return false;
    summarize_device_caps(&caps, out);
    return true;
}

// Asks for the capabilities before any field is set, so a refused adapter leaves the object
// untouched. The Direct3D pointer is kept without a reference of its own; the object must outlive
// this one.
bool _gpu_t::init_adapter(IDirect3D9* d3d, uint32_t adapter_ordinal)
{
    D3DCAPS9 caps = {};
    if (FAILED(d3d->GetDeviceCaps(adapter_ordinal, D3DDEVTYPE_HAL, &caps)))
        return false;
    direct3d = d3d;
    adapter = adapter_ordinal;
    d3d->GetAdapterIdentifier(adapter_ordinal, 0, &identifier);
    summarize_device_caps(&caps, &adapter_caps);
    probed_vertex_processing = hardware_vertex_processing(caps.DevCaps);
    device = nullptr;
    // Until a device exists the adapter's values stand in for the device's.
    device_caps = adapter_caps;
    reset_pipeline_fields();
    return true;
}

// Only overwrites the fields and releases nothing, so whatever they own has to be released before,
// as destroy_device does. The buffer size becomes 0 too: after this, locking the dynamic buffer
// fails until set_dynamic_vertex_buffer_size is called again.
void _gpu_t::reset_pipeline_fields()
{
    creation_settings = {};
    current_device_settings = {};
    dynamic_vertex_buffer = nullptr;
    dynamic_vertex_buffer_size = 0;
    dynamic_vertex_buffer_cursor = 0;
    dynamic_vertex_buffer_failed = 0;
    // The product and the transpose of identity matrices are identity as well, so these fields
    // agree with each other without any calculation.
    view = projection = view_projection = transposed_view_projection = screen_matrix = identity_matrix;
    viewport = {};
    // 0xFFFFFFFF means that no shader register receives the matrix.
    view_projection_register = 0xFFFFFFFF;
    persistent_constants.clear();
    // 0xFFFFFFFF stands for no selected set, since 0 is a real id, the default set.
    current_state_set = 0xFFFFFFFF;
    state_cache = {};
}

HRESULT _gpu_t::get_display_mode(D3DDISPLAYMODE* out)
{
    return direct3d->GetAdapterDisplayMode(adapter, out);
}

uint32_t _gpu_t::get_vertex_processing_caps()
{
    // An adapter that answered once and not now still has its hardware:
    // the probe's answer beats falling back to software processing.
    D3DCAPS9 caps = {};
    if (FAILED(direct3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps)))
        return probed_vertex_processing;
    return hardware_vertex_processing(caps.DevCaps);
}

uint32_t _gpu_t::enumerate_device_settings(bool multisample, ID3DXBuffer** out)
{
    direct3d_adapter_queries queries(direct3d, adapter);
    return to_buffer(enumerate_device_settings_from(queries, multisample), out);
}

// Expects that no device exists yet, since the device pointer is simply overwritten. On failure
// the object is unchanged and device_error holds the reason.
bool _gpu_t::create_device(const device_creation_settings* creation, const device_settings* settings)
{
    D3DDEVICE_CREATION_PARAMETERS parameters = {};
    D3DPRESENT_PARAMETERS present_parameters = {};
    // The parameter named settings hides the global configuration, hence the leading colons.
    fill_present_parameters(adapter, creation, settings, ::settings.vertical_sync != 0,
                            ::settings.fullscreen_force_non_vertical_sync != 0, &parameters, &present_parameters);
    IDirect3DDevice9* created = nullptr;
    const HRESULT hr = direct3d->CreateDevice(adapter, D3DDEVTYPE_HAL, parameters.hFocusWindow,
                                              parameters.BehaviorFlags, &present_parameters, &created);
    if (FAILED(hr) || !created) {
        device_error = FAILED(hr) ? create_error(hr) : device_error_other;
        return false;
    }
    device = created;
    if (!settings->windowed)
        device->SetDialogBoxMode(settings->dialog_box_mode);
    D3DCAPS9 caps = {};
    // If the new device does not answer, device_caps keeps the values found for the adapter.
    if (SUCCEEDED(device->GetDeviceCaps(&caps)))
        summarize_device_caps(&caps, &device_caps);
    // Has to precede reset_state_cache, which reads the vertex processing mode from here.
    creation_settings = *creation;
    keep_device_settings(*settings, present_parameters);
    restore_transforms();
    // Has to be the first set registered, because the next line takes its id to be 0. Nothing is
    // sent for it: a new device is taken to be in the default states already.
    state_sets.register_set(default_render_state_set);
    current_state_set = 0;
    reset_state_cache();
    return true;
}

void _gpu_t::keep_device_settings(const device_settings& settings, const D3DPRESENT_PARAMETERS& used)
{
    // A windowed request of 0 x 0 means the window's client area; Direct3D
    // writes the size it took back into the parameters, and everyone who
    // reads the settings (screenshots, the display-mode option, the next
    // mode change) needs that size, not 0 x 0.
    current_device_settings = settings;
    // In full screen these are the dimensions of the display mode, which fill_present_parameters
    // used in place of the requested back buffer size.
    current_device_settings.back_buffer_width = used.BackBufferWidth;
    current_device_settings.back_buffer_height = used.BackBufferHeight;
}

// Also clears block_failed, so that a transition whose recording failed gets another try on the
// reset or new device. The transitions themselves stay, with their lists of changes.
void _gpu_t::release_state_blocks()
{
    state_sets.for_each_transition([](state_transition& t) {
        release_and_clear(t.state_block);
        t.block_failed = 0;
    });
}

// Everything created from the device is released before the device itself, and
// reset_pipeline_fields comes last because it would otherwise drop pointers that are still owned.
// The adapter data stays, so create_device can be called again.
void _gpu_t::destroy_device()
{
    release_and_clear(dynamic_vertex_buffer);
    release_state_blocks();
    state_sets.clear();
    // Gives up the cache's reference only; a caller of get_vertex_declaration still has its own.
    for (auto& entry : vertex_declarations)
        release_and_clear(entry.second);
    vertex_declarations.clear();
    release_and_clear(device);
    // When the adapter no longer answers, the probe's values stay the best guess.
    caps_summary probed = adapter_caps;
    if (read_hal_caps(&probed))
        device_caps = probed;
    else
        device_caps = adapter_caps;
    reset_pipeline_fields();
}

// Direct3D refuses to reset while resources in the default pool or state blocks are alive, so
// those held here go first. Owners of other such resources have to release theirs before this
// call. The dynamic buffer keeps its size and is created again by the next lock.
bool _gpu_t::reset_device(const device_settings* settings)
{
    if (!device)
        return false;
    release_and_clear(dynamic_vertex_buffer);
    dynamic_vertex_buffer_cursor = 0;
    dynamic_vertex_buffer_failed = 0;
    release_state_blocks();
    D3DPRESENT_PARAMETERS present_parameters = {};
    // No creation parameters are asked for, since a reset keeps those of the device; the stored
    // ones only supply the window.
    fill_present_parameters(adapter, &creation_settings, settings, ::settings.vertical_sync != 0,
                            ::settings.fullscreen_force_non_vertical_sync != 0, nullptr, &present_parameters);
    const HRESULT hr = device->Reset(&present_parameters);
    if (FAILED(hr)) {
        // The device pointer and the old settings are kept, so the caller can try again later.
        device_error = reset_error(hr);
        return false;
    }
    if (!settings->windowed)
        device->SetDialogBoxMode(settings->dialog_box_mode);
    keep_device_settings(*settings, present_parameters);
    restore_transforms();
    // A reset loses the render states, so the differences from the previously selected set would
    // be wrong. The whole default set is sent instead and counts as selected; callers have to
    // select their own set again.
    state_transition everything;
    build_full_transition(&everything, &default_render_state_set);
    apply_state_changes(&everything);
    current_state_set = 0;
    reset_state_cache();
    return true;
}

bool _gpu_t::begin_scene()
{
    return device && SUCCEEDED(device->BeginScene());
}

bool _gpu_t::end_scene()
{
    return device && SUCCEEDED(device->EndScene());
}

// A failed presentation is how a lost device usually shows itself; the caller reads device_error
// to decide whether to wait or to reset.
bool _gpu_t::present()
{
    if (!device)
        return false;
    const HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        device_error = present_error(hr);
        return false;
    }
    return true;
}

bool _gpu_t::test_cooperative_level()
{
    if (!device)
        return false;
    const HRESULT hr = device->TestCooperativeLevel();
    if (FAILED(hr)) {
        device_error = cooperative_level_error(hr);
        return false;
    }
    return true;
}

// This and the next four queries answer for the settings of the current device, so their results
// can change after a mode change and mean little before a device exists.
uint32_t _gpu_t::enumerate_render_target_formats(ID3DXBuffer** out)
{
    direct3d_adapter_queries queries(direct3d, adapter);
    return to_buffer(render_target_formats_offered(queries, current_device_settings), out);
}

uint32_t _gpu_t::enumerate_render_target_texture_formats(ID3DXBuffer** out)
{
    direct3d_adapter_queries queries(direct3d, adapter);
    return to_buffer(render_target_texture_formats_offered(queries, current_device_settings), out);
}

uint32_t _gpu_t::enumerate_texture_formats(ID3DXBuffer** out)
{
    direct3d_adapter_queries queries(direct3d, adapter);
    return to_buffer(texture_formats_offered(queries, current_device_settings), out);
}

uint32_t _gpu_t::enumerate_copyable_render_target_texture_formats(ID3DXBuffer** out)
{
    direct3d_adapter_queries queries(direct3d, adapter);
    return to_buffer(copyable_render_target_texture_formats_offered(queries, current_device_settings), out);
}

uint32_t _gpu_t::enumerate_render_target_formats_convertible_to(D3DFORMAT target, ID3DXBuffer** out)
{
    direct3d_adapter_queries queries(direct3d, adapter);
    return to_buffer(render_target_formats_convertible_to(queries, current_device_settings, target), out);
}

// The creation methods from here on return false both without a device and when Direct3D refuses,
// and do not set device_error. What they create belongs to the caller.
bool _gpu_t::create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                  IDirect3DVertexBuffer9** out)
{
    return device && SUCCEEDED(device->CreateVertexBuffer(length, usage, fvf, pool, out, nullptr));
}

bool _gpu_t::create_index_buffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DIndexBuffer9** out)
{
    return device && SUCCEEDED(device->CreateIndexBuffer(length, usage, format, pool, out, nullptr));
}

bool _gpu_t::create_offscreen_plain_surface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out)
{
    return device && SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, format, pool, out, nullptr));
}

bool _gpu_t::create_render_target(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                  uint32_t quality, bool lockable, IDirect3DSurface9** out)
{
    return device &&
           SUCCEEDED(device->CreateRenderTarget(width, height, format, multisample, quality, lockable, out, nullptr));
}

bool _gpu_t::create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DTexture9** out)
{
    return device && SUCCEEDED(device->CreateTexture(width, height, levels, usage, format, pool, out, nullptr));
}

bool _gpu_t::create_vertex_shader(const DWORD* function, IDirect3DVertexShader9** out)
{
    return device && SUCCEEDED(device->CreateVertexShader(function, out));
}

// Builds a declaration once per vertex format and then shares it. The caller gets a reference of
// its own and has to release it.
bool _gpu_t::get_vertex_declaration(uint32_t fvf, IDirect3DVertexDeclaration9** out)
{
    const auto found = vertex_declarations.find(fvf);
    if (found != vertex_declarations.end()) {
        found->second->AddRef();
        *out = found->second;
        return true;
    }
    if (!device)
        return false;
    D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
    if (FAILED(D3DXDeclaratorFromFVF(fvf, elements)))
        return false;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration)) || !declaration)
        return false;
    // The creation reference goes to the map and the extra one to the caller, so a new declaration
    // is held twice, just as a found one gains one reference per call.
    vertex_declarations[fvf] = declaration;
    declaration->AddRef();
    *out = declaration;
    return true;
}

// Only notes the size; the buffer is created by the first lock. Clearing the failure mark lets a
// new size be tried after a larger one could not be created.
void _gpu_t::set_dynamic_vertex_buffer_size(uint32_t bytes)
{
    release_and_clear(dynamic_vertex_buffer);
    dynamic_vertex_buffer_size = bytes;
    dynamic_vertex_buffer_cursor = 0;
    dynamic_vertex_buffer_failed = 0;
}

// Returns memory for vertex_count vertices, or null when nothing can be drawn this time. *buffer
// is lent without a reference. The caller has to unlock before drawing, then draws from
// *first_vertex, which counts from the start of the buffer because set_stream_source binds at
// offset 0.
void* _gpu_t::lock_dynamic_vertex_buffer(uint32_t vertex_count, uint32_t stride, uint32_t* first_vertex,
                                         IDirect3DVertexBuffer9** buffer)
{
    if (!dynamic_vertex_buffer) {
        if (!device || dynamic_vertex_buffer_size == 0 || dynamic_vertex_buffer_failed)
            return nullptr;
        if (FAILED(device->CreateVertexBuffer(dynamic_vertex_buffer_size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                              D3DPOOL_DEFAULT, &dynamic_vertex_buffer, nullptr))) {
            dynamic_vertex_buffer = nullptr;
            // Remembered so that a creation that failed is not repeated for every batch; a reset
            // or a new size clears it.
            dynamic_vertex_buffer_failed = 1;
            return nullptr;
        }
    }
    const dynamic_lock_plan plan =
        plan_dynamic_lock(dynamic_vertex_buffer_cursor, dynamic_vertex_buffer_size, vertex_count, stride);
    // Raised to a whole multiple of the stride even if the request is then refused. For example, a
    // cursor of 100 with a stride of 32 becomes 128, which is vertex 4.
    dynamic_vertex_buffer_cursor = plan.aligned_cursor;
    if (!plan.ok)
        return nullptr;
    void* memory = nullptr;
    // Discarding gives fresh memory while the GPU finishes with the old. The other mode promises
    // not to touch vertices already handed out, which holds because the cursor only moves forward
    // between two discards.
    const HRESULT hr = plan.discard ? dynamic_vertex_buffer->Lock(0, 0, &memory, D3DLOCK_DISCARD)
                                    : dynamic_vertex_buffer->Lock(plan.offset, plan.length, &memory, D3DLOCK_NOOVERWRITE);
    if (FAILED(hr) || !memory)
        return nullptr;
    // Moved past the batch only once the lock has succeeded, so a failed lock uses up no room.
    dynamic_vertex_buffer_cursor = plan.cursor_after;
    *first_vertex = plan.first_vertex;
    *buffer = dynamic_vertex_buffer;
    return memory;
}

void _gpu_t::unlock_dynamic_vertex_buffer()
{
    if (dynamic_vertex_buffer)
        dynamic_vertex_buffer->Unlock();
}

// Has to run after every change of view, projection or viewport, because screen_matrix combines
// all three.
void _gpu_t::update_screen_matrix()
{
    D3DXMATRIX viewport_matrix;
    make_viewport_matrix(&viewport_matrix, &viewport);
    D3DXMatrixMultiply(&screen_matrix, &view_projection,
                       &viewport_matrix);
}

// Matrices here multiply row vectors, so the view comes first. The shader gets the transpose, so
// that each register yields one output coordinate by a dot product: the x translation in _41 moves
// to _14, the w part of the first register, where a position's w of 1 adds it.
void _gpu_t::upload_view_projection()
{
    D3DXMatrixMultiply(&view_projection, &view,
                       &projection);
    D3DXMatrixTranspose(&transposed_view_projection,
                        &view_projection);
    if (device && view_projection_register != 0xFFFFFFFF)
        device->SetVertexShaderConstantF(view_projection_register, &transposed_view_projection._11, 4);
    update_screen_matrix();
}

// Works without a device too: the matrix is kept, and restore_transforms sends it once a device is
// created.
void _gpu_t::set_view_matrix(const D3DMATRIX* matrix)
{
    if (device)
        device->SetTransform(D3DTS_VIEW, matrix);
    view = D3DXMATRIX(*matrix);
    upload_view_projection();
}

void _gpu_t::set_projection_matrix(const D3DMATRIX* matrix)
{
    if (device)
        device->SetTransform(D3DTS_PROJECTION, matrix);
    projection = D3DXMATRIX(*matrix);
    upload_view_projection();
}

void _gpu_t::set_viewport(const D3DVIEWPORT9* new_viewport)
{
    if (device)
        device->SetViewport(new_viewport);
    viewport = *new_viewport;
    update_screen_matrix();
}

// The registers used until now are overwritten with unit_w_rows, so no outdated matrix stays in
// them, and the new ones get the current matrix at once. Passing 0xFFFFFFFF stops the uploads.
void _gpu_t::set_view_projection_register(uint32_t register_index)
{
    if (device && view_projection_register != 0xFFFFFFFF)
        device->SetVertexShaderConstantF(view_projection_register, unit_w_rows, 4);
    view_projection_register = register_index;
    if (device && register_index != 0xFFFFFFFF)
        device->SetVertexShaderConstantF(register_index, &transposed_view_projection._11, 4);
}

// Unlike set_vertex_shader_constants, keeps a copy that is sent again after a reset. The copy is
// stored even when the result is a failure for want of a device. Records are appended, never
// replaced, so a repeated call for one register makes the list longer.
HRESULT _gpu_t::set_persistent_vertex_shader_constants(uint32_t start_register, const float* data,
                                                       uint32_t vector_count)
{
    // One vector is four floats, so a vector_count of 2 copies 8 values.
    persistent_constants.push_back({start_register, std::vector<float>(data, data + size_t(vector_count) * 4)});
    return device ? device->SetVertexShaderConstantF(start_register, data, vector_count) : D3DERR_INVALIDCALL;
}

// Direct3D sets the viewport to the whole of the new target, so a caller that wants another one
// has to call set_viewport afterwards.
HRESULT _gpu_t::set_render_target(IDirect3DSurface9* surface)
{
    return device ? device->SetRenderTarget(0, surface) : D3DERR_INVALIDCALL;
}

HRESULT _gpu_t::get_render_target(IDirect3DSurface9** out)
{
    return device ? device->GetRenderTarget(0, out) : D3DERR_INVALIDCALL;
}

uint32_t _gpu_t::register_state_set(const render_state_set* set)
{
    return state_sets.register_set(*set);
}

// An unknown id is ignored and the selected set stays. Otherwise only the differences between the
// selected set and the new one are sent, which works only if current_state_set really describes
// the device.
void _gpu_t::select_state_set(uint32_t id)
{
    if (!device || !state_sets.set(id))
        return;
    if (state_transition* transition = state_sets.transition(current_state_set, id)) {
        apply_state_transition(transition);
    } else {
        // Nothing is known of the states in force: send the whole set.
        state_transition everything;
        build_full_transition(&everything, state_sets.set(id));
        apply_state_changes(&everything);
    }
    current_state_set = id;
}

// Expects a device; the callers have checked. Texture stage and sampler states go to stage 0 only.
// state_cache is neither asked nor updated, so a set that contained a state tracked there, such as
// the texture factor, would leave the cache outdated.
void _gpu_t::apply_state_changes(const state_transition* transition)
{
    for (const state_pair& pair : transition->render_pairs)
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(pair.state), pair.value);
    for (const state_pair& pair : transition->stage_pairs)
        device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(pair.state), pair.value);
    for (const state_pair& pair : transition->sampler_pairs)
        device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(pair.state), pair.value);
}

// Long transitions are recorded once as a state block and replayed from then on. With a minimum of
// 5, a transition of 4 changes is sent singly and one of 5 uses a block, provided use_stateblock
// is on.
void _gpu_t::apply_state_transition(state_transition* transition)
{
    if (settings.use_stateblock != 0 &&
        transition->pair_count >= static_cast<uint32_t>(settings.min_stateblock_states_count)) {
        if (!transition->state_block && !transition->block_failed) {
            if (SUCCEEDED(device->BeginStateBlock())) {
                // Between the begin and end calls Direct3D records these changes without carrying
                // them out, which is why the block still has to be applied below, even the first
                // time.
                apply_state_changes(transition);
                IDirect3DStateBlock9* block = nullptr;
                if (SUCCEEDED(device->EndStateBlock(&block)))
                    transition->state_block = block;
            }
            if (!transition->state_block)
                transition->block_failed = 1;
        }
        if (transition->state_block) {
            transition->state_block->Apply();
            return;
        }
    }
    apply_state_changes(transition);
}

// Only a device created for mixed processing can switch, so for the other modes the request is
// ignored.
void _gpu_t::set_software_vertex_processing(bool software)
{
    if (!device || creation_settings.vertex_processing_mode != vertex_processing_mixed ||
        state_cache.software_vertex_processing == (software ? 1 : 0))
        return;
    device->SetSoftwareVertexProcessing(software);
    state_cache.software_vertex_processing = software ? 1 : 0;
}

// The stride is compared too, because the shared dynamic buffer serves batches with different
// vertex sizes.
void _gpu_t::set_stream_source(IDirect3DVertexBuffer9* buffer, uint32_t stride)
{
    if (!device || (state_cache.stream_source == buffer && state_cache.stream_stride == stride))
        return;
    device->SetStreamSource(0, buffer, 0, stride);
    state_cache.stream_source = buffer;
    state_cache.stream_stride = stride;
}

void _gpu_t::set_indices(IDirect3DIndexBuffer9* buffer)
{
    if (!device || state_cache.indices == buffer)
        return;
    device->SetIndices(buffer);
    state_cache.indices = buffer;
}

// A vertex format and a vertex declaration replace each other in Direct3D, so fvf_in_use records
// which was set last. After format A, then a declaration, a second request for A is sent although
// the cached format still equals A.
void _gpu_t::set_fvf(uint32_t fvf)
{
    if (!device || (state_cache.fvf_in_use && state_cache.fvf == fvf))
        return;
    device->SetFVF(fvf);
    state_cache.fvf = fvf;
    state_cache.fvf_in_use = 1;
}

void _gpu_t::set_vertex_declaration(IDirect3DVertexDeclaration9* declaration)
{
    if (!device || (!state_cache.fvf_in_use && state_cache.vertex_declaration == declaration))
        return;
    device->SetVertexDeclaration(declaration);
    state_cache.vertex_declaration = declaration;
    state_cache.fvf_in_use = 0;
}

// A null shader returns to the fixed-function pipeline, and is cached like any other value.
void _gpu_t::set_vertex_shader(IDirect3DVertexShader9* shader)
{
    if (!device || state_cache.vertex_shader == shader)
        return;
    device->SetVertexShader(shader);
    state_cache.vertex_shader = shader;
}

// Goes straight to the device without a cache or a copy, so the caller has to send the values
// again after a reset.
HRESULT _gpu_t::set_vertex_shader_constants(uint32_t start_register, const float* data, uint32_t vector_count)
{
    return device ? device->SetVertexShaderConstantF(start_register, data, vector_count) : D3DERR_INVALIDCALL;
}

void _gpu_t::set_vertex_blend(uint32_t flags)
{
    if (!device || state_cache.vertex_blend == flags)
        return;
    device->SetRenderState(D3DRS_VERTEXBLEND, flags);
    state_cache.vertex_blend = flags;
}

void _gpu_t::set_indexed_vertex_blend_enable(bool enable)
{
    if (!device || state_cache.indexed_vertex_blend_enable == (enable ? 1 : 0))
        return;
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, enable);
    state_cache.indexed_vertex_blend_enable = enable ? 1 : 0;
}

// World matrices start at transform state 256, so index 0 is the ordinary world matrix and index 3
// is state 259. Nothing is kept, so they have to be set again after a reset.
HRESULT _gpu_t::set_world_matrix(uint32_t index, const D3DMATRIX* matrix)
{
    return device ? device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(256 + index), matrix) : D3DERR_INVALIDCALL;
}

// Texture stage 0 is the only one handled here; passing null unbinds the texture.
void _gpu_t::set_texture(IDirect3DBaseTexture9* texture)
{
    if (!device || state_cache.texture == texture)
        return;
    device->SetTexture(0, texture);
    state_cache.texture = texture;
}

void _gpu_t::set_texture_factor(D3DCOLOR colour)
{
    if (!device || state_cache.texture_factor == colour)
        return;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
    state_cache.texture_factor = colour;
}

HRESULT _gpu_t::draw_primitive(D3DPRIMITIVETYPE type, uint32_t start_vertex, uint32_t primitive_count)
{
    return device ? device->DrawPrimitive(type, start_vertex, primitive_count) : D3DERR_INVALIDCALL;
}

HRESULT _gpu_t::draw_indexed_primitive(D3DPRIMITIVETYPE type, int32_t base_vertex, uint32_t min_index,
                                       uint32_t vertex_count, uint32_t start_index, uint32_t primitive_count)
{
    return device ? device->DrawIndexedPrimitive(type, base_vertex, min_index, vertex_count, start_index,
                                                 primitive_count)
                  : D3DERR_INVALIDCALL;
}

// The rectangle count and list are ignored: the whole viewport is cleared, whatever the caller
// passes.
bool _gpu_t::clear(uint32_t, const D3DRECT*, uint32_t flags, D3DCOLOR colour, float z, uint32_t stencil)
{
    return device && SUCCEEDED(device->Clear(0, nullptr, flags, colour, z, stencil));
}

bool _gpu_t::update_texture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    return device && SUCCEEDED(device->UpdateTexture(source, destination));
}

bool _gpu_t::stretch_rect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* destination,
                          const RECT* destination_rect, D3DTEXTUREFILTERTYPE filter)
{
    return device && SUCCEEDED(device->StretchRect(source, source_rect, destination, destination_rect, filter));
}

bool _gpu_t::color_fill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour)
{
    return device && SUCCEEDED(device->ColorFill(surface, rect, colour));
}

// Copies from video memory into a system-memory surface, which makes the CPU wait for the GPU; it
// suits screenshots rather than work done in every frame.
bool _gpu_t::get_render_target_data(IDirect3DSurface9* render_target, IDirect3DSurface9* destination)
{
    return device && SUCCEEDED(device->GetRenderTargetData(render_target, destination));
}

bool _gpu_t::get_front_buffer_data(IDirect3DSurface9* destination)
{
    return device && SUCCEEDED(device->GetFrontBufferData(0, destination));
}

// Brings a new or reset device in line with the kept fields; it expects a device. The viewport
// goes the other way: it is read back, because Direct3D has just set it to the full size of the
// back buffer, and screen_matrix follows from it.
void _gpu_t::restore_transforms()
{
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    if (view_projection_register != 0xFFFFFFFF)
        device->SetVertexShaderConstantF(view_projection_register, &transposed_view_projection._11, 4);
    device->GetViewport(&viewport);
    update_screen_matrix();
    // Sent in the order of the calls, so where two records cover the same register the later one
    // wins, as it did at first.
    for (const persistent_constant_record& record : persistent_constants)
        device->SetVertexShaderConstantF(record.start_register, record.values.data(),
                                         static_cast<UINT>(record.values.size() / 4));
}

// Clears the cache and puts the device into the same state, so that the first setter call
// afterwards compares with something true. Clearing the cache alone would make a request for null
// or 0 look already done while the device still had the old value.
void _gpu_t::reset_state_cache()
{
    state_cache = {};
    if (creation_settings.vertex_processing_mode == vertex_processing_mixed) {
        device->SetSoftwareVertexProcessing(FALSE);
        state_cache.software_vertex_processing = 0;
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    // Comes after the declaration is cleared, so the vertex format is what was set last, and the
    // flag below says so.
    device->SetFVF(0);
    state_cache.fvf_in_use = 1;
    device->SetVertexShader(nullptr);
    device->SetRenderState(D3DRS_VERTEXBLEND, 0);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    // The value sent here is not 0, so the cleared cache has to be given it explicitly.
    state_cache.texture_factor = 0xFFFFFFFF;
}
