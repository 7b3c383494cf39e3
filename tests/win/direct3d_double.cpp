/*
 * Puts a recording and scriptable layer between a host and the real Direct3D 9. A host that asks
 * for Direct3DCreate9 gets a direct3d_double, its CreateDevice returns a device_double, and some
 * buffers and textures made by that device are wrapped in resource doubles. A device call that is
 * logged is recorded first, then answered by a scripted failure if one is queued, and otherwise
 * forwarded or elided; its result is then written back into the log entry. The script and the log
 * live in the direct3d_double, so they outlast any one device. References run upwards: a resource
 * double holds its device double, which holds the direct3d_double, and each double holds one
 * reference on its real object.
 */
#include "tests/win/direct3d_double.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/function_cast.h"

// Hook that create_direct3d_double runs on each new double before the host receives it, so that
// adapter counts, caps and failures are already scripted at the host's first query. An empty
// function leaves the double unscripted. wrap_direct3d does not run it.
std::function<void(direct3d_double&)> prepare_direct3d_double;

namespace {

// The WINAPI convention must match the DLL's export: on 32-bit Windows the callee pops the
// arguments, and a mismatch would leave the stack unbalanced.
typedef IDirect3D9*(WINAPI* direct3d_create_function)(UINT sdk_version);

// Non-owning pointer to the double constructed last. The destructor clears it only when it still
// points at the dying object, so destroying an older double leaves the newer one reachable through
// latest().
direct3d_double* newest_direct3d = nullptr;

// Finds the system's Direct3DCreate9 on the first call and keeps the answer in a function-local
// static. A failed lookup is kept as well: later calls return null again without retrying the
// load.
direct3d_create_function real_direct3d_create()
{
    // Loaded once and never freed: objects made by it may outlive any test.
    static const direct3d_create_function create = []() -> direct3d_create_function {
        char folder[MAX_PATH];
        // On success the length excludes the terminator; when the buffer is too small the call
        // returns the size it needs instead. A value of MAX_PATH or more therefore means that
        // folder holds no usable path.
        const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return nullptr;
        // The full path skips the DLL search order, so a d3d9.dll lying beside the test program is
        // not loaded in place of the system's.
        const std::string path = std::string(folder, length) + "\\d3d9.dll";
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module)
            return nullptr;
        return function_cast<direct3d_create_function>(GetProcAddress(module, "Direct3DCreate9"));
    }();
    return create;
}

// Log index that stands for "not recorded". It is the largest size_t, so the bounds check in
// device_double::at turns it into a null pointer, and attaching data or a result to it does
// nothing.
constexpr size_t no_call = static_cast<size_t>(-1);
// The three TextureCaps bits that a script's texture_size_caps may change; the remaining bits keep
// what the real adapter reported.
constexpr DWORD texture_size_bits =
    D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_SQUAREONLY;

// Packs one argument of a device call into the integer form the log stores. The branch is chosen
// at compile time from the argument's type, since a pointer, a float and an enum each need a
// different cast.
template <typename T>
uintptr_t to_arg(T value)
{
    // Just the address is kept. What it points to may be gone or changed when a test reads the
    // log, which is why some calls also copy the contents into the entry's data or floats.
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        // Floats are stored as their bit pattern, not converted to an integer, so fractions
        // survive: 1.0f is logged as 0x3F800000 and 0.5f as 0x3F000000. device_call::float_arg
        // reverses this.
        const float narrowed = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &narrowed, sizeof bits);
        return bits;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<uintptr_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        // Negative integers are sign-extended to the width of uintptr_t. A base vertex of -1 is
        // logged with all bits set, and casting the entry back to INT gives -1 again.
        return static_cast<uintptr_t>(value);
    }
}

// One-directional wildcard: any_format matches when it stands in the rule, not when the host asks
// for it.
bool format_matches(D3DFORMAT rule, D3DFORMAT asked)
{
    return rule == any_format || rule == asked;
}

// A rule without a value matches both modes. The asked BOOL is reduced to true or false first, so
// any nonzero value, not just TRUE, counts as windowed.
bool windowed_matches(const std::optional<bool>& rule, BOOL asked)
{
    return !rule || *rule == (asked != FALSE);
}

void set_bit(DWORD& field, DWORD bit, bool on)
{
    field = on ? (field | bit) : (field & ~bit);
}

// Overlays the scripted fields on caps the real adapter has filled in. Each field is optional and
// an unset one leaves the real value, so a profile states just what differs from the real card.
void apply_caps_script(const caps_script& script, D3DCAPS9& caps)
{
    // Replaces the three size bits as a group and drops any other bit the script passes. With a
    // script of POW2 alone, a real card that reports NONPOW2CONDITIONAL loses that bit, while caps
    // such as mipmap or cube map support stay as they were.
    if (script.texture_size_caps)
        caps.TextureCaps = (caps.TextureCaps & ~texture_size_bits) | (*script.texture_size_caps & texture_size_bits);
    if (script.max_texture_aspect_ratio)
        caps.MaxTextureAspectRatio = *script.max_texture_aspect_ratio;
    if (script.max_texture_width)
        caps.MaxTextureWidth = *script.max_texture_width;
    if (script.max_texture_height)
        caps.MaxTextureHeight = *script.max_texture_height;
    // DevCaps holds many unrelated flags, so the script turns single bits on or off here;
    // PrimitiveMiscCaps further down is replaced as a whole.
    if (script.hardware_transform)
        set_bit(caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT, *script.hardware_transform);
    if (script.pure_device)
        set_bit(caps.DevCaps, D3DDEVCAPS_PUREDEVICE, *script.pure_device);
    if (script.max_vertex_blend_matrices)
        caps.MaxVertexBlendMatrices = *script.max_vertex_blend_matrices;
    if (script.max_vertex_blend_matrix_index)
        caps.MaxVertexBlendMatrixIndex = *script.max_vertex_blend_matrix_index;
    if (script.vertex_shader_version)
        caps.VertexShaderVersion = *script.vertex_shader_version;
    if (script.max_vertex_shader_const)
        caps.MaxVertexShaderConst = *script.max_vertex_shader_const;
    if (script.primitive_misc_caps)
        caps.PrimitiveMiscCaps = *script.primitive_misc_caps;
    // Runs last, so the callback sees the values set above and can override any of them.
    if (script.rewrite)
        script.rewrite(caps);
}

}  // namespace

// Returns the enumerator's own spelling for use in messages. The cases are generated from
// DEVICE_DOUBLE_METHODS, so a method added to that list gets its name here without an edit.
const char* device_method_name(device_method method)
{
    switch (method) {
#define DEVICE_DOUBLE_NAME(name) \
    case device_method::name:    \
        return #name;
        DEVICE_DOUBLE_METHODS(DEVICE_DOUBLE_NAME)
#undef DEVICE_DOUBLE_NAME
    }
    // Reached just for a value outside the list, such as an integer cast to the enum.
    return "unknown";
}

float device_call::float_arg(size_t index) const
{
    const uint32_t bits = index < args.size() ? static_cast<uint32_t>(args[index]) : 0;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Gives the caller an undoubled Direct3D object, with no script and no log, or null when the
// system DLL or its export cannot be found.
IDirect3D9* create_real_direct3d()
{
    const direct3d_create_function create = real_direct3d_create();
    return create ? create(direct3d_sdk_version) : nullptr;
}

// Has the signature of Direct3DCreate9, so a host can call it through a pointer obtained from
// GetProcAddress. It fails as the real function does, by returning null, and in that case neither
// a double is made nor the hook run.
IDirect3D9* WINAPI create_direct3d_double(UINT sdk_version)
{
    const direct3d_create_function create = real_direct3d_create();
    IDirect3D9* real = create ? create(sdk_version) : nullptr;
    if (!real)
        return nullptr;
    // The double takes over the single reference that the real create returned and gives it up in
    // its destructor.
    direct3d_double* wrapped = direct3d_double::wrap(real);
    if (prepare_direct3d_double)
        prepare_direct3d_double(*wrapped);
    return wrapped;
}

// Replacement for GetProcAddress that swaps one name for the double's factory. The match is on the
// name alone, whichever module is asked; ordinals and other names go to the real function.
FARPROC WINAPI get_proc_address_through_double(HMODULE module, LPCSTR name)
{
    // A name below 0x10000 is an ordinal, not a string.
    if (HIWORD(reinterpret_cast<uintptr_t>(name)) && std::strcmp(name, "Direct3DCreate9") == 0)
        return function_cast<FARPROC>(&create_direct3d_double);
    return GetProcAddress(module, name);
}

// ---------------------------------------------------------------------------
// Resources of a device double: every call goes to the real resource, and
// PreLoad is recorded in the device's log. Each keeps its device double
// alive, as a real resource keeps its device.

template <typename resource_interface>
class resource_double : public resource_interface {
public:
    // The wrapped object itself, without an added reference; it stays valid as long as this double
    // lives.
    resource_interface* real() const { return real_; }

    // Answers for the interfaces the resource really has and returns this wrapper for each of
    // them. Other requests are refused, not forwarded, because the real resource would answer with
    // its own pointer and the host would then hold an object the device double cannot map back.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        bool served = IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3DResource9)) ||
                      IsEqualGUID(riid, __uuidof(resource_interface));
        // Textures have one more interface in their chain than buffers. Testing at compile time
        // keeps vertex and index buffers from claiming to be base textures.
        if constexpr (std::is_base_of_v<IDirect3DBaseTexture9, resource_interface>)
            served = served || IsEqualGUID(riid, __uuidof(IDirect3DBaseTexture9));
        if (served) {
            *object = static_cast<resource_interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The wrapper counts its own references; the real resource sees just the one that the wrapper
    // holds. The count is copied to a local first because the object, and its member, are gone
    // after the delete.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override
    {
        return real_->SetPrivateData(guid, data, size, flags);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override
    {
        return real_->GetPrivateData(guid, data, size);
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override { return real_->FreePrivateData(guid); }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override { return real_->SetPriority(priority); }
    DWORD STDMETHODCALLTYPE GetPriority() override { return real_->GetPriority(); }
    void STDMETHODCALLTYPE PreLoad() override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return real_->GetType(); }

protected:
    // Takes over the caller's reference on real, as returned by the create call, and does not add
    // another. Protected, so that it runs only as part of a derived double.
    resource_double(device_double* device, resource_interface* real);
    // Virtual for Release; its slots come after the interface's.
    virtual ~resource_double();
    resource_double(const resource_double&) = delete;
    resource_double& operator=(const resource_double&) = delete;

    // Held with a reference from constructor to destructor, so the device double and its wrapped_
    // map outlive every resource double made from them.
    device_double* device_;
    resource_interface* real_;
    // Starts at one: that reference belongs to the host, which receives the new wrapper in place
    // of the real pointer.
    ULONG references_ = 1;
};

// Lock and Unlock are recorded too.
class vertex_buffer_double final : public resource_double<IDirect3DVertexBuffer9> {
public:
    vertex_buffer_double(device_double* device, IDirect3DVertexBuffer9* real) : resource_double(device, real) {}

    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override { return real_->GetDesc(desc); }
};

// Swaps identity but not behaviour: locks go straight to the real buffer and, unlike those of
// vertex_buffer_double, are neither logged nor open to scripted failures. The wrapper matters for
// PreLoad, GetDevice and the pointer the host sees.
class index_buffer_double final : public resource_double<IDirect3DIndexBuffer9> {
public:
    index_buffer_double(device_double* device, IDirect3DIndexBuffer9* real) : resource_double(device, real) {}

    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return real_->Lock(offset, size, data, flags);
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return real_->Unlock(); }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) override { return real_->GetDesc(desc); }
};

// Its surfaces are the real texture's own.
class texture_double final : public resource_double<IDirect3DTexture9> {
public:
    texture_double(device_double* device, IDirect3DTexture9* real) : resource_double(device, real) {}

    DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) override { return real_->SetLOD(lod); }
    DWORD STDMETHODCALLTYPE GetLOD() override { return real_->GetLOD(); }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return real_->GetLevelCount(); }
    HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override
    {
        return real_->SetAutoGenFilterType(filter);
    }
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return real_->GetAutoGenFilterType(); }
    void STDMETHODCALLTYPE GenerateMipSubLevels() override { real_->GenerateMipSubLevels(); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        return real_->GetLevelDesc(level, desc);
    }
    // The surface returned is not wrapped, so locks made through it do not pass through this
    // object, and the device methods can hand such surfaces to the real device without unwrapping
    // them.
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        return real_->GetSurfaceLevel(level, surface);
    }
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        return real_->LockRect(level, locked, rect, flags);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override { return real_->UnlockRect(level); }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* rect) override { return real_->AddDirtyRect(rect); }
};

// ---------------------------------------------------------------------------
// The device double.

class device_double final : public IDirect3DDevice9 {
public:
    // Takes over the reference on real and starts with one reference of its own for the host.
    // adapter is the number the host used, which may differ from the adapter the real device was
    // created on.
    device_double(direct3d_double* owner, UINT adapter, D3DDEVTYPE device_type, IDirect3DDevice9* real)
        : owner_(owner), adapter_(adapter), device_type_(device_type), real_(real)
    {
        owner_->AddRef();
        // Makes this the device that direct3d_double::device() returns. A second device replaces
        // the first there even while the first is still alive.
        owner_->newest_device_ = this;
    }

    IDirect3DDevice9* real() const { return real_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3DDevice9))) {
            *object = static_cast<IDirect3DDevice9*>(this);
            AddRef();
            return S_OK;
        }
        // The real Ex device would bypass the script.
        if (IsEqualGUID(riid, __uuidof(IDirect3DDevice9Ex))) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Other interfaces are answered by the real device, including its refusal of ones it does
        // not know.
        return real_->QueryInterface(riid, object);
    }
    // The host and every living resource double share this count. A host that releases the device
    // while it still holds a wrapped buffer therefore gets a nonzero result, and the device goes
    // away with the buffer.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // IDirect3DDevice9, in vtable order.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override
    {
        // The pattern for logged calls: record first, so that the log keeps the order in which the
        // host called and also shows calls that fail, then let run choose between the script and
        // the real device. The index ties the later result to this entry.
        const size_t call = record(device_method::test_cooperative_level);
        return run(device_method::test_cooperative_level, call, [&] { return real_->TestCooperativeLevel(); });
    }
    // Plain queries like this one are forwarded without a log entry, so tests that compare call
    // sequences do not see them.
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return real_->GetAvailableTextureMem(); }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override
    {
        const size_t call = record(device_method::evict_managed_resources);
        return run(device_method::evict_managed_resources, call, [&] { return real_->EvictManagedResources(); });
    }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** direct3d) override
    {
        if (!direct3d)
            return D3DERR_INVALIDCALL;
        *direct3d = owner_;
        // Hands out the double with a reference the caller must release, not the real Direct3D
        // object, so queries made through it still meet the script.
        owner_->AddRef();
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override
    {
        // Passes the caps through the same rewrite as direct3d_double::GetDeviceCaps, so a host
        // sees the same limits before and after it creates the device. The scripted failures of
        // that other method do not apply here.
        const HRESULT result = real_->GetDeviceCaps(caps);
        if (SUCCEEDED(result) && caps)
            owner_->rewrite_caps(adapter_, device_type_, caps);
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swap_chain, D3DDISPLAYMODE* mode) override
    {
        return real_->GetDisplayMode(swap_chain, mode);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override
    {
        const HRESULT result = real_->GetCreationParameters(parameters);
        // The real device was created on the adapter that real_adapter chose, so its own answer
        // could name a different one. With scripted adapter 1 mapped to real adapter 0, the host
        // must read back 1.
        if (SUCCEEDED(result) && parameters)
            parameters->AdapterOrdinal = adapter_;
        return result;
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT x_hot_spot, UINT y_hot_spot, IDirect3DSurface9* bitmap) override
    {
        const size_t call = record(device_method::set_cursor_properties, x_hot_spot, y_hot_spot, bitmap);
        return run(device_method::set_cursor_properties, call,
                   [&] { return real_->SetCursorProperties(x_hot_spot, y_hot_spot, bitmap); });
    }
    void STDMETHODCALLTYPE SetCursorPosition(int x, int y, DWORD flags) override
    {
        real_->SetCursorPosition(x, y, flags);
    }
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) override { return real_->ShowCursor(show); }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                                        IDirect3DSwapChain9** swap_chain) override
    {
        const size_t call = record(device_method::create_additional_swap_chain, parameters, swap_chain);
        return run_create(device_method::create_additional_swap_chain, call, swap_chain,
                          [&] { return real_->CreateAdditionalSwapChain(parameters, swap_chain); });
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT index, IDirect3DSwapChain9** swap_chain) override
    {
        return real_->GetSwapChain(index, swap_chain);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return real_->GetNumberOfSwapChains(); }
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        const size_t call = record(device_method::reset, parameters);
        if (parameters) {
            // The copy is taken before the rewrite, so tests see what the host asked for. The
            // rewrite then changes the host's own structure, which is what the real device
            // receives; both happen even when a scripted failure follows.
            owner_->reset_parameters.push_back(*parameters);
            if (owner_->script.rewrite_presentation)
                owner_->script.rewrite_presentation(*parameters);
        }
        return run(device_method::reset, call, [&] { return real_->Reset(parameters); });
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* source_rect, const RECT* dest_rect, HWND dest_window_override,
                                      const RGNDATA* dirty_region) override
    {
        const size_t call = record(device_method::present, source_rect, dest_rect, dest_window_override, dirty_region);
        // With elide_clears_and_presents set, the present succeeds without reaching the real
        // device. The null argument means that elided presents are not counted; the log entry is
        // still there when recording is on.
        return run_elidable(device_method::present, call, owner_->script.device.elide_clears_and_presents, nullptr,
                            [&] { return real_->Present(source_rect, dest_rect, dest_window_override, dirty_region); });
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swap_chain, UINT back_buffer, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** surface) override
    {
        return real_->GetBackBuffer(swap_chain, back_buffer, type, surface);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT swap_chain, D3DRASTER_STATUS* status) override
    {
        return real_->GetRasterStatus(swap_chain, status);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL enable) override
    {
        const size_t call = record(device_method::set_dialog_box_mode, enable);
        return run(device_method::set_dialog_box_mode, call, [&] { return real_->SetDialogBoxMode(enable); });
    }
    void STDMETHODCALLTYPE SetGammaRamp(UINT swap_chain, DWORD flags, const D3DGAMMARAMP* ramp) override
    {
        real_->SetGammaRamp(swap_chain, flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT swap_chain, D3DGAMMARAMP* ramp) override
    {
        real_->GetGammaRamp(swap_chain, ramp);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override
    {
        // The logged texture argument is the address of the caller's pointer, not the texture
        // created. That pointer is filled in later by the real call.
        const size_t call =
            record(device_method::create_texture, width, height, levels, usage, format, pool, texture, shared);
        const HRESULT result = run_create(device_method::create_texture, call, texture, [&] {
            return real_->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
        });
        // The real pointer is replaced in the caller's variable, so the host knows the texture by
        // its wrapper from the start. The wrapper takes over the reference the host would have
        // owned.
        if (SUCCEEDED(result) && texture && *texture && wrapping_resources())
            *texture = new texture_double(this, *texture);
        return result;
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                                  HANDLE* shared) override
    {
        const size_t call = record(device_method::create_volume_texture, width, height, depth, levels, usage, format,
                                   pool, texture, shared);
        // Volume textures, like cube textures below, are handed out unwrapped even when
        // wrap_resources is set. unwrap passes them through unchanged when they are bound.
        return run_create(device_method::create_volume_texture, call, texture, [&] {
            return real_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, shared);
        });
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge_length, UINT levels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE* shared) override
    {
        const size_t call =
            record(device_method::create_cube_texture, edge_length, levels, usage, format, pool, texture, shared);
        return run_create(device_method::create_cube_texture, call, texture, [&] {
            return real_->CreateCubeTexture(edge_length, levels, usage, format, pool, texture, shared);
        });
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer, HANDLE* shared) override
    {
        const size_t call = record(device_method::create_vertex_buffer, length, usage, fvf, pool, buffer, shared);
        const HRESULT result =
            run_create(device_method::create_vertex_buffer, call, buffer,
                       [&] { return real_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared); });
        // Dynamic vertex buffers are wrapped whatever wrap_resources says, so their Lock and
        // Unlock calls reach the log and can be scripted to fail. Static ones are wrapped on
        // request.
        if (SUCCEEDED(result) && buffer && *buffer && ((usage & D3DUSAGE_DYNAMIC) || wrapping_resources()))
            *buffer = new vertex_buffer_double(this, *buffer);
        return result;
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer9** buffer, HANDLE* shared) override
    {
        const size_t call = record(device_method::create_index_buffer, length, usage, format, pool, buffer, shared);
        const HRESULT result =
            run_create(device_method::create_index_buffer, call, buffer,
                       [&] { return real_->CreateIndexBuffer(length, usage, format, pool, buffer, shared); });
        if (SUCCEEDED(result) && buffer && *buffer && wrapping_resources())
            *buffer = new index_buffer_double(this, *buffer);
        return result;
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE multisample, DWORD multisample_quality,
                                                 BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override
    {
        const size_t call = record(device_method::create_render_target, width, height, format, multisample,
                                   multisample_quality, lockable, surface, shared);
        return run_create(device_method::create_render_target, call, surface, [&] {
            return real_->CreateRenderTarget(width, height, format, multisample, multisample_quality, lockable,
                                             surface, shared);
        });
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE multisample, DWORD multisample_quality,
                                                        BOOL discard, IDirect3DSurface9** surface,
                                                        HANDLE* shared) override
    {
        const size_t call = record(device_method::create_depth_stencil_surface, width, height, format, multisample,
                                   multisample_quality, discard, surface, shared);
        return run_create(device_method::create_depth_stencil_surface, call, surface, [&] {
            return real_->CreateDepthStencilSurface(width, height, format, multisample, multisample_quality, discard,
                                                    surface, shared);
        });
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect,
                                            IDirect3DSurface9* destination, const POINT* dest_point) override
    {
        const size_t call = record(device_method::update_surface, source, source_rect, destination, dest_point);
        return run(device_method::update_surface, call,
                   [&] { return real_->UpdateSurface(source, source_rect, destination, dest_point); });
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override
    {
        const size_t call = record(device_method::update_texture, source, destination);
        // The log holds the pointers as the host passed them, possibly wrappers, while the real
        // device must get its own objects: it would read a wrapper's memory as if it were one of
        // its textures.
        return run(device_method::update_texture, call,
                   [&] { return real_->UpdateTexture(unwrap(source), unwrap(destination)); });
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* render_target,
                                                  IDirect3DSurface9* destination) override
    {
        const size_t call = record(device_method::get_render_target_data, render_target, destination);
        return run(device_method::get_render_target_data, call,
                   [&] { return real_->GetRenderTargetData(render_target, destination); });
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT swap_chain, IDirect3DSurface9* destination) override
    {
        const size_t call = record(device_method::get_front_buffer_data, swap_chain, destination);
        // The choice between the real copy and the GDI capture lies inside the forwarded call, so
        // a scripted failure comes before either of them and the destination is then left alone.
        return run(device_method::get_front_buffer_data, call, [&] {
            if (owner_->script.device.forward_front_buffer_data)
                return real_->GetFrontBufferData(swap_chain, destination);
            return capture_front_buffer(swap_chain, destination);
        });
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                                          IDirect3DSurface9* destination, const RECT* dest_rect,
                                          D3DTEXTUREFILTERTYPE filter) override
    {
        const size_t call =
            record(device_method::stretch_rect, source, source_rect, destination, dest_rect, filter);
        return run(device_method::stretch_rect, call,
                   [&] { return real_->StretchRect(source, source_rect, destination, dest_rect, filter); });
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override
    {
        const size_t call = record(device_method::color_fill, surface, rect, color);
        return run(device_method::color_fill, call, [&] { return real_->ColorFill(surface, rect, color); });
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DSurface9** surface, HANDLE* shared) override
    {
        const size_t call =
            record(device_method::create_offscreen_plain_surface, width, height, format, pool, surface, shared);
        return run_create(device_method::create_offscreen_plain_surface, call, surface,
                          [&] { return real_->CreateOffscreenPlainSurface(width, height, format, pool, surface, shared); });
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        const size_t call = record(device_method::set_render_target, index, surface);
        return run(device_method::set_render_target, call, [&] { return real_->SetRenderTarget(index, surface); });
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        return real_->GetRenderTarget(index, surface);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        const size_t call = record(device_method::set_depth_stencil_surface, surface);
        return run(device_method::set_depth_stencil_surface, call,
                   [&] { return real_->SetDepthStencilSurface(surface); });
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        return real_->GetDepthStencilSurface(surface);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override
    {
        const size_t call = record(device_method::begin_scene);
        return run(device_method::begin_scene, call, [&] { return real_->BeginScene(); });
    }
    HRESULT STDMETHODCALLTYPE EndScene() override
    {
        const size_t call = record(device_method::end_scene);
        return run(device_method::end_scene, call, [&] { return real_->EndScene(); });
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override
    {
        const size_t call = record(device_method::clear, rect_count, rects, flags, color, z, stencil);
        // Copies four words per rectangle, in the order x1, y1, x2, y2, so rectangle i starts at
        // data[4 * i]. With no rectangles, which clears the whole target, data stays empty. The
        // pointer from at is used just within this block, before anything else can be added to the
        // log.
        if (device_call* recorded = at(call); recorded && rects) {
            for (DWORD i = 0; i < rect_count; ++i) {
                recorded->data.push_back(static_cast<uint32_t>(rects[i].x1));
                recorded->data.push_back(static_cast<uint32_t>(rects[i].y1));
                recorded->data.push_back(static_cast<uint32_t>(rects[i].x2));
                recorded->data.push_back(static_cast<uint32_t>(rects[i].y2));
            }
        }
        return run_elidable(device_method::clear, call, owner_->script.device.elide_clears_and_presents, nullptr,
                            [&] { return real_->Clear(rect_count, rects, flags, color, z, stencil); });
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        const size_t call = record(device_method::set_transform, state, matrix);
        // The 16 matrix values are copied row by row, so element m[r][c] is floats[4 * r + c]; a
        // translation's x, m[3][0], is floats[12]. A null matrix is logged without floats and
        // still forwarded.
        if (matrix)
            attach_floats(call, &matrix->m[0][0], 16);
        return run(device_method::set_transform, call, [&] { return real_->SetTransform(state, matrix); });
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return real_->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        const size_t call = record(device_method::multiply_transform, state, matrix);
        if (matrix)
            attach_floats(call, &matrix->m[0][0], 16);
        return run(device_method::multiply_transform, call, [&] { return real_->MultiplyTransform(state, matrix); });
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override
    {
        const size_t call = record(device_method::set_viewport, viewport);
        // Splits the viewport by type: X, Y, Width and Height go into data and the depth range
        // into floats[0] and floats[1].
        if (device_call* recorded = at(call); recorded && viewport) {
            recorded->data = {viewport->X, viewport->Y, viewport->Width, viewport->Height};
            recorded->floats = {viewport->MinZ, viewport->MaxZ};
        }
        return run(device_method::set_viewport, call, [&] { return real_->SetViewport(viewport); });
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override { return real_->GetViewport(viewport); }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override
    {
        const size_t call = record(device_method::set_material, material);
        if (device_call* recorded = at(call); recorded && material) {
            // Yields 17 floats: diffuse at 0, ambient at 4, specular at 8 and emissive at 12, each
            // as r, g, b, a, and then the power at 16.
            for (const D3DCOLORVALUE* colour : {&material->Diffuse, &material->Ambient, &material->Specular,
                                                &material->Emissive})
                recorded->floats.insert(recorded->floats.end(), {colour->r, colour->g, colour->b, colour->a});
            recorded->floats.push_back(material->Power);
        }
        return run(device_method::set_material, call, [&] { return real_->SetMaterial(material); });
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) override { return real_->GetMaterial(material); }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override
    {
        // Logs the light's index and address but not its contents, so a test can see that a light
        // was set but cannot read its colours or position from the entry.
        const size_t call = record(device_method::set_light, index, light);
        return run(device_method::set_light, call, [&] { return real_->SetLight(index, light); });
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) override { return real_->GetLight(index, light); }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override
    {
        const size_t call = record(device_method::light_enable, index, enable);
        return run(device_method::light_enable, call, [&] { return real_->LightEnable(index, enable); });
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override
    {
        return real_->GetLightEnable(index, enable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override
    {
        const size_t call = record(device_method::set_clip_plane, index, plane);
        // A plane has four coefficients, a, b, c and d, and the Direct3D signature gives no count,
        // so the length is fixed here.
        if (plane)
            attach_floats(call, plane, 4);
        return run(device_method::set_clip_plane, call, [&] { return real_->SetClipPlane(index, plane); });
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) override
    {
        return real_->GetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        const size_t call = record(device_method::set_render_state, state, value);
        return run(device_method::set_render_state, call, [&] { return real_->SetRenderState(state, value); });
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return real_->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** state_block) override
    {
        const size_t call = record(device_method::create_state_block, type, state_block);
        // On a scripted failure run_create nulls the caller's pointer and the real device is not
        // asked, so there is no block to release.
        return run_create(device_method::create_state_block, call, state_block,
                          [&] { return real_->CreateStateBlock(type, state_block); });
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override
    {
        const size_t call = record(device_method::begin_state_block);
        return run(device_method::begin_state_block, call, [&] { return real_->BeginStateBlock(); });
    }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** state_block) override
    {
        const size_t call = record(device_method::end_state_block, state_block);
        // Does not use run_create, since even a scripted failure has to reach the real device
        // here. The order is to consume the script entry, end the real recording, drop its block,
        // and then report the failure.
        HRESULT scripted;
        if (take_scripted(device_method::end_state_block, &scripted)) {
            // The real device still leaves recording, or every later state
            // call would go into a block nobody holds.
            IDirect3DStateBlock9* dropped = nullptr;
            if (SUCCEEDED(real_->EndStateBlock(&dropped)) && dropped)
                dropped->Release();
            if (state_block)
                *state_block = nullptr;
            return finish(call, scripted);
        }
        return finish(call, real_->EndStateBlock(state_block));
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* status) override
    {
        const size_t call = record(device_method::set_clip_status, status);
        return run(device_method::set_clip_status, call, [&] { return real_->SetClipStatus(status); });
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* status) override { return real_->GetClipStatus(status); }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        // The real device knows just its own texture, so its answer is translated back to the
        // wrapper the host bound. A host that compares the result with its own pointer then finds
        // them equal.
        return rewrap(real_->GetTexture(stage, texture), texture);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        const size_t call = record(device_method::set_texture, stage, texture);
        // The log keeps the host's pointer, which a test can compare with the texture it created;
        // the real device gets the real one. Null, which unbinds the stage, passes through unwrap
        // unchanged.
        return run(device_method::set_texture, call, [&] { return real_->SetTexture(stage, unwrap(texture)); });
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        return real_->GetTextureStageState(stage, type, value);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        const size_t call = record(device_method::set_texture_stage_state, stage, type, value);
        return run(device_method::set_texture_stage_state, call,
                   [&] { return real_->SetTextureStageState(stage, type, value); });
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        return real_->GetSamplerState(sampler, type, value);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        const size_t call = record(device_method::set_sampler_state, sampler, type, value);
        return run(device_method::set_sampler_state, call,
                   [&] { return real_->SetSamplerState(sampler, type, value); });
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* passes) override
    {
        const size_t call = record(device_method::validate_device, passes);
        return run(device_method::validate_device, call, [&] {
            // A card that needs more passes than Wine's for the states in
            // force.
            if (owner_->script.device.validate_device_passes) {
                // The pass count is written just when the caller gave somewhere to put it; the
                // answer is D3D_OK either way and the real device is not consulted. A failure
                // queued in the script takes precedence, because run tests for it first.
                if (passes)
                    *passes = *owner_->script.device.validate_device_passes;
                return D3D_OK;
            }
            return real_->ValidateDevice(passes);
        });
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) override
    {
        const size_t call = record(device_method::set_palette_entries, palette, entries);
        return run(device_method::set_palette_entries, call,
                   [&] { return real_->SetPaletteEntries(palette, entries); });
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT palette, PALETTEENTRY* entries) override
    {
        return real_->GetPaletteEntries(palette, entries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT palette) override
    {
        const size_t call = record(device_method::set_current_texture_palette, palette);
        return run(device_method::set_current_texture_palette, call,
                   [&] { return real_->SetCurrentTexturePalette(palette); });
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* palette) override
    {
        return real_->GetCurrentTexturePalette(palette);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override
    {
        const size_t call = record(device_method::set_scissor_rect, rect);
        // Stored as edges, left, top, right and bottom, not as width and height. Negative
        // coordinates become large unsigned words and have to be cast back to int.
        if (device_call* recorded = at(call); recorded && rect)
            recorded->data = {static_cast<uint32_t>(rect->left), static_cast<uint32_t>(rect->top),
                              static_cast<uint32_t>(rect->right), static_cast<uint32_t>(rect->bottom)};
        return run(device_method::set_scissor_rect, call, [&] { return real_->SetScissorRect(rect); });
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* rect) override { return real_->GetScissorRect(rect); }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL software) override
    {
        const size_t call = record(device_method::set_software_vertex_processing, software);
        return run(device_method::set_software_vertex_processing, call,
                   [&] { return real_->SetSoftwareVertexProcessing(software); });
    }
    BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return real_->GetSoftwareVertexProcessing(); }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float segments) override
    {
        const size_t call = record(device_method::set_n_patch_mode, segments);
        return run(device_method::set_n_patch_mode, call, [&] { return real_->SetNPatchMode(segments); });
    }
    float STDMETHODCALLTYPE GetNPatchMode() override { return real_->GetNPatchMode(); }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override
    {
        const size_t call = record(device_method::draw_primitive, type, start_vertex, primitive_count);
        // Goes through run_draw, so with elide_draws set the draw succeeds and is counted without
        // any rendering, while the log entry still shows its arguments.
        return run_draw(device_method::draw_primitive, call,
                        [&] { return real_->DrawPrimitive(type, start_vertex, primitive_count); });
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_vertex_index,
                                                   UINT vertex_count, UINT start_index, UINT primitive_count) override
    {
        const size_t call = record(device_method::draw_indexed_primitive, type, base_vertex, min_vertex_index,
                                   vertex_count, start_index, primitive_count);
        return run_draw(device_method::draw_indexed_primitive, call, [&] {
            return real_->DrawIndexedPrimitive(type, base_vertex, min_vertex_index, vertex_count, start_index,
                                               primitive_count);
        });
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data,
                                              UINT stride) override
    {
        // The vertex data is logged by address alone. The caller may reuse that memory as soon as
        // the draw returns, so a test cannot read the vertices through the entry later.
        const size_t call = record(device_method::draw_primitive_up, type, primitive_count, data, stride);
        return run_draw(device_method::draw_primitive_up, call,
                        [&] { return real_->DrawPrimitiveUP(type, primitive_count, data, stride); });
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index, UINT vertex_count,
                                                     UINT primitive_count, const void* index_data,
                                                     D3DFORMAT index_format, const void* vertex_data,
                                                     UINT vertex_stride) override
    {
        const size_t call = record(device_method::draw_indexed_primitive_up, type, min_vertex_index, vertex_count,
                                   primitive_count, index_data, index_format, vertex_data, vertex_stride);
        return run_draw(device_method::draw_indexed_primitive_up, call, [&] {
            return real_->DrawIndexedPrimitiveUP(type, min_vertex_index, vertex_count, primitive_count, index_data,
                                                 index_format, vertex_data, vertex_stride);
        });
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT source_start, UINT dest_index, UINT vertex_count,
                                              IDirect3DVertexBuffer9* dest_buffer,
                                              IDirect3DVertexDeclaration9* declaration, DWORD flags) override
    {
        const size_t call = record(device_method::process_vertices, source_start, dest_index, vertex_count,
                                   dest_buffer, declaration, flags);
        return run(device_method::process_vertices, call, [&] {
            // The destination is a vertex buffer the device may have wrapped, hence the unwrap;
            // declarations are not wrapped and go through as they are.
            return real_->ProcessVertices(source_start, dest_index, vertex_count, unwrap(dest_buffer), declaration,
                                          flags);
        });
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** declaration) override
    {
        const size_t call = record(device_method::create_vertex_declaration, elements, declaration);
        // Copied because the element array has no length argument and need not outlive the call.
        if (device_call* recorded = at(call); recorded && elements) {
            // MAXD3DDECLLENGTH elements at most before the end marker.
            for (size_t i = 0; i < 64 && elements[i].Stream != 0xFF; ++i) {
                const D3DVERTEXELEMENT9& element = elements[i];
                // Six words per element, so element i starts at data[6 * i] and the third
                // element's stream is data[12]. The end marker is not stored, which makes
                // data.size() / 6 the number of elements.
                recorded->data.insert(recorded->data.end(),
                                      {element.Stream, element.Offset, element.Type, element.Method, element.Usage,
                                       element.UsageIndex});
            }
        }
        return run_create(device_method::create_vertex_declaration, call, declaration,
                          [&] { return real_->CreateVertexDeclaration(elements, declaration); });
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        const size_t call = record(device_method::set_vertex_declaration, declaration);
        return run(device_method::set_vertex_declaration, call,
                   [&] { return real_->SetVertexDeclaration(declaration); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override
    {
        return real_->GetVertexDeclaration(declaration);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override
    {
        const size_t call = record(device_method::set_fvf, fvf);
        return run(device_method::set_fvf, call, [&] { return real_->SetFVF(fvf); });
    }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override { return real_->GetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override
    {
        const size_t call = record(device_method::create_vertex_shader, function, shader);
        return run_create(device_method::create_vertex_shader, call, shader,
                          [&] { return real_->CreateVertexShader(function, shader); });
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        const size_t call = record(device_method::set_vertex_shader, shader);
        return run(device_method::set_vertex_shader, call, [&] { return real_->SetVertexShader(shader); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** shader) override
    {
        return real_->GetVertexShader(shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT start_register, const float* data, UINT count) override
    {
        const size_t call = record(device_method::set_vertex_shader_constant_f, start_register, data, count);
        // The count is in registers of four floats, so count 3 starting at register 10 adds 12
        // floats, and floats[4] is the x of register 11. Widening to size_t before multiplying
        // keeps the product from wrapping in 32 bits on a 64-bit build.
        if (data)
            attach_floats(call, data, size_t(count) * 4);
        return run(device_method::set_vertex_shader_constant_f, call,
                   [&] { return real_->SetVertexShaderConstantF(start_register, data, count); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT start_register, float* data, UINT count) override
    {
        return real_->GetVertexShaderConstantF(start_register, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT start_register, const int* data, UINT count) override
    {
        const size_t call = record(device_method::set_vertex_shader_constant_i, start_register, data, count);
        // Integer constants also take four values per register, so count 2 attaches eight words.
        // Negative values are stored as their unsigned pattern, -1 as 0xFFFFFFFF.
        if (data)
            attach_data(call, data, size_t(count) * 4);
        return run(device_method::set_vertex_shader_constant_i, call,
                   [&] { return real_->SetVertexShaderConstantI(start_register, data, count); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT start_register, int* data, UINT count) override
    {
        return real_->GetVertexShaderConstantI(start_register, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT start_register, const BOOL* data, UINT count) override
    {
        const size_t call = record(device_method::set_vertex_shader_constant_b, start_register, data, count);
        // Boolean registers hold one value each, so the count is not multiplied by four as it is
        // for the float and integer constants.
        if (data)
            attach_data(call, data, count);
        return run(device_method::set_vertex_shader_constant_b, call,
                   [&] { return real_->SetVertexShaderConstantB(start_register, data, count); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT start_register, BOOL* data, UINT count) override
    {
        return real_->GetVertexShaderConstantB(start_register, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                              UINT stride) override
    {
        const size_t call = record(device_method::set_stream_source, stream, buffer, offset, stride);
        return run(device_method::set_stream_source, call,
                   [&] { return real_->SetStreamSource(stream, unwrap(buffer), offset, stride); });
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                              UINT* stride) override
    {
        // The arguments are evaluated first, so the real call has already filled in buffer, offset
        // and stride when rewrap looks at the buffer.
        return rewrap(real_->GetStreamSource(stream, buffer, offset, stride), buffer);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT stream, UINT divider) override
    {
        const size_t call = record(device_method::set_stream_source_freq, stream, divider);
        return run(device_method::set_stream_source_freq, call,
                   [&] { return real_->SetStreamSourceFreq(stream, divider); });
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT stream, UINT* divider) override
    {
        return real_->GetStreamSourceFreq(stream, divider);
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        const size_t call = record(device_method::set_indices, buffer);
        return run(device_method::set_indices, call, [&] { return real_->SetIndices(unwrap(buffer)); });
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** buffer) override
    {
        return rewrap(real_->GetIndices(buffer), buffer);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        const size_t call = record(device_method::create_pixel_shader, function, shader);
        return run_create(device_method::create_pixel_shader, call, shader,
                          [&] { return real_->CreatePixelShader(function, shader); });
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        const size_t call = record(device_method::set_pixel_shader, shader);
        return run(device_method::set_pixel_shader, call, [&] { return real_->SetPixelShader(shader); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** shader) override
    {
        return real_->GetPixelShader(shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT start_register, const float* data, UINT count) override
    {
        const size_t call = record(device_method::set_pixel_shader_constant_f, start_register, data, count);
        if (data)
            attach_floats(call, data, size_t(count) * 4);
        return run(device_method::set_pixel_shader_constant_f, call,
                   [&] { return real_->SetPixelShaderConstantF(start_register, data, count); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT start_register, float* data, UINT count) override
    {
        return real_->GetPixelShaderConstantF(start_register, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT start_register, const int* data, UINT count) override
    {
        const size_t call = record(device_method::set_pixel_shader_constant_i, start_register, data, count);
        if (data)
            attach_data(call, data, size_t(count) * 4);
        return run(device_method::set_pixel_shader_constant_i, call,
                   [&] { return real_->SetPixelShaderConstantI(start_register, data, count); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT start_register, int* data, UINT count) override
    {
        return real_->GetPixelShaderConstantI(start_register, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT start_register, const BOOL* data, UINT count) override
    {
        const size_t call = record(device_method::set_pixel_shader_constant_b, start_register, data, count);
        if (data)
            attach_data(call, data, count);
        return run(device_method::set_pixel_shader_constant_b, call,
                   [&] { return real_->SetPixelShaderConstantB(start_register, data, count); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT start_register, BOOL* data, UINT count) override
    {
        return real_->GetPixelShaderConstantB(start_register, data, count);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segment_count,
                                            const D3DRECTPATCH_INFO* patch_info) override
    {
        const size_t call = record(device_method::draw_rect_patch, handle, segment_count, patch_info);
        // Patches go through run and not run_draw, so they reach the real device even when
        // elide_draws is set, and they do not add to elided_draws.
        return run(device_method::draw_rect_patch, call,
                   [&] { return real_->DrawRectPatch(handle, segment_count, patch_info); });
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segment_count,
                                           const D3DTRIPATCH_INFO* patch_info) override
    {
        const size_t call = record(device_method::draw_tri_patch, handle, segment_count, patch_info);
        return run(device_method::draw_tri_patch, call,
                   [&] { return real_->DrawTriPatch(handle, segment_count, patch_info); });
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) override
    {
        const size_t call = record(device_method::delete_patch, handle);
        return run(device_method::delete_patch, call, [&] { return real_->DeletePatch(handle); });
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override
    {
        const size_t call = record(device_method::create_query, type, query);
        return run_create(device_method::create_query, call, query, [&] { return real_->CreateQuery(type, query); });
    }

private:
    // The resource doubles register themselves in wrapped_ and write to the device's log, both of
    // which are private. Friendship is not inherited, so vertex_buffer_double needs its own
    // declaration for calling record and run.
    template <typename>
    friend class resource_double;
    friend class vertex_buffer_double;

    // Read at each creation, so a change to the script affects resources made afterwards; those
    // already handed out stay as they are.
    bool wrapping_resources() const { return owner_->script.device.wrap_resources; }

    // The real resource behind a wrapped one; any other as it is.
    template <typename resource>
    resource* unwrap(resource* given) const
    {
        // The map is keyed by wrapper, so this is a direct lookup. Null is not a key and comes
        // back as null. The result carries no added reference: it is valid for the duration of the
        // forwarded call, while the wrapper is alive.
        const auto found = wrapped_.find(given);
        return found == wrapped_.end() ? given : static_cast<resource*>(found->second);
    }

    // What the real device handed out, with a real resource that is wrapped
    // swapped for its wrapper.
    template <typename resource>
    HRESULT rewrap(HRESULT result, resource** out) const
    {
        // A failed getter may have left the output unset, so it is not read in that case. A null
        // result on success means that nothing is bound.
        if (FAILED(result) || !out || !*out)
            return result;
        // Here the search runs from the real object to the wrapper, against the map's order, so it
        // visits the entries one by one. Resources that were not wrapped match none of them and
        // stay as the real device returned them.
        for (const auto& [wrapper, real] : wrapped_) {
            if (real == *out) {
                // The getter added a reference to the real object on behalf of the caller. That
                // reference is moved: one is added to the wrapper the caller receives and one is
                // dropped from the real object, which the wrapper itself still keeps alive.
                wrapper->AddRef();
                (*out)->Release();
                *out = static_cast<resource*>(wrapper);
                break;
            }
        }
        return result;
    }

    // Private, so that the object ends through Release. By this time no resource double is left,
    // since each of them holds a reference on the device.
    ~device_double()
    {
        // Keeps the count that the real Release returned. Zero means this was the last reference;
        // a larger value tells a test that something still holds the real device.
        owner_->real_device_releases.push_back(real_->Release());
        if (owner_->newest_device_ == this)
            owner_->newest_device_ = nullptr;
        // Must come last: it may be the final reference on the owner, and the lines above still
        // write to the owner's members.
        owner_->Release();
    }
    device_double(const device_double&) = delete;
    device_double& operator=(const device_double&) = delete;

    // Appends an entry with the arguments packed by to_arg and returns its index. An index, unlike
    // a pointer, stays usable if the log grows and its storage moves before the call is finished.
    template <typename... T>
    size_t record(device_method method, T... args)
    {
        // With recording off the host's calls still obey the script; just the log stays empty. The
        // helpers that take the returned index then do nothing.
        if (!owner_->script.device.record_calls)
            return no_call;
        device_call call;
        call.method = method;
        call.args = {to_arg(args)...};
        owner_->device_calls.push_back(std::move(call));
        return owner_->device_calls.size() - 1;
    }

    device_call* at(size_t call)
    {
        // Valid until the next entry is added or the log is cleared, so callers use the pointer at
        // once and ask again when they need it later. Null covers both no_call and an index past
        // the end.
        return call < owner_->device_calls.size() ? &owner_->device_calls[call] : nullptr;
    }

    // Appends to what the entry already holds. count is the number of floats, not of registers,
    // and values must point to at least that many.
    void attach_floats(size_t call, const float* values, size_t count)
    {
        if (device_call* recorded = at(call))
            recorded->floats.insert(recorded->floats.end(), values, values + count);
    }

    template <typename T>
    void attach_data(size_t call, const T* values, size_t count)
    {
        if (device_call* recorded = at(call))
            for (size_t i = 0; i < count; ++i)
                recorded->data.push_back(static_cast<uint32_t>(values[i]));
    }

    // True when the script hands this call a failure to return; a scripted
    // success is used up and the call goes through.
    bool take_scripted(device_method method, HRESULT* result)
    {
        // Each method has its own queue, used from the front, one entry per call. With D3D_OK and
        // then D3DERR_DEVICELOST queued for present, the first present goes through, the second
        // returns D3DERR_DEVICELOST, and the third finds the queue empty and goes through again.
        auto queue = owner_->script.device.results.find(method);
        if (queue == owner_->script.device.results.end() || queue->second.empty())
            return false;
        const HRESULT next = queue->second.front();
        queue->second.pop_front();
        // Any success code counts here, not D3D_OK alone. The entry has already been removed, so
        // successes serve as spacers that delay a failure to a later call.
        if (SUCCEEDED(next))
            return false;
        *result = next;
        return true;
    }

    // Stores the result in the log entry and returns it, so each path through run, run_elidable
    // and run_create can end with a single call.
    HRESULT finish(size_t call, HRESULT result)
    {
        if (device_call* recorded = at(call))
            recorded->result = result;
        return result;
    }

    // Common path of the logged calls that are neither creations nor elidable. real_call is
    // invoked at most once, and not at all when the script supplies a failure, so the real
    // device's state does not change then.
    template <typename forward>
    HRESULT run(device_method method, size_t call, forward&& real_call)
    {
        HRESULT result;
        if (!take_scripted(method, &result))
            result = real_call();
        return finish(call, result);
    }

    // A call the script lets through still stops here when its kind is
    // elided: it succeeds without reaching the real device.
    template <typename forward>
    HRESULT run_elidable(device_method method, size_t call, bool elide, uint64_t* elided, forward&& real_call)
    {
        HRESULT result;
        // The script is asked before the elision, so queued failures still work when nothing
        // reaches the real device. A call that fails this way is not counted as elided.
        if (!take_scripted(method, &result)) {
            if (elide) {
                if (elided)
                    ++*elided;
                result = D3D_OK;
            } else {
                result = real_call();
            }
        }
        return finish(call, result);
    }

    // Used by the four draw-primitive methods, so that one switch turns off rendering for all of
    // them and elided_draws counts the draws that would otherwise have reached the real device.
    template <typename forward>
    HRESULT run_draw(device_method method, size_t call, forward&& real_call)
    {
        return run_elidable(method, call, owner_->script.device.elide_draws, &owner_->elided_draws, real_call);
    }

    // For calls that hand back an object through out. Templated on the object's type so that the
    // pointer can be cleared without casts for textures, buffers, shaders and the rest.
    template <typename object, typename forward>
    HRESULT run_create(device_method method, size_t call, object** out, forward&& real_call)
    {
        HRESULT result;
        if (take_scripted(method, &result)) {
            // A host that ignores the failure then finds null instead of a stale pointer. On the
            // forwarded path the output is left to the real device.
            if (out)
                *out = nullptr;
            return finish(call, result);
        }
        return finish(call, real_call());
    }

    // Wine presents on a worker thread: an event query issued now is done
    // once every earlier Present has been carried out, so the screen holds
    // the last frame. (Wine's own front-buffer copy cannot serve: it fails
    // for a window partly off the screen.)
    void wait_for_presented_frames()
    {
        // When event queries are not available the method returns at once, and the capture takes
        // whatever is on the screen.
        IDirect3DQuery9* query = nullptr;
        if (FAILED(real_->CreateQuery(D3DQUERYTYPE_EVENT, &query)) || !query)
            return;
        if (SUCCEEDED(query->Issue(D3DISSUE_END))) {
            // Polls at most 5000 times with a sleep of 1 ms or more between polls, so a query that
            // does not complete cannot hang the test. The flush flag pushes queued commands to the
            // worker; without it the event might not be processed. An error from GetData also ends
            // the loop, as it is not S_FALSE.
            for (int tries = 0; tries < 5000 && query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++tries)
                Sleep(1);
        }
        query->Release();
    }

    // The desktop as GDI sees it, which under Wine includes what OpenGL drew
    // into the windows, into a desktop-sized A8R8G8B8 system-memory surface.
    HRESULT capture_front_buffer(UINT swap_chain, IDirect3DSurface9* destination)
    {
        // All arguments are checked before the wait and before any GDI object is made, so a
        // rejected call costs nothing and leaves nothing to clean up.
        if (!destination || swap_chain >= real_->GetNumberOfSwapChains())
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc;
        if (FAILED(destination->GetDesc(&desc)) || desc.Format != D3DFMT_A8R8G8B8 || desc.Pool != D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
        D3DDISPLAYMODE mode;
        // The copy is made one to one, without scaling, so the surface must have exactly the size
        // of the display mode. For a 1024 by 768 mode, a 1024 by 600 surface is refused.
        if (FAILED(real_->GetDisplayMode(swap_chain, &mode)) || desc.Width != mode.Width ||
            desc.Height != mode.Height)
            return D3DERR_INVALIDCALL;
        const int width = static_cast<int>(desc.Width);
        const int height = static_cast<int>(desc.Height);
        // Has to come before the blit: a present that is still queued would leave the previous
        // frame on the screen and in the capture.
        wait_for_presented_frames();

        HDC screen = GetDC(nullptr);
        if (!screen)
            return E_FAIL;
        // The screen is copied into a bitmap whose memory can be read directly, and from there
        // into the surface. A failure in any step leaves result at E_FAIL and still runs the
        // cleanup below.
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        HRESULT result = E_FAIL;
        if (bitmap && bits) {
            HGDIOBJ previous = SelectObject(memory, bitmap);
            const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
            // GDI may batch drawing calls. The flush makes sure the blit has finished before its
            // pixels are read straight from the bitmap's memory.
            GdiFlush();
            D3DLOCKED_RECT locked;
            if (copied && SUCCEEDED(destination->LockRect(&locked, nullptr, 0))) {
                const uint32_t* source = static_cast<const uint32_t*>(bits);
                for (int y = 0; y < height; ++y) {
                    // The locked surface advances by its pitch in bytes, which may exceed width *
                    // 4, whereas the 32-bit bitmap has no padding between rows. At width 1024, the
                    // pixel at x 3 of row 2 is source[2051].
                    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                                static_cast<size_t>(y) * locked.Pitch);
                    // GDI does not supply a meaningful top byte for these pixels, so alpha is
                    // forced to 0xFF: a source value of 0x00336699 is stored as 0xFF336699.
                    for (int x = 0; x < width; ++x)
                        row[x] = source[static_cast<size_t>(y) * width + x] | 0xFF000000u;
                }
                destination->UnlockRect();
                result = D3D_OK;
            }
            // The old bitmap goes back first because a bitmap cannot be deleted while it is
            // selected into a device context. The order below follows from that: bitmap, memory
            // context, then the screen context.
            SelectObject(memory, previous);
        }
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return result;
    }

    // Counted reference, taken in the constructor, since the script and the log are read through
    // it on nearly every call.
    direct3d_double* owner_;
    // The host's adapter number, not the real one. Caps rewriting and GetCreationParameters depend
    // on the difference.
    UINT adapter_;
    D3DDEVTYPE device_type_;
    IDirect3DDevice9* real_;
    ULONG references_ = 1;
    // Wrapped resources, each to its real one. Only the host's thread makes
    // and binds wrapped resources: no lock.
    std::map<IUnknown*, IUnknown*> wrapped_;
};

template <typename resource_interface>
resource_double<resource_interface>::resource_double(device_double* device, resource_interface* real)
    : device_(device), real_(real)
{
    // Keeps the device double alive and enters the pair into its map. From here on, setters can
    // find the real resource and getters can find this wrapper.
    device_->AddRef();
    device_->wrapped_[this] = real_;
}

template <typename resource_interface>
resource_double<resource_interface>::~resource_double()
{
    // The entry is removed before the real resource is released, so the map does not keep a
    // pointer to a freed object. The device comes last, because its release may destroy the device
    // double together with the map.
    device_->wrapped_.erase(this);
    real_->Release();
    device_->Release();
}

// Returns the device double, so code that reaches the device through a resource stays within the
// log and the script. The caller owns the added reference.
template <typename resource_interface>
HRESULT STDMETHODCALLTYPE resource_double<resource_interface>::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

template <typename resource_interface>
void STDMETHODCALLTYPE resource_double<resource_interface>::PreLoad()
{
    // PreLoad returns nothing, so there is no result to script: the call is logged and then
    // forwarded unconditionally. The logged argument is the wrapper, the same pointer the host
    // holds.
    device_->record(device_method::preload, static_cast<resource_interface*>(this));
    real_->PreLoad();
}

HRESULT STDMETHODCALLTYPE vertex_buffer_double::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    // The buffer comes first among the logged arguments, so offset is args[1], size is args[2] and
    // flags is args[4]. args[3] is the address of the caller's pointer, not the locked memory.
    const size_t call = device_->record(device_method::lock_vertex_buffer, this, offset, size, data, flags);
    // On a scripted failure the real buffer is not locked and data is not written, so a host that
    // calls Unlock anyway does so on an unlocked buffer.
    return device_->run(device_method::lock_vertex_buffer, call,
                        [&] { return real_->Lock(offset, size, data, flags); });
}

HRESULT STDMETHODCALLTYPE vertex_buffer_double::Unlock()
{
    const size_t call = device_->record(device_method::unlock_vertex_buffer, this);
    return device_->run(device_method::unlock_vertex_buffer, call, [&] { return real_->Unlock(); });
}

// ---------------------------------------------------------------------------
// The Direct3D double.

direct3d_double::direct3d_double(IDirect3D9* real) : real_(real)
{
    newest_direct3d = this;
}

direct3d_double::~direct3d_double()
{
    real_->Release();
    if (newest_direct3d == this)
        newest_direct3d = nullptr;
}

// Takes over the caller's reference on real, which the destructor releases; the caller should not
// release it separately. Null in gives null out, so the result of a failed create can be passed
// straight in.
direct3d_double* direct3d_double::wrap(IDirect3D9* real)
{
    return real ? new direct3d_double(real) : nullptr;
}

// Null before the first double is made and again once the newest is destroyed, even if an older
// one is still alive. No reference is added.
direct3d_double* direct3d_double::latest()
{
    return newest_direct3d;
}

direct3d_double* wrap_direct3d(IDirect3D9* real)
{
    return direct3d_double::wrap(real);
}

// The newest living device double, or null, without an added reference. Destroying the newest one
// does not bring back an earlier device.
IDirect3DDevice9* direct3d_double::device() const
{
    return newest_device_;
}

// Calls made on this pointer skip both the log and the script, which lets a test inspect or change
// real state without disturbing what it measures.
IDirect3DDevice9* direct3d_double::real_device() const
{
    return newest_device_ ? newest_device_->real() : nullptr;
}

// Counts the entries now in the log, including calls that failed or were elided. Calls made while
// record_calls was off are not among them.
size_t direct3d_double::count(device_method method) const
{
    size_t found = 0;
    for (const device_call& call : device_calls)
        found += call.method == method;
    return found;
}

// Meant for a mark taken earlier from device_calls.size(): with 10 entries at the mark and 13 now,
// it returns the last three. The minimum keeps a mark beyond the end, as after the log was
// cleared, from forming an invalid iterator; the result is then empty.
std::vector<device_call> direct3d_double::calls_since(size_t first) const
{
    return std::vector<device_call>(device_calls.begin() + std::ptrdiff_t(std::min(first, device_calls.size())),
                                    device_calls.end());
}

// Returns copies in call order, so they stay valid while the log grows or is cleared.
std::vector<device_call> direct3d_double::calls_of(device_method method) const
{
    std::vector<device_call> found;
    for (const device_call& call : device_calls)
        if (call.method == method)
            found.push_back(call);
    return found;
}

// Tests against the scripted count when there is one, so a host can be shown more or fewer
// adapters than the machine has. Methods that take an adapter number check it here before they
// consult the script or the real object.
bool direct3d_double::valid_adapter(UINT adapter)
{
    return adapter < GetAdapterCount();
}

// Translates a host adapter number into one the real Direct3D knows. An explicit mapping wins;
// otherwise a number that exists is kept and one that does not becomes 0. With a scripted count of
// 2 on a machine with one adapter, adapter 1 is answered by real adapter 0.
UINT direct3d_double::real_adapter(UINT adapter)
{
    const adapter_script* scripted = adapter_script_of(adapter);
    if (scripted && scripted->real_adapter)
        return *scripted->real_adapter;
    return adapter < real_->GetAdapterCount() ? adapter : 0;
}

// Null means that nothing is scripted for the adapter. Looks it up with find so that asking does
// not create an empty entry in the map.
const adapter_script* direct3d_double::adapter_script_of(UINT adapter) const
{
    const auto found = script.adapters.find(adapter);
    return found == script.adapters.end() ? nullptr : &found->second;
}

// Changes caps the real object has already filled in; used by both GetDeviceCaps methods so that
// their answers agree.
void direct3d_double::rewrite_caps(UINT adapter, D3DDEVTYPE device_type, D3DCAPS9* caps)
{
    // The real answer describes the adapter it was mapped to, so the ordinals are corrected. Host
    // adapter 1 backed by real adapter 0 reports itself as 1, as its own master and as the only
    // member of its group, since the real grouping would refer to real adapter numbers.
    if (real_adapter(adapter) != adapter) {
        caps->AdapterOrdinal = adapter;
        caps->MasterAdapterOrdinal = adapter;
        caps->AdapterOrdinalInGroup = 0;
        caps->NumberOfAdaptersInGroup = 1;
    }
    const adapter_script* scripted = adapter_script_of(adapter);
    // The scripted limits describe the hardware device. Other device types, such as the reference
    // rasterizer, keep the real caps.
    if (scripted && device_type == D3DDEVTYPE_HAL)
        apply_caps_script(scripted->caps, *caps);
}

// Returns the double for its own interfaces, refuses the Ex one, and lets the real object answer
// the rest.
HRESULT STDMETHODCALLTYPE direct3d_double::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3D9))) {
        *object = static_cast<IDirect3D9*>(this);
        AddRef();
        return S_OK;
    }
    // The real Ex object would bypass the script.
    if (IsEqualGUID(riid, __uuidof(IDirect3D9Ex))) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return real_->QueryInterface(riid, object);
}

ULONG STDMETHODCALLTYPE direct3d_double::AddRef()
{
    return ++references_;
}

// Separate from the real object's count, which holds the double's one reference. Device doubles
// hold references too, so the object outlives the host's last release while a device is alive.
ULONG STDMETHODCALLTYPE direct3d_double::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE direct3d_double::RegisterSoftwareDevice(void* initialize_function)
{
    return real_->RegisterSoftwareDevice(initialize_function);
}

UINT STDMETHODCALLTYPE direct3d_double::GetAdapterCount()
{
    return script.adapter_count ? *script.adapter_count : real_->GetAdapterCount();
}

HRESULT STDMETHODCALLTYPE direct3d_double::GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                                D3DADAPTER_IDENTIFIER9* identifier)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    return real_->GetAdapterIdentifier(real_adapter(adapter), flags, identifier);
}

UINT STDMETHODCALLTYPE direct3d_double::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (!valid_adapter(adapter))
        return 0;
    // A mode list scripted for a format replaces the real one entirely. An empty list reports zero
    // modes, which hides the format, whereas a format without a list is still answered by the real
    // adapter.
    if (const adapter_script* scripted = adapter_script_of(adapter)) {
        const auto modes = scripted->modes.find(format);
        if (modes != scripted->modes.end())
            return static_cast<UINT>(modes->second.size());
    }
    return real_->GetAdapterModeCount(real_adapter(adapter), format);
}

HRESULT STDMETHODCALLTYPE direct3d_double::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                                            D3DDISPLAYMODE* out)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    // Must choose between script and real adapter exactly as GetAdapterModeCount does, since hosts
    // loop from 0 to that count. With three scripted modes, indices 0 to 2 succeed and 3 is an
    // invalid call.
    if (const adapter_script* scripted = adapter_script_of(adapter)) {
        const auto modes = scripted->modes.find(format);
        if (modes != scripted->modes.end()) {
            if (!out || mode >= modes->second.size())
                return D3DERR_INVALIDCALL;
            *out = modes->second[mode];
            return D3D_OK;
        }
    }
    return real_->EnumAdapterModes(real_adapter(adapter), format, mode, out);
}

HRESULT STDMETHODCALLTYPE direct3d_double::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    const adapter_script* scripted = adapter_script_of(adapter);
    // Changes just what is reported. The actual desktop keeps its mode, and GetDisplayMode on a
    // device still returns the real device's answer.
    if (scripted && scripted->desktop_mode) {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = *scripted->desktop_mode;
        return D3D_OK;
    }
    return real_->GetAdapterDisplayMode(real_adapter(adapter), out);
}

HRESULT STDMETHODCALLTYPE direct3d_double::CheckDeviceType(UINT adapter, D3DDEVTYPE device_type,
                                                           D3DFORMAT adapter_format, D3DFORMAT back_buffer_format,
                                                           BOOL windowed)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    const adapter_script* scripted = adapter_script_of(adapter);
    if (scripted && device_type == D3DDEVTYPE_HAL) {
        // The first rule that matches decides, so a specific rule must be put before a general one
        // with any_format. When none matches, the real adapter answers.
        for (const device_type_rule& rule : scripted->device_type_rules)
            if (format_matches(rule.adapter_format, adapter_format) &&
                format_matches(rule.back_buffer_format, back_buffer_format) &&
                windowed_matches(rule.windowed, windowed))
                return rule.result;
    }
    return real_->CheckDeviceType(real_adapter(adapter), device_type, adapter_format, back_buffer_format, windowed);
}

HRESULT STDMETHODCALLTYPE direct3d_double::CheckDeviceFormat(UINT adapter, D3DDEVTYPE device_type,
                                                             D3DFORMAT adapter_format, DWORD usage,
                                                             D3DRESOURCETYPE resource_type, D3DFORMAT check_format)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    const adapter_script* scripted = adapter_script_of(adapter);
    if (scripted && device_type == D3DDEVTYPE_HAL) {
        for (const format_rule& rule : scripted->format_rules) {
            // A rule without a resource type applies to all of them.
            if (rule.resource_type && *rule.resource_type != resource_type)
                continue;
            // A usage of zero in the rule matches every query. Otherwise one shared bit is enough,
            // so a rule for two usages also applies to a query that asks for just one of them.
            if (rule.usage && !(rule.usage & usage))
                continue;
            const bool listed = rule.formats.count(check_format) != 0;
            // One comparison serves both kinds of rule. A deny rule for DXT1 has outside false and
            // matches when DXT1 is asked. An allow-only rule for A8R8G8B8 has outside true, so
            // asking for DXT1 matches it and asking for A8R8G8B8 moves on to the next rule, then
            // to the real adapter.
            if (listed != rule.outside)
                return rule.result;
        }
    }
    return real_->CheckDeviceFormat(real_adapter(adapter), device_type, adapter_format, usage, resource_type,
                                    check_format);
}

HRESULT STDMETHODCALLTYPE direct3d_double::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE device_type,
                                                                      D3DFORMAT surface_format, BOOL windowed,
                                                                      D3DMULTISAMPLE_TYPE type,
                                                                      DWORD* quality_levels)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    const adapter_script* scripted = adapter_script_of(adapter);
    if (scripted && device_type == D3DDEVTYPE_HAL) {
        for (const multisample_rule& rule : scripted->multisample_rules) {
            if (format_matches(rule.surface_format, surface_format) && windowed_matches(rule.windowed, windowed) &&
                (!rule.type || *rule.type == type)) {
                // The number of quality levels is written just for a supported type and when the
                // caller wants it; a rule that refuses leaves the caller's variable as it was.
                if (SUCCEEDED(rule.result) && quality_levels)
                    *quality_levels = rule.quality_levels;
                return rule.result;
            }
        }
    }
    return real_->CheckDeviceMultiSampleType(real_adapter(adapter), device_type, surface_format, windowed, type,
                                             quality_levels);
}

HRESULT STDMETHODCALLTYPE direct3d_double::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE device_type,
                                                                  D3DFORMAT adapter_format,
                                                                  D3DFORMAT render_target_format,
                                                                  D3DFORMAT depth_stencil_format)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    const adapter_script* scripted = adapter_script_of(adapter);
    if (scripted && device_type == D3DDEVTYPE_HAL) {
        // All three formats must match, with any_format as a wildcard for each. The first matching
        // rule decides.
        for (const depth_stencil_rule& rule : scripted->depth_stencil_rules)
            if (format_matches(rule.adapter_format, adapter_format) &&
                format_matches(rule.render_target_format, render_target_format) &&
                format_matches(rule.depth_stencil_format, depth_stencil_format))
                return rule.result;
    }
    return real_->CheckDepthStencilMatch(real_adapter(adapter), device_type, adapter_format, render_target_format,
                                         depth_stencil_format);
}

HRESULT STDMETHODCALLTYPE direct3d_double::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE device_type,
                                                                       D3DFORMAT source_format,
                                                                       D3DFORMAT target_format)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    const adapter_script* scripted = adapter_script_of(adapter);
    if (scripted && device_type == D3DDEVTYPE_HAL) {
        // Source and target are matched in the order given, so a rule for one direction says
        // nothing about the reverse conversion.
        for (const format_conversion_rule& rule : scripted->format_conversion_rules)
            if (format_matches(rule.source_format, source_format) && format_matches(rule.target_format, target_format))
                return rule.result;
    }
    return real_->CheckDeviceFormatConversion(real_adapter(adapter), device_type, source_format, target_format);
}

HRESULT STDMETHODCALLTYPE direct3d_double::GetDeviceCaps(UINT adapter, D3DDEVTYPE device_type, D3DCAPS9* caps)
{
    if (!valid_adapter(adapter))
        return D3DERR_INVALIDCALL;
    // Looks the entry up directly instead of through adapter_script_of, which returns a const
    // pointer, because the queue of results is consumed here.
    const auto found = script.adapters.find(adapter);
    adapter_script* scripted = found == script.adapters.end() ? nullptr : &found->second;
    if (scripted && device_type == D3DDEVTYPE_HAL) {
        std::deque<HRESULT>& results = scripted->caps.results;
        // While the queue has entries, the standing failure is not looked at. With D3D_OK queued
        // and failure set to D3DERR_NOTAVAILABLE, the first query gets real caps and the later
        // ones fail. A queued failure returns before caps is written.
        if (!results.empty()) {
            const HRESULT next = results.front();
            results.pop_front();
            if (FAILED(next))
                return next;
        } else if (FAILED(scripted->caps.failure)) {
            return scripted->caps.failure;
        }
    }
    const HRESULT result = real_->GetDeviceCaps(real_adapter(adapter), device_type, caps);
    if (SUCCEEDED(result) && caps)
        rewrite_caps(adapter, device_type, caps);
    return result;
}

HMONITOR STDMETHODCALLTYPE direct3d_double::GetAdapterMonitor(UINT adapter)
{
    if (!valid_adapter(adapter))
        return nullptr;
    return real_->GetAdapterMonitor(real_adapter(adapter));
}

HRESULT STDMETHODCALLTYPE direct3d_double::CreateDevice(UINT adapter, D3DDEVTYPE device_type, HWND focus_window,
                                                        DWORD behavior_flags, D3DPRESENT_PARAMETERS* parameters,
                                                        IDirect3DDevice9** device)
{
    // Captures the request before anything can change it, above all before the presentation
    // rewrite. The parameters stay zeroed when the host passed none.
    create_device_call call = {adapter, device_type, focus_window, behavior_flags, {}, D3D_OK};
    if (parameters)
        call.parameters = *parameters;

    // The lambda gives every early return the same exit, so rejected and scripted calls are logged
    // with their result just like successful ones.
    const HRESULT result = [&]() -> HRESULT {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (!valid_adapter(adapter))
            return D3DERR_INVALIDCALL;
        const adapter_script* scripted = adapter_script_of(adapter);
        // A lasting failure of this adapter's hardware device. It is tested before the shared
        // queue, so a call refused here does not use up a queued result.
        if (scripted && device_type == D3DDEVTYPE_HAL && FAILED(scripted->create_device_failure))
            return scripted->create_device_failure;
        // One queue for all adapters, with one entry used per call that gets this far. A success
        // lets the call continue, so D3D_OK followed by a failure makes the second creation fail.
        if (!script.create_device_results.empty()) {
            const HRESULT next = script.create_device_results.front();
            script.create_device_results.pop_front();
            if (FAILED(next))
                return next;
        }
        // Changes the host's own structure just before the real call, once the scripted refusals
        // are past. The real device may then also fill in fields such as the back buffer size,
        // which the host reads from the same structure.
        if (parameters && script.rewrite_presentation)
            script.rewrite_presentation(*parameters);
        IDirect3DDevice9* real_device = nullptr;
        const HRESULT created = real_->CreateDevice(real_adapter(adapter), device_type, focus_window,
                                                    behavior_flags, parameters, &real_device);
        // A success code without a device is turned into a failure, so the wrapper is not built
        // around a null pointer.
        if (FAILED(created) || !real_device)
            return FAILED(created) ? created : D3DERR_NOTAVAILABLE;
        *device = new device_double(this, adapter, device_type, real_device);
        return created;
    }();

    call.result = result;
    create_device_calls.push_back(call);
    return result;
}

// ---------------------------------------------------------------------------
// Rules and profiles.

format_rule deny_formats(std::set<D3DFORMAT> formats, std::optional<D3DRESOURCETYPE> resource_type)
{
    // With outside left unset, the rule matches the listed formats. Its result and usage keep the
    // defaults of format_rule; a caller can change them on the returned rule.
    format_rule rule;
    rule.resource_type = resource_type;
    rule.formats = std::move(formats);
    return rule;
}

format_rule allow_only_formats(std::set<D3DFORMAT> formats, std::optional<D3DRESOURCETYPE> resource_type)
{
    // Same rule with the test inverted: it matches the formats that are not listed. The listed
    // ones are not granted by it; they go on to later rules and the real adapter, which may still
    // refuse them.
    format_rule rule = deny_formats(std::move(formats), resource_type);
    rule.outside = true;
    return rule;
}

// Leaves the script as it is, so that tests that take a profile can also be run against the
// unmodified adapter.
void profile_real_adapter(direct3d_script&) {}

// Models a card that requires power-of-two textures up to 1024 by 1024 with an aspect ratio of 8
// at most: 1024 by 128 is within the limits and 1024 by 64 is not. Transform and lighting and
// vertex shaders are reported as absent, so a host that follows the caps must use software vertex
// processing.
void profile_old_pow2_card(direct3d_script& script, UINT adapter)
{
    caps_script& caps = script.adapters[adapter].caps;
    caps.texture_size_caps = D3DPTEXTURECAPS_POW2;
    caps.max_texture_aspect_ratio = 8;
    caps.max_texture_width = 1024;
    caps.max_texture_height = 1024;
    caps.hardware_transform = false;
    caps.pure_device = false;
    caps.vertex_shader_version = 0;
    caps.max_vertex_shader_const = 0;
}

// Refuses the five DXT formats for every resource type and usage. The rule is appended, so rules
// already in the list are tried first.
void profile_no_dxt_card(direct3d_script& script, UINT adapter)
{
    script.adapters[adapter].format_rules.push_back(
        deny_formats({D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}));
}

// Two adapters on top of one real one. Hardware caps queries and device creation on adapter 0
// fail, while adapter 1 is backed by real adapter 0 and works. A host that tries the adapters in
// order has to move on to the second to get a device.
void profile_two_adapters(direct3d_script& script)
{
    script.adapter_count = 2;
    adapter_script& broken = script.adapters[0];
    broken.caps.failure = D3DERR_NOTAVAILABLE;
    broken.create_device_failure = D3DERR_NOTAVAILABLE;
    script.adapters[1].real_adapter = 0;
}

// Both bits together tell the host that textures of other sizes are allowed under restrictions,
// such as clamped addressing and no mipmaps; POW2 alone would rule them out.
void profile_conditional_nonpow2(direct3d_script& script, UINT adapter)
{
    script.adapters[adapter].caps.texture_size_caps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
}

// With both bits set, a texture must have equal sides that are powers of two: 256 by 256 fits the
// caps, 256 by 128 does not. The maximum sizes stay those of the real adapter.
void profile_square_only(direct3d_script& script, UINT adapter)
{
    script.adapters[adapter].caps.texture_size_caps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
}

// Models a card that transforms and lights in hardware but has no vertex shaders there. Blending
// is limited to two matrices, and a highest matrix index of 0 means no indexed blending, so
// skinning with more matrices or with a palette needs software vertex processing. Clearing the
// pure device bit matters because a pure device cannot switch to software processing.
void profile_mixed_vertex_processing(direct3d_script& script, UINT adapter)
{
    caps_script& caps = script.adapters[adapter].caps;
    caps.hardware_transform = true;
    caps.pure_device = false;
    caps.max_vertex_blend_matrices = 2;
    caps.max_vertex_blend_matrix_index = 0;
    caps.vertex_shader_version = 0;
    caps.max_vertex_shader_const = 0;
}
