/*
 * Finds Direct3D at run time, lists the adapters that answer and creates the device on the first
 * one that accepts a configuration. create_device_on_first_adapter drives the rest: load_direct3d
 * fills adapter_list, then an adapter gets a vertex processing mode and a configuration, and its
 * create_device builds the device with the help of fill_present_parameters. The library, the
 * Direct3D object and adapter_list are shared state that lasts until release_direct3d.
 * destroy_current_device has to come before release_direct3d, which deletes the adapter objects
 * without touching current_gpu.
 */
#include "device/device_layer.h"

#include <memory>

#include "base/settings.h"
#include "device/gpu_object.h"
#include "device/texture_formats.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "platform/function_cast.h"
#include "platform/win32_seams.h"

// Meaningful only after a failure: a success does not set it back.
uint32_t device_error = device_error_other;
gpu_t* current_gpu = nullptr;
// Owns its objects. An index here is not a Direct3D ordinal: if adapter 0 is refused, adapter 1
// stands at index 0.
std::vector<_gpu_t*> adapter_list;

namespace {

HMODULE direct3d_library = nullptr;
IDirect3D9* direct3d_object = nullptr;

typedef IDirect3D9*(WINAPI* direct3d_create_function)(UINT sdk_version);

}  // namespace

// Returns true even when no adapter qualified, so the caller has to check adapter_list as well.
bool load_direct3d()
{
    char path[261 + 16] = {};
    const UINT length = GetSystemDirectoryA(path, 261);
    // For a buffer that is too short the call returns the size it needs, so 261 or more means no
    // path was written. At most 260 characters pass; the 9 appended below and the terminator make
    // 270, within the 277 bytes.
    if (length == 0 || length >= 261)
        return false;
    lstrcatA(path, "\\d3d9.dll");
    direct3d_library = win32.load_library(path);
    if (!direct3d_library)
        return false;
    auto create = function_cast<direct3d_create_function>(win32.get_proc_address(direct3d_library, "Direct3DCreate9"));
    direct3d_object = create ? create(31) : nullptr;
    if (!direct3d_object) {
        release_direct3d();
        return false;
    }
    const UINT count = direct3d_object->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < count; ++ordinal) {
        auto adapter = std::make_unique<_gpu_t>();
        // The list takes ownership only of an adapter that initialised; a refused one is deleted
        // at the end of this turn.
        if (adapter->init_adapter(direct3d_object, ordinal))
            adapter_list.push_back(adapter.release());
    }
    return true;
}

void release_direct3d()
{
    // The formats were chosen for a device of this Direct3D.
    forget_texture_formats();
    // The adapters keep a plain pointer to the Direct3D object, so they go first, then the object,
    // and last the library that holds its code.
    for (_gpu_t* adapter : adapter_list)
        delete adapter;
    adapter_list.clear();
    adapter_list.shrink_to_fit();
    release_and_clear(direct3d_object);
    if (direct3d_library) {
        win32.free_library(direct3d_library);
        direct3d_library = nullptr;
    }
}

vertex_processing_mode choose_vertex_processing(gpu_t* gpu)
{
    const auto hardware = static_cast<vertex_processing_mode>(gpu->get_vertex_processing_caps());
    return choose_vertex_processing_mode(hardware, *gpu->get_adapter_caps());
}

bool choose_device_settings(gpu_t* gpu, bool windowed, uint32_t width, uint32_t height, bool antialias,
                            bool enable_32bits_color, bool disable_fullscreen_ime, bool avoid_color_conversion,
                            device_settings* out)
{
    ID3DXBuffer* buffer = nullptr;
    const uint32_t count = gpu->enumerate_device_settings(antialias, &buffer);
    if (count == 0)
        return false;
    const auto* first = static_cast<const device_settings*>(buffer->GetBufferPointer());
    // Copied because the choice sorts its records; the buffer can then be released at once.
    std::vector<device_settings> records(first, first + count);
    buffer->Release();
    return choose_device_settings_from(records, windowed, width, height, enable_32bits_color, disable_fullscreen_ime,
                                       avoid_color_conversion, out);
}

// Either output may be null: device creation wants both, a reset only the presentation part.
// settings is read only for the latter.
void fill_present_parameters(uint32_t adapter, const device_creation_settings* creation,
                             const device_settings* settings, bool vertical_sync,
                             bool fullscreen_force_non_vertical_sync, D3DDEVICE_CREATION_PARAMETERS* creation_out,
                             D3DPRESENT_PARAMETERS* present_out)
{
    // Indexed by vertex_processing_mode, so the order has to match that enum, 0 to 3.
    static const DWORD processing_flags[] = {
        D3DCREATE_SOFTWARE_VERTEXPROCESSING,
        D3DCREATE_MIXED_VERTEXPROCESSING,
        D3DCREATE_HARDWARE_VERTEXPROCESSING,
        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
    };
    if (creation_out) {
        *creation_out = {};
        creation_out->AdapterOrdinal = adapter;
        creation_out->DeviceType = D3DDEVTYPE_HAL;
        creation_out->hFocusWindow = creation ? creation->focus_window : nullptr;
        DWORD flags = (creation && creation->multithreaded) ? D3DCREATE_MULTITHREADED : 0;
        if (creation && creation->vertex_processing_mode <= 3)
            flags |= processing_flags[creation->vertex_processing_mode];
        creation_out->BehaviorFlags = flags;
    }
    if (present_out) {
        *present_out = {};
        const bool windowed = settings->windowed != 0;
        present_out->BackBufferWidth = windowed ? settings->back_buffer_width : settings->display_mode.Width;
        present_out->BackBufferHeight = windowed ? settings->back_buffer_height : settings->display_mode.Height;
        present_out->BackBufferFormat = static_cast<D3DFORMAT>(settings->back_buffer_format);
        present_out->BackBufferCount = settings->back_buffer_count;
        present_out->MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(settings->multisample_type);
        present_out->MultiSampleQuality = settings->multisample_quality;
        // Direct3D allows multisampling only with this swap effect.
        present_out->SwapEffect = D3DSWAPEFFECT_DISCARD;
        present_out->hDeviceWindow = creation ? creation->focus_window : nullptr;
        present_out->Windowed = windowed;
        present_out->EnableAutoDepthStencil = TRUE;
        present_out->AutoDepthStencilFormat = static_cast<D3DFORMAT>(settings->depth_stencil_format);
        present_out->Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        // SetDialogBoxMode, called after creation and reset, needs a lockable back buffer.
        if (!windowed && settings->dialog_box_mode)
            present_out->Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        present_out->FullScreen_RefreshRateInHz = 0;
        // With both options on, full screen presents immediately and a window waits for the
        // vertical blank; with vertical_sync off both present immediately.
        const bool immediate = !vertical_sync || (!windowed && fullscreen_force_non_vertical_sync);
        present_out->PresentationInterval = immediate ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    }
}

bool create_device_on_first_adapter(HWND window, bool windowed, uint32_t width, uint32_t height)
{
    if (!load_direct3d()) {
        device_error = device_error_no_direct3d;
        return false;
    }
    if (adapter_list.empty()) {
        device_error = device_error_no_usable_adapter;
        release_direct3d();
        return false;
    }
    // A refusing adapter leaves its reason in device_error and the next one is tried, so after a
    // complete failure the last adapter's reason remains.
    for (_gpu_t* adapter : adapter_list) {
        device_creation_settings creation = {};
        creation.focus_window = window;
        creation.multithreaded = static_cast<uint32_t>(settings.enable_multithreaded_d3d);
        creation.vertex_processing_mode = choose_vertex_processing(adapter);
        device_settings chosen = {};
        if (!choose_device_settings(adapter, windowed, width, height, settings.antialias != 0,
                                    settings.enable_32bits_color != 0, settings.disable_fullscreen_ime != 0,
                                    settings.avoid_color_conversion != 0, &chosen)) {
            device_error = device_error_no_usable_adapter;
            continue;
        }
        if (chosen.windowed) {
            chosen.back_buffer_width = width;
            chosen.back_buffer_height = height;
        }
        if (adapter->create_device(&creation, &chosen)) {
            current_gpu = adapter;
            return true;
        }
    }
    // Deletes the adapters too, so a later attempt starts again from loading the library.
    release_direct3d();
    return false;
}

void destroy_current_device()
{
    if (current_gpu) {
        current_gpu->destroy_device();
        current_gpu = nullptr;
    }
}
