// The Direct3D 9 double over the real runtime: what a script rewrites shows
// through, everything else still comes from the real adapter and device,
// and every reference is given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "tests/win/direct3d_double.h"

namespace {

// Shared by the registration and by the window creation below. The two must name the same class,
// or CreateWindowExA finds none and fails.
const char window_class_name[] = "direct3d_double_tests";

LRESULT CALLBACK test_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcA(window, message, wparam, lparam);
}

// A borderless window: with no window manager on the virtual display its
// client area is exactly where it is put.
HWND create_test_window(int x, int y, int size, bool visible)
{
    // A function-local static, so the class is registered on the first call only and the atom is
    // kept for the life of the process. A second registration of the same name in one process
    // would fail. A failed one is kept too: every later call then returns nullptr without trying
    // again.
    static const ATOM registered = [] {
        WNDCLASSA window_class = {};
        window_class.lpfnWndProc = test_window_procedure;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = window_class_name;
        return RegisterClassA(&window_class);
    }();
    if (!registered)
        return nullptr;
    // WS_POPUP gives the window no frame, so the size passed is the client size as well: 64 yields
    // a 64 by 64 client area that matches the 64 by 64 back buffer the tests ask for.
    HWND window = CreateWindowExA(0, window_class_name, "", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, size, size,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // UpdateWindow sends a pending paint message at once instead of leaving it for the message
    // loop. A hidden window has nothing to paint.
    if (window && visible)
        UpdateWindow(window);
    return window;
}

// Handles all that is queued for this thread and returns when the queue is empty. PeekMessageA
// does not block as GetMessage would, so a test may call this at any time, even with nothing
// waiting.
void pump_messages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Settings shared by device creation and by Reset. What is not named stays zero, which means no
// multisampling and no automatic depth buffer; for that reason the tests clear with
// D3DCLEAR_TARGET alone. D3DFMT_UNKNOWN takes the display format in windowed mode, and the
// immediate interval keeps Present from waiting for the vertical blank.
D3DPRESENT_PARAMETERS windowed_parameters(HWND window, UINT size)
{
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = size;
    parameters.BackBufferHeight = size;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// The colour of one pixel of the render target, read back through system
// memory.
bool read_render_target_pixel(IDirect3DDevice9* device, UINT x, UINT y, D3DCOLOR* colour)
{
    // GetRenderTarget adds a reference to the surface it hands out, and the single release at the
    // end covers every path after this one. The pixel is written to the caller only when the
    // result is true.
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)))
        return false;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    bool read = false;
    // A render target in video memory is not locked directly. GetRenderTargetData copies it into a
    // system-memory surface, which has to be of the same size and format, so both are taken from
    // the target's own description.
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->GetRenderTargetData(target, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // Rows are Pitch bytes apart, which may be more than the width times four. With a
            // pitch of 256, pixel (32, 32) lies at 32 * 256 + 32 * 4 = byte 8320.
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            // Takes four bytes per pixel, so it fits 32-bit formats only. In an X8R8G8B8 target
            // the top byte carries no colour, hence the mask of 0xFFFFFF in the callers.
            std::memcpy(colour, row + static_cast<size_t>(x) * 4, sizeof *colour);
            copy->UnlockRect();
            read = true;
        }
        copy->Release();
    }
    target->Release();
    return read;
}

// Gives each test a double wrapped around the real runtime, a hidden window and, on request, a
// device. Tests set d3d->script, call through d3d or device, and compare with what real answers
// directly. TearDown then takes everything down in dependency order and checks that each count
// reaches zero, so a test that leaks a reference fails there even if its own checks passed.
class direct3d_double_test : public ::testing::Test {
protected:
    // A skip or a failed assertion here returns early, and the test body does not run. TearDown
    // still does, so the members start as null and are tested there one by one.
    void SetUp() override
    {
        real = create_real_direct3d();
        if (!real)
            GTEST_SKIP() << "no Direct3D 9 runtime";
        // The test's own hold on the real object shows whether the double
        // lets go of its one reference.
        real->AddRef();
        // The double takes over the reference that create_real_direct3d returned. The one added
        // just above belongs to the fixture and keeps real usable for direct comparison throughout
        // the test.
        d3d = direct3d_double::wrap(real);
        window = create_test_window(0, 0, 64, false);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        // The device goes first because it holds a reference to the Direct3D object it came from.
        // Released the other way round, d3d would not reach zero here.
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            // Each value is what the real device's own count came to when a device double let go
            // of it. Anything above zero means that some resource or wrapper still held the real
            // device.
            for (ULONG left : d3d->real_device_releases) {
                EXPECT_EQ(left, 0u);
            }
            EXPECT_EQ(d3d->Release(), 0u);
        }
        // This is the fixture's own reference. It is the last one only if the double has already
        // given back the one it was wrapped with.
        if (real) {
            EXPECT_EQ(real->Release(), 0u);
        }
        if (window)
            DestroyWindow(window);
        // Drains what is still queued for the thread, so that it does not carry over into the next
        // test.
        pump_messages();
    }

    // Creates through the double, so the script and the call log both take part. The result lands
    // in the device member, which must be null or already released: a second call overwrites the
    // pointer and would lose the first reference.
    HRESULT create_device(UINT adapter = 0, DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    {
        D3DPRESENT_PARAMETERS parameters = windowed_parameters(window, 64);
        return d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, flags, &parameters, &device);
    }

    // Asks the real object, so the script has no part in the answer. EXPECT is used because an
    // ASSERT cannot return from a function that yields a value; on failure the caller gets the
    // zeroed structure.
    D3DCAPS9 real_caps()
    {
        D3DCAPS9 caps = {};
        EXPECT_EQ(real->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
        return caps;
    }

    // Bypasses the double; used as the yardstick for whatever a script should leave alone.
    IDirect3D9* real = nullptr;
    direct3d_double* d3d = nullptr;
    // The device double, not the real device behind it. A test that releases it itself must set it
    // back to null, or TearDown releases it again.
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
};

// ---------------------------------------------------------------------------
// Capabilities

struct caps_case {
    const char* name;
    // Fills in the script for one adapter. It is run on a fresh script for each case, so the cases
    // do not build on one another.
    void (*profile)(direct3d_script&, UINT adapter);
    // Only the three size-related bits of TextureCaps are expected here. The remaining bits are
    // compared with the real ones separately.
    DWORD texture_size_bits;
    DWORD max_aspect_ratio;
    DWORD max_width;
    DWORD max_height;
    // This and pure_device say whether the matching DevCaps bit is expected to be set; they are
    // compared as truth values, not as bit masks.
    bool hardware_transform;
    bool pure_device;
    DWORD blend_matrices;
    DWORD blend_matrix_index;
    DWORD vertex_shader_version;
    DWORD vertex_shader_constants;
};

TEST_F(direct3d_double_test, profiles_rewrite_the_caps_of_the_adapter_and_of_its_device)
{
    // Read before any profile is applied. A case puts these values wherever its profile should
    // leave a field alone, so the table holds on whatever adapter runs the test.
    const D3DCAPS9 real_values = real_caps();
    // Splits TextureCaps in two. Within the mask a profile decides, outside it the real bits must
    // survive, so a profile that replaced the whole word would be caught.
    constexpr DWORD size_bits = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_SQUAREONLY;
    const bool real_transform = (real_values.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool real_pure = (real_values.DevCaps & D3DDEVCAPS_PUREDEVICE) != 0;
    // The first row replaces nearly every listed field, the two middle rows only the size bits.
    // The last keeps the texture limits and turns hardware transform on, with two blend matrices,
    // no indexed blending and no vertex shaders.
    const caps_case cases[] = {
        {"old pow2 card", profile_old_pow2_card, D3DPTEXTURECAPS_POW2, 8, 1024, 1024, false, false,
         real_values.MaxVertexBlendMatrices, real_values.MaxVertexBlendMatrixIndex, 0, 0},
        {"conditional non-pow2", profile_conditional_nonpow2,
         D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, real_values.MaxTextureAspectRatio,
         real_values.MaxTextureWidth, real_values.MaxTextureHeight, real_transform, real_pure,
         real_values.MaxVertexBlendMatrices, real_values.MaxVertexBlendMatrixIndex, real_values.VertexShaderVersion,
         real_values.MaxVertexShaderConst},
        {"square only", profile_square_only, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY,
         real_values.MaxTextureAspectRatio, real_values.MaxTextureWidth, real_values.MaxTextureHeight, real_transform,
         real_pure, real_values.MaxVertexBlendMatrices, real_values.MaxVertexBlendMatrixIndex,
         real_values.VertexShaderVersion, real_values.MaxVertexShaderConst},
        {"mixed vertex processing", profile_mixed_vertex_processing, real_values.TextureCaps & size_bits,
         real_values.MaxTextureAspectRatio, real_values.MaxTextureWidth, real_values.MaxTextureHeight, true, false, 2,
         0, 0, 0},
    };
    for (const caps_case& expected : cases) {
        SCOPED_TRACE(expected.name);
        // Starts from an empty script. Without this the 1024 limit of the first case would still
        // be in force in the second, which expects the real limit.
        d3d->script = direct3d_script();
        expected.profile(d3d->script, 0);
        ASSERT_EQ(create_device(), D3D_OK);

        D3DCAPS9 from_adapter = {};
        D3DCAPS9 from_device = {};
        ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &from_adapter), D3D_OK);
        ASSERT_EQ(device->GetDeviceCaps(&from_device), D3D_OK);
        // An application may ask either the adapter or the device, and both must tell the same
        // story, so the same checks run on both answers.
        for (const D3DCAPS9& caps : {from_adapter, from_device}) {
            EXPECT_EQ(caps.TextureCaps & size_bits, expected.texture_size_bits);
            // The other texture bits are the real ones.
            EXPECT_EQ(caps.TextureCaps & ~size_bits, real_values.TextureCaps & ~size_bits);
            EXPECT_EQ(caps.MaxTextureAspectRatio, expected.max_aspect_ratio);
            EXPECT_EQ(caps.MaxTextureWidth, expected.max_width);
            EXPECT_EQ(caps.MaxTextureHeight, expected.max_height);
            EXPECT_EQ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, expected.hardware_transform);
            EXPECT_EQ((caps.DevCaps & D3DDEVCAPS_PUREDEVICE) != 0, expected.pure_device);
            // Apart from the two bits checked above, the device capabilities must be the real
            // ones, bit for bit.
            EXPECT_EQ(caps.DevCaps & ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE),
                      real_values.DevCaps & ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE));
            EXPECT_EQ(caps.MaxVertexBlendMatrices, expected.blend_matrices);
            EXPECT_EQ(caps.MaxVertexBlendMatrixIndex, expected.blend_matrix_index);
            EXPECT_EQ(caps.VertexShaderVersion, expected.vertex_shader_version);
            EXPECT_EQ(caps.MaxVertexShaderConst, expected.vertex_shader_constants);
            EXPECT_EQ(caps.PixelShaderVersion, real_values.PixelShaderVersion);
            EXPECT_EQ(caps.MaxSimultaneousTextures, real_values.MaxSimultaneousTextures);
        }
        // Each case needs its own device. Clearing the pointer keeps TearDown from releasing it
        // twice; whether the real device went with it is still checked there, through
        // real_device_releases.
        device->Release();
        device = nullptr;
    }
}

TEST_F(direct3d_double_test, single_fields_and_the_rewrite_callback_reach_the_caps)
{
    const D3DCAPS9 real_values = real_caps();
    // Refers into the current script, so it is used only before the script is replaced further
    // down.
    caps_script& caps = d3d->script.adapters[0].caps;
    // Zero is a scripted value like any other. The double must report it and not take it for a
    // field left unset.
    caps.max_texture_aspect_ratio = 0;
    caps.primitive_misc_caps = D3DPMISCCAPS_CLIPTLVERTS;
    caps.pure_device = true;
    // The callback gets the whole structure, so it can reach fields by name that have no scripted
    // member set here. Its change has to show alongside those made by the single fields.
    caps.rewrite = [](D3DCAPS9& rewritten) { rewritten.MaxSimultaneousTextures = 1; };

    D3DCAPS9 scripted = {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &scripted), D3D_OK);
    EXPECT_EQ(scripted.MaxTextureAspectRatio, 0u);
    EXPECT_EQ(scripted.PrimitiveMiscCaps, DWORD(D3DPMISCCAPS_CLIPTLVERTS));
    EXPECT_NE(scripted.DevCaps & D3DDEVCAPS_PUREDEVICE, 0u);
    EXPECT_EQ(scripted.MaxSimultaneousTextures, 1u);
    EXPECT_EQ(scripted.MaxTextureWidth, real_values.MaxTextureWidth);

    // Without a script the caps are the real ones to the byte.
    d3d->script = direct3d_script();
    profile_real_adapter(d3d->script);
    D3DCAPS9 unscripted = {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &unscripted), D3D_OK);
    // Both structures start zeroed, so a byte comparison covers every field, including those the
    // test does not name.
    EXPECT_EQ(std::memcmp(&unscripted, &real_values, sizeof unscripted), 0);
}

// ---------------------------------------------------------------------------
// Adapters and modes

TEST_F(direct3d_double_test, two_adapters_where_the_first_is_broken)
{
    // The two-adapter profile comes first, then the old card is laid over adapter 1 alone. Adapter
    // 0 stays broken while adapter 1 works with the 1024 limit.
    profile_two_adapters(d3d->script);
    profile_old_pow2_card(d3d->script, 1);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);

    D3DCAPS9 caps = {};
    // Two failures are kept apart: an adapter that exists but is broken answers
    // D3DERR_NOTAVAILABLE, while an index past the count, here 2 of 2, is a bad argument and
    // answers D3DERR_INVALIDCALL.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The caps must name the adapter that was asked about. A caller that passes the ordinal on to
    // later calls would otherwise end up on the broken adapter 0.
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_EQ(caps.MasterAdapterOrdinal, 1u);
    EXPECT_EQ(caps.MaxTextureWidth, 1024u);
    EXPECT_EQ(d3d->GetDeviceCaps(2, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);

    D3DADAPTER_IDENTIFIER9 identifier = {};
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3D_OK);
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);
    EXPECT_NE(d3d->GetAdapterMonitor(1), nullptr);
    // This method returns a monitor handle and not an HRESULT, so null is how it reports a bad
    // index.
    EXPECT_EQ(d3d->GetAdapterMonitor(2), nullptr);

    // The broken adapter refuses a device as well and leaves the pointer null, so the next call
    // can use the same member without losing a reference.
    EXPECT_EQ(create_device(0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(create_device(1), D3D_OK);
    D3DDEVICE_CREATION_PARAMETERS creation = {};
    ASSERT_EQ(device->GetCreationParameters(&creation), D3D_OK);
    // The ordinal also has to survive creation: the device reports the scripted adapter 1, both in
    // its creation parameters and in its caps.
    EXPECT_EQ(creation.AdapterOrdinal, 1u);
    D3DCAPS9 device_caps = {};
    ASSERT_EQ(device->GetDeviceCaps(&device_caps), D3D_OK);
    EXPECT_EQ(device_caps.AdapterOrdinal, 1u);
    EXPECT_EQ(device_caps.MaxTextureWidth, 1024u);
}

TEST_F(direct3d_double_test, scripted_mode_lists_and_desktop_mode)
{
    adapter_script& adapter = d3d->script.adapters[0];
    adapter.modes[D3DFMT_X8R8G8B8] = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}};
    // An empty list differs from no list. Here the adapter has no R5G6B5 modes at all, whereas a
    // format with no entry falls through to the real adapter.
    adapter.modes[D3DFMT_R5G6B5] = {};
    adapter.desktop_mode = D3DDISPLAYMODE{1024, 768, 85, D3DFMT_X8R8G8B8};

    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    D3DDISPLAYMODE mode = {};
    // Mode indices start at zero, so index 1 is the second entry, 800 by 600. Index 2 equals the
    // count and is refused below.
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    // With an empty list even index 0 is out of range, and the call must fail rather than hand out
    // a real mode.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode), D3DERR_INVALIDCALL);
    // An unlisted format is the real list.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), real->GetAdapterModeCount(0, D3DFMT_A2R10G10B10));

    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Height, 768u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

    // Dropping the script brings back the real desktop mode at once. The double does not have to
    // be made anew, because the script is looked up at the time of the call.
    d3d->script = direct3d_script();
    D3DDISPLAYMODE real_mode = {};
    ASSERT_EQ(real->GetAdapterDisplayMode(0, &real_mode), D3D_OK);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(std::memcmp(&mode, &real_mode, sizeof mode), 0);
}

// ---------------------------------------------------------------------------
// Format tables

TEST_F(direct3d_double_test, format_rules_answer_what_they_cover_and_forward_the_rest)
{
    // One question to CheckDeviceFormat and the kind of answer expected. The refused flag does not
    // say that the other formats are supported, only that the real runtime decides.
    struct format_query {
        D3DDEVTYPE device_type;
        DWORD usage;
        D3DRESOURCETYPE resource_type;
        D3DFORMAT format;
        bool refused;  // false: the real answer
    };
    profile_no_dxt_card(d3d->script);
    adapter_script& adapter = d3d->script.adapters[0];
    // For volume textures everything outside these two formats is refused. The two that are listed
    // are not promised: they are passed on to the real adapter like any query that no rule covers.
    adapter.format_rules.push_back(allow_only_formats({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, D3DRTYPE_VOLUMETEXTURE));
    format_rule render_targets = deny_formats({D3DFMT_R5G6B5}, D3DRTYPE_SURFACE);
    // Narrows the rule to render targets. R5G6B5 as a surface is then refused with this usage and
    // forwarded with usage 0, which the table below asks as a pair.
    render_targets.usage = D3DUSAGE_RENDERTARGET;
    adapter.format_rules.push_back(render_targets);

    // Refusals stand next to near misses that differ in one respect, such as format, resource
    // type, usage or device type. The last row repeats the refused DXT1 texture on the reference
    // device, which the rule must not touch.
    const format_query queries[] = {
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, true},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, true},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT3, true},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, false},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A4R4G4B4, true},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, false},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, false},
        {D3DDEVTYPE_HAL, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, true},
        {D3DDEVTYPE_HAL, 0, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, false},
        {D3DDEVTYPE_REF, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, false},
    };
    for (const format_query& query : queries) {
        SCOPED_TRACE(testing::Message() << "format " << query.format << " resource " << query.resource_type
                                        << " usage " << query.usage << " device type " << query.device_type);
        const HRESULT answer = d3d->CheckDeviceFormat(0, query.device_type, D3DFMT_X8R8G8B8, query.usage,
                                                      query.resource_type, query.format);
        if (query.refused) {
            EXPECT_EQ(answer, D3DERR_NOTAVAILABLE);
        } else {
            // The real answer may itself be a refusal, so it is asked for afresh and compared, not
            // assumed to be D3D_OK.
            EXPECT_EQ(answer, real->CheckDeviceFormat(0, query.device_type, D3DFMT_X8R8G8B8, query.usage,
                                                      query.resource_type, query.format));
        }
    }
    // The real runtime does have the formats the table refuses.
    EXPECT_EQ(real->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1), D3D_OK);
    EXPECT_EQ(real->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                      D3DFMT_R5G6B5),
              D3D_OK);
}

TEST_F(direct3d_double_test, device_type_depth_conversion_and_multisample_rules)
{
    adapter_script& adapter = d3d->script.adapters[0];
    // Matches full-screen use of an A8R8G8B8 back buffer on an X8R8G8B8 display. The same pair in
    // a window, or another back buffer format, is forwarded.
    adapter.device_type_rules.push_back({D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false, D3DERR_NOTAVAILABLE});
    // any_format stands for every value in its place. Here the adapter format is free, but render
    // target and depth format must both match, so an X8R8G8B8 target is forwarded.
    adapter.depth_stencil_rules.push_back({any_format, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DERR_NOTAVAILABLE});
    adapter.format_conversion_rules.push_back({D3DFMT_X8R8G8B8, any_format, D3DERR_NOTAVAILABLE});
    // The first rule that matches decides, so the order runs from narrow to broad. Four samples on
    // X8R8G8B8 in a window stop at the first rule and two samples at the second. Four samples full
    // screen fail the first on the window flag and the second on the sample count, and end at the
    // refusal. With the refusal first, nothing would be allowed.
    adapter.multisample_rules.push_back({D3DFMT_X8R8G8B8, true, D3DMULTISAMPLE_4_SAMPLES, D3D_OK, 0});
    adapter.multisample_rules.push_back({any_format, std::nullopt, D3DMULTISAMPLE_2_SAMPLES, D3D_OK, 3});
    adapter.multisample_rules.push_back({any_format, std::nullopt, std::nullopt, D3DERR_NOTAVAILABLE, 0});

    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE),
              real->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE));
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              real->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE));

    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
              real->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8));

    EXPECT_EQ(d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8),
              real->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8));

    // Starts at a value no rule gives, so the zero from the first rule is seen to be written and
    // not merely left over.
    DWORD levels = 99;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                              &levels),
              D3D_OK);
    EXPECT_EQ(levels, 0u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, FALSE, D3DMULTISAMPLE_2_SAMPLES,
                                              &levels),
              D3D_OK);
    EXPECT_EQ(levels, 3u);
    // The quality level pointer is optional in this call, so a rule must also answer when it is
    // null.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES,
                                              nullptr),
              D3DERR_NOTAVAILABLE);
}

// ---------------------------------------------------------------------------
// Device creation and rendering

TEST_F(direct3d_double_test, scripted_creation_failures_then_a_real_device_that_renders)
{
    // Each creation takes one result from the front of the list. With the two failures used up,
    // the third call reaches the real runtime.
    d3d->script.create_device_results = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_NOTAVAILABLE};
    EXPECT_EQ(create_device(0, D3DCREATE_HARDWARE_VERTEXPROCESSING), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(create_device(0, D3DCREATE_MIXED_VERTEXPROCESSING), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(create_device(0, D3DCREATE_SOFTWARE_VERTEXPROCESSING), D3D_OK);
    ASSERT_NE(device, nullptr);
    // device() gives the double that the caller holds, real_device() the object behind it. They
    // must differ, or calls would go round the script and the log.
    EXPECT_EQ(d3d->device(), device);
    EXPECT_NE(d3d->real_device(), device);

    // Failed attempts are logged as well, so a test can follow how a caller falls back from
    // hardware to mixed to software vertex processing.
    ASSERT_EQ(d3d->create_device_calls.size(), 3u);
    const DWORD flags[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    const HRESULT results[] = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_NOTAVAILABLE, D3D_OK};
    for (size_t i = 0; i < 3; ++i) {
        const create_device_call& call = d3d->create_device_calls[i];
        EXPECT_EQ(call.adapter, 0u);
        EXPECT_EQ(call.device_type, D3DDEVTYPE_HAL);
        EXPECT_EQ(call.focus_window, window);
        EXPECT_EQ(call.behavior_flags, flags[i]);
        EXPECT_EQ(call.result, results[i]);
        // The structure passed in was local to create_device and is gone by now, so the log has to
        // hold its own copy. The window pointers in it still refer to the live test window.
        EXPECT_EQ(call.parameters.BackBufferWidth, 64u);
        EXPECT_EQ(call.parameters.hDeviceWindow, window);
        EXPECT_EQ(call.parameters.Windowed, TRUE);
    }

    // Two different colours, so a pixel left over from before or a constant answer cannot satisfy
    // both rounds.
    for (D3DCOLOR colour : {D3DCOLOR(0x00336699), D3DCOLOR(0x00C08040)}) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        D3DCOLOR read = 0;
        ASSERT_TRUE(read_render_target_pixel(device, 32, 32, &read));
        EXPECT_EQ(read & 0xFFFFFF, colour);
    }
}

TEST_F(direct3d_double_test, scripted_present_reset_and_cooperative_level_results_come_in_order)
{
    ASSERT_EQ(create_device(), D3D_OK);
    device_script& script = d3d->script.device;
    // The script may be changed after the device exists, since results are looked up when a method
    // is called. A D3D_OK in the list takes up a turn like any failure and keeps the
    // D3DERR_INVALIDCALL after it in fourth place.
    script.results[device_method::present] = {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR, D3D_OK,
                                              D3DERR_INVALIDCALL};
    script.results[device_method::test_cooperative_level] = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    script.results[device_method::reset] = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL};

    // Four answers come from the script. The fifth expected D3D_OK is from the real device once
    // the list is empty.
    for (HRESULT expected : {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR, D3D_OK, D3DERR_INVALIDCALL, D3D_OK})
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), expected);
    for (HRESULT expected : {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK})
        EXPECT_EQ(device->TestCooperativeLevel(), expected);

    // A failed Reset must leave the real device's state alone; a real one
    // puts the render states back to their defaults.
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    D3DPRESENT_PARAMETERS parameters = windowed_parameters(window, 64);
    for (HRESULT expected : {D3DERR_OUTOFVIDEOMEMORY, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL}) {
        EXPECT_EQ(device->Reset(&parameters), expected);
        // Set to the opposite of what is expected, so a GetRenderState that wrote nothing would be
        // noticed.
        DWORD lighting = TRUE;
        ASSERT_EQ(device->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
        EXPECT_EQ(lighting, DWORD(FALSE));
    }
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    DWORD lighting = FALSE;
    ASSERT_EQ(device->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
    EXPECT_EQ(lighting, DWORD(TRUE));
    // Three scripted failures and one real reset make four: the parameters are kept whether or not
    // the reset goes through.
    EXPECT_EQ(d3d->reset_parameters.size(), 4u);

    const std::vector<device_call> presents = d3d->calls_of(device_method::present);
    ASSERT_EQ(presents.size(), 5u);
    EXPECT_EQ(presents[0].result, D3DERR_DEVICELOST);
    EXPECT_EQ(presents[4].result, D3D_OK);
}

TEST_F(direct3d_double_test, the_call_log_keeps_arguments_and_what_they_point_to)
{
    ASSERT_EQ(create_device(), D3D_OK);
    // Anything logged so far is dropped, so the indices used below count from the first call of
    // this test.
    d3d->device_calls.clear();

    EXPECT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    // Two registers of four floats each, so eight values must be copied. The 8.5 shows that the
    // fraction survives.
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8.5f};
    EXPECT_EQ(device->SetVertexShaderConstantF(4, constants, 2), D3D_OK);
    const D3DRECT rect = {1, 2, 30, 40};
    EXPECT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0x00112233, 0.5f, 7), D3D_OK);
    const D3DVIEWPORT9 viewport = {4, 8, 32, 16, 0.25f, 0.75f};
    EXPECT_EQ(device->SetViewport(&viewport), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(0, buffer, 16, 32), D3D_OK);
    EXPECT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);

    const std::vector<device_call>& calls = d3d->device_calls;
    // In order: two render states, the constants, the clear, the viewport, the declaration, the
    // vertex buffer, the stream source and the FVF. The reference follows the live log, so later
    // calls could still change its size.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(d3d->count(device_method::set_render_state), 2u);

    EXPECT_EQ(calls[0].method, device_method::set_render_state);
    EXPECT_EQ(calls[0].args, (std::vector<uintptr_t>{D3DRS_CULLMODE, D3DCULL_NONE}));
    EXPECT_EQ(calls[1].args, (std::vector<uintptr_t>{D3DRS_ZENABLE, D3DZB_FALSE}));

    EXPECT_EQ(calls[2].method, device_method::set_vertex_shader_constant_f);
    EXPECT_EQ(calls[2].args[0], 4u);
    EXPECT_EQ(calls[2].args[2], 2u);
    // The log holds the eight values themselves and not only the pointer in args[1], so they can
    // be read after the caller's array is gone.
    EXPECT_EQ(calls[2].floats, std::vector<float>(constants, constants + 8));

    EXPECT_EQ(calls[3].method, device_method::clear);
    EXPECT_EQ(calls[3].args[0], 1u);
    EXPECT_EQ(calls[3].args[2], uintptr_t(D3DCLEAR_TARGET));
    EXPECT_EQ(calls[3].args[3], 0x00112233u);
    // Arguments are stored as integers, so a float argument is read back through float_arg. Its
    // index is its place in the call: Clear takes depth as the fifth argument.
    EXPECT_EQ(calls[3].float_arg(4), 0.5f);
    EXPECT_EQ(calls[3].args[5], 7u);
    EXPECT_EQ(calls[3].data, (std::vector<uint32_t>{1, 2, 30, 40}));

    EXPECT_EQ(calls[4].method, device_method::set_viewport);
    // A viewport mixes types, and its fields are split: the four integers go to data, the depth
    // range to floats.
    EXPECT_EQ(calls[4].data, (std::vector<uint32_t>{4, 8, 32, 16}));
    EXPECT_EQ(calls[4].floats, (std::vector<float>{0.25f, 0.75f}));

    EXPECT_EQ(calls[5].method, device_method::create_vertex_declaration);
    // Six numbers per element, twelve for the two elements. The end marker is not logged, so the
    // length of data gives the number of elements.
    EXPECT_EQ(calls[5].data, (std::vector<uint32_t>{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT,
                                                    D3DDECLUSAGE_POSITION, 0, 0, 12, D3DDECLTYPE_D3DCOLOR,
                                                    D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1}));

    EXPECT_EQ(calls[7].method, device_method::set_stream_source);
    EXPECT_EQ(calls[7].args, (std::vector<uintptr_t>{0, reinterpret_cast<uintptr_t>(buffer), 16, 32}));
    EXPECT_EQ(calls[8].method, device_method::set_fvf);
    EXPECT_EQ(calls[8].args, (std::vector<uintptr_t>{D3DFVF_XYZ}));

    // The calls reached the real device.
    DWORD cull = 0;
    // Asked of the real device directly, since the double answering for itself would prove nothing
    // about forwarding.
    ASSERT_EQ(d3d->real_device()->GetRenderState(D3DRS_CULLMODE, &cull), D3D_OK);
    EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, buffer);
    EXPECT_EQ(stride, 32u);
    // GetStreamSource adds a reference, which has to be given back before the buffer is released
    // for good.
    if (bound)
        bound->Release();

    // With recording off the call still goes through, but the log stays at nine. That count also
    // shows that the GetStreamSource call above added no entry.
    d3d->script.device.record_calls = false;
    EXPECT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
    EXPECT_EQ(d3d->device_calls.size(), 9u);

    // Unbinds the buffer first, so the device no longer holds on to it when the test gives up its
    // reference.
    EXPECT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    buffer->Release();
    declaration->Release();
}

// With draws elided each of the four draw forms succeeds and is counted but
// paints nothing; with elision off the same draw paints, so the pixel check
// would see a draw that slipped through. Clears elided the same way.
TEST_F(direct3d_double_test, elided_draws_and_clears_succeed_and_paint_nothing)
{
    ASSERT_EQ(create_device(), D3D_OK);
    // Field order and size must match the FVF set below: four floats of pre-transformed position,
    // then the diffuse colour, 20 bytes in all.
    struct vertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    // White corners over the whole 64 by 64 target. As a strip the four vertices make two
    // triangles, and the index list below spells out the same two, so each draw form covers the
    // pixel read at (32, 32).
    const vertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF}, {64, 0, 0, 1, 0xFFFFFFFF}, {0, 64, 0, 1, 0xFFFFFFFF},
                            {64, 64, 0, 1, 0xFFFFFFFF}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* index_buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                        &index_buffer, nullptr),
              D3D_OK);
    void* memory = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &memory, 0), D3D_OK);
    std::memcpy(memory, quad, sizeof quad);
    vertices->Unlock();
    ASSERT_EQ(index_buffer->Lock(0, 0, &memory, 0), D3D_OK);
    std::memcpy(memory, indices, sizeof indices);
    index_buffer->Unlock();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Culling and depth testing are off so that nothing but elision can keep the quad from being
    // painted.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    struct draw_case {
        const char* name;
        device_method method;
        std::function<HRESULT()> draw;
    };
    const draw_case cases[] = {
        {"DrawPrimitive", device_method::draw_primitive,
         [&] { return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }},
        {"DrawIndexedPrimitive", device_method::draw_indexed_primitive,
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }},
        {"DrawPrimitiveUP", device_method::draw_primitive_up,
         [&] { return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(vertex)); }},
        {"DrawIndexedPrimitiveUP", device_method::draw_indexed_primitive_up,
         [&] {
             return device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad,
                                                   sizeof(vertex));
         }},
    };
    // Counts what the double should have elided so far. It is never reset, just as the double's
    // own counter runs on, and ends the loop at four, one for each draw form.
    uint64_t elided = 0;
    for (const draw_case& c : cases) {
        for (bool elide : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (elide ? " elided" : " through"));
            d3d->script.device.elide_draws = elide;
            // Bound anew in each round because the UP draws leave stream 0 unset, and the indexed
            // one the index buffer too. The next case with buffers would otherwise have nothing to
            // draw from.
            ASSERT_EQ(device->SetStreamSource(0, vertices, 0, sizeof(vertex)), D3D_OK);
            ASSERT_EQ(device->SetIndices(index_buffer), D3D_OK);
            // A known background for each round, so white left by the previous case cannot pass
            // for a draw that got through.
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0), D3D_OK);
            // Emptied after the setup calls so that the count checked below is for this round
            // alone, one draw whether elided or not.
            d3d->device_calls.clear();
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            EXPECT_EQ(c.draw(), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            if (elide)
                ++elided;
            EXPECT_EQ(d3d->elided_draws, elided);
            EXPECT_EQ(d3d->count(c.method), 1u);
            D3DCOLOR read = 0;
            ASSERT_TRUE(read_render_target_pixel(device, 32, 32, &read));
            EXPECT_EQ(read & 0xFFFFFF, elide ? 0x00336699u : 0x00FFFFFFu);
        }
    }

    // Clears elided leave the target as it was; let through, they reach it.
    for (bool elide : {true, false}) {
        // The last draw above went through and left the target white. The elided clear must leave
        // it so; the second round then turns it to 0xC08040.
        SCOPED_TRACE(elide ? "clear elided" : "clear through");
        d3d->script.device.elide_clears_and_presents = elide;
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00C08040, 1.0f, 0), D3D_OK);
        D3DCOLOR read = 0;
        // Read before the Present, because with the discard swap effect the back buffer's contents
        // are not defined once it has been presented.
        ASSERT_TRUE(read_render_target_pixel(device, 32, 32, &read));
        EXPECT_EQ(read & 0xFFFFFF, elide ? 0x00FFFFFFu : 0x00C08040u);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // Elided clears and presents are not added to the count of draws.
    EXPECT_EQ(d3d->elided_draws, elided);

    // A scripted failure still wins over elision.
    d3d->script.device.elide_draws = true;
    // The scripted result is looked up before elision, and a draw that fails this way does not
    // count as elided, so the total stays the same.
    d3d->script.device.results[device_method::draw_primitive] = {D3DERR_INVALIDCALL};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->elided_draws, elided);

    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    index_buffer->Release();
    vertices->Release();
}

TEST_F(direct3d_double_test, scripted_state_block_and_vertex_buffer_failures)
{
    ASSERT_EQ(create_device(), D3D_OK);
    device_script& script = d3d->script.device;

    // The refused begin must not reach the real device. Were it left recording, the next
    // BeginStateBlock would fail, as recordings do not nest.
    script.results[device_method::begin_state_block] = {D3DERR_OUTOFVIDEOMEMORY};
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_OUTOFVIDEOMEMORY);

    script.results[device_method::end_state_block] = {D3DERR_INVALIDCALL};
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // A non-null marker that is never dereferenced. It shows that a failing call clears the output
    // pointer, so a caller that ignores the result does not pick up a stale address.
    IDirect3DStateBlock9* block = reinterpret_cast<IDirect3DStateBlock9*>(1);
    EXPECT_EQ(device->EndStateBlock(&block), D3DERR_INVALIDCALL);
    EXPECT_EQ(block, nullptr);
    // The real device left recording: a new block records and ends.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);
    block->Release();

    script.results[device_method::create_vertex_buffer] = {D3DERR_OUTOFVIDEOMEMORY};
    // The same marker check for buffer creation: the scripted failure has to null the pointer, and
    // the retry has to deliver a real buffer.
    IDirect3DVertexBuffer9* buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    ASSERT_NE(buffer, nullptr);
    buffer->Release();

    // Both the refused and the successful creation are in the log, each with its arguments, so a
    // retry shows up as two entries.
    const std::vector<device_call> buffers = d3d->calls_of(device_method::create_vertex_buffer);
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].result, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(buffers[0].args[0], 64u);
    EXPECT_EQ(buffers[1].result, D3D_OK);
}

TEST_F(direct3d_double_test, dynamic_vertex_buffers_record_their_locks_and_still_draw)
{
    ASSERT_EQ(create_device(), D3D_OK);
    IDirect3DVertexBuffer9* plain = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(plain->GetDevice(&owner), D3D_OK);
    // GetDevice tells the two kinds of buffer apart: an unwrapped one names the real device, a
    // wrapped one the double. It also adds a reference to the device, given back right after.
    EXPECT_EQ(owner, d3d->real_device()) << "a buffer that is not dynamic comes as it is";
    owner->Release();
    plain->Release();

    struct vertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Dynamic buffers are not allowed in the managed pool, hence the default pool. Four vertices
    // of 20 bytes make 80, and the wrapper must pass this size on unchanged in GetDesc.
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    ASSERT_EQ(buffer->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device) << "a dynamic buffer is wrapped and names the device double";
    owner->Release();
    D3DVERTEXBUFFER_DESC desc = {};
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 4 * sizeof(vertex));

    // One failure is queued after the buffer was made, so the first Lock is refused and the second
    // reaches the real buffer.
    d3d->script.device.results[device_method::lock_vertex_buffer] = {D3DERR_INVALIDCALL};
    void* memory = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &memory, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Lock(0, 0, &memory, D3DLOCK_DISCARD), D3D_OK);
    auto* vertices = static_cast<vertex*>(memory);
    const D3DCOLOR green = 0xFF00C000;
    // In Direct3D 9 pixel centres lie on whole coordinates. Moving the corners by half a pixel
    // makes the quad run from -0.5 to 63.5 and cover pixels 0 to 63 exactly.
    vertices[0] = {-0.5f, -0.5f, 0.5f, 1.0f, green};
    vertices[1] = {63.5f, -0.5f, 0.5f, 1.0f, green};
    vertices[2] = {-0.5f, 63.5f, 0.5f, 1.0f, green};
    vertices[3] = {63.5f, 63.5f, 0.5f, 1.0f, green};
    ASSERT_EQ(buffer->Unlock(), D3D_OK);

    const std::vector<device_call> locks = d3d->calls_of(device_method::lock_vertex_buffer);
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0].result, D3DERR_INVALIDCALL);
    // For methods of a resource the first argument logged is the wrapper itself, so Lock's own
    // four arguments follow from index 1 and the flags are at 4.
    EXPECT_EQ(locks[1].args[0], reinterpret_cast<uintptr_t>(buffer));
    EXPECT_EQ(locks[1].args[4], uintptr_t(D3DLOCK_DISCARD));
    // The refused Lock was not followed by an Unlock, so two locks stand against a single unlock.
    EXPECT_EQ(d3d->count(device_method::unlock_vertex_buffer), 1u);

    // Bound through the double, the real device draws from the real buffer.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(vertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->EndScene();
    D3DCOLOR colour = 0;
    ASSERT_TRUE(read_render_target_pixel(device, 32, 32, &colour));
    EXPECT_EQ(colour & 0x00FFFFFF, green & 0x00FFFFFF);
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 1, stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    // The real device knows only the real buffer, so the double has to turn it back into the
    // wrapper here. A caller comparing pointers would otherwise not recognise its own buffer.
    EXPECT_EQ(bound, buffer) << "the stream hands back the wrapped buffer";
    EXPECT_EQ(stride, sizeof(vertex));
    bound->Release();
    device->SetStreamSource(0, nullptr, 0, 0);
    // Zero is reached only after the stream is unbound and the reference from GetStreamSource is
    // returned. A wrapper left holding the real buffer would also show in TearDown.
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(direct3d_double_test, wrapped_resources_log_their_preloads_and_still_draw)
{
    ASSERT_EQ(create_device(), D3D_OK);
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(plain->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, d3d->real_device()) << "unscripted, a texture comes as it is";
    owner->Release();
    // A resource that is not wrapped goes straight to the runtime, so its PreLoad leaves no trace
    // in the log.
    plain->PreLoad();
    EXPECT_EQ(d3d->count(device_method::preload), 0u);
    plain->Release();

    // Applies to resources created from here on. The texture made above has already shown how it
    // is without the flag.
    d3d->script.device.wrap_resources = true;
    // A blue texture uploaded from system memory, drawn as a quad through
    // an index buffer: every wrapper stands in for its real resource.
    IDirect3DTexture9* source = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
    // UpdateTexture copies from a system-memory texture to one in the default pool, so the pair is
    // created in those pools with equal size and format.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device) << "wrapped, it names the device double";
    owner->Release();
    void* found = nullptr;
    // The base interface must lead back to the wrapper and not to the real texture. A successful
    // query adds a reference, which the Release below returns.
    ASSERT_EQ(texture->QueryInterface(__uuidof(IDirect3DBaseTexture9), &found), S_OK);
    EXPECT_EQ(found, static_cast<IDirect3DBaseTexture9*>(texture));
    texture->Release();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        // Steps by Pitch, since a row of four texels may take more than 16 bytes.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        std::fill(row, row + 4, 0xFF1020E0u);
    }
    ASSERT_EQ(source->UnlockRect(0), D3D_OK);
    // Both arguments are wrappers, which the real device cannot take. The double has to put the
    // real textures in their place, and the pixel read at the end shows that it did.
    ASSERT_EQ(device->UpdateTexture(source, texture), D3D_OK);

    struct vertex {
        // Matches D3DFVF_XYZRHW with one texture coordinate set: six floats, 24 bytes. There is no
        // vertex colour, so the texture alone gives the quad its colour.
        float x, y, z, rhw, u, v;
    };
    const vertex corners[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 1, 0},
                               {-0.5f, 63.5f, 0.5f, 1, 0, 1}, {63.5f, 63.5f, 0.5f, 1, 1, 1}};
    // Both triangles run clockwise on screen, so they pass the default culling, which this test
    // leaves on.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof corners, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(sizeof order, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    void* memory = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &memory, 0), D3D_OK);
    std::memcpy(memory, corners, sizeof corners);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(indices->Lock(0, 0, &memory, 0), D3D_OK);
    std::memcpy(memory, order, sizeof order);
    ASSERT_EQ(indices->Unlock(), D3D_OK);

    // Logged in the order they come, each by the wrapper the caller holds.
    const size_t mark = d3d->device_calls.size();
    // The order differs from that of creation, and the texture comes twice. The log must keep the
    // order of the calls and must not fold repeats.
    indices->PreLoad();
    texture->PreLoad();
    vertices->PreLoad();
    texture->PreLoad();
    std::vector<uintptr_t> preloaded;
    for (const device_call& c : d3d->calls_since(mark))
        if (c.method == device_method::preload)
            preloaded.push_back(c.args[0]);
    EXPECT_EQ(preloaded, (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(indices),
                                                 reinterpret_cast<uintptr_t>(texture),
                                                 reinterpret_cast<uintptr_t>(vertices),
                                                 reinterpret_cast<uintptr_t>(texture)}));

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With no diffuse colour in the vertices Direct3D uses white, and the default texture stage
    // multiplies by it. The texel 0x1020E0 therefore arrives unchanged.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vertices, 0, sizeof(vertex)), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    D3DCOLOR colour = 0;
    ASSERT_TRUE(read_render_target_pixel(device, 32, 32, &colour));
    EXPECT_EQ(colour & 0x00FFFFFF, 0x001020E0u);

    // The device hands back the wrappers it was given.
    IDirect3DBaseTexture9* bound_texture = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound_texture), D3D_OK);
    // Compared as base texture pointers because GetTexture returns that interface.
    EXPECT_EQ(bound_texture, static_cast<IDirect3DBaseTexture9*>(texture));
    bound_texture->Release();
    IDirect3DIndexBuffer9* bound_indices = nullptr;
    ASSERT_EQ(device->GetIndices(&bound_indices), D3D_OK);
    EXPECT_EQ(bound_indices, indices);
    bound_indices->Release();
    IDirect3DVertexBuffer9* bound_vertices = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &bound_vertices, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound_vertices, vertices);
    bound_vertices->Release();

    // Each wrapper lets go of its real resource (the teardown sees the real
    // device's last reference go).
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    // A count of zero shows that neither the bindings nor the getters above left a reference on a
    // wrapper.
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
}

TEST_F(direct3d_double_test, scripted_caps_results_come_before_the_standing_failure)
{
    // One entry is used per query. D3D_OK lets a query succeed in its turn, so a test can have the
    // caps fail at a chosen moment, here the second.
    d3d->script.adapters[0].caps.results = {D3D_OK, D3DERR_NOTAVAILABLE, D3D_OK};
    D3DCAPS9 caps = {};
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Unlike the queue, this answer is not used up. It takes effect here because all three queued
    // results have been spent.
    d3d->script.adapters[0].caps.failure = D3DERR_INVALIDCALL;
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL) << "then the standing answer";
}

TEST_F(direct3d_double_test, front_buffer_data_shows_the_presented_window)
{
    const int left = 200;
    const int top = 150;
    // A visible window away from the screen's origin. At (0, 0) a capture that mixed up client and
    // screen coordinates would still find the right pixel.
    HWND shown = create_test_window(left, top, 64, true);
    ASSERT_NE(shown, nullptr);
    pump_messages();
    D3DPRESENT_PARAMETERS parameters = windowed_parameters(shown, 64);
    // Called directly, since the helper always uses the fixture's hidden window, which would never
    // show on screen.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, shown, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);

    D3DDISPLAYMODE desktop = {};
    ASSERT_EQ(device->GetDisplayMode(0, &desktop), D3D_OK);
    IDirect3DSurface9* capture = nullptr;
    // The front buffer is captured as the whole desktop and not as the window, so the surface
    // takes the display mode's size.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(desktop.Width, desktop.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  &capture, nullptr),
              D3D_OK);
    // The capture is in screen coordinates, so the window's centre is converted: 200 + 32 = 232
    // across and 150 + 32 = 182 down.
    POINT centre = {32, 32};
    ClientToScreen(shown, &centre);
    EXPECT_EQ(centre.x, left + 32);
    EXPECT_EQ(centre.y, top + 32);

    for (D3DCOLOR colour : {D3DCOLOR(0x00CC3311), D3DCOLOR(0x0022AA55)}) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Lets messages from the presentation be handled before the screen is read.
        pump_messages();
        ASSERT_EQ(device->GetFrontBufferData(0, capture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(capture->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(centre.y) * locked.Pitch;
        D3DCOLOR seen;
        std::memcpy(&seen, row + static_cast<size_t>(centre.x) * 4, sizeof seen);
        capture->UnlockRect();
        // The clear colours have a zero top byte, but the capture comes with full alpha, so
        // 0x00CC3311 is seen as 0xFFCC3311.
        EXPECT_EQ(seen, colour | 0xFF000000u);
    }

    // Only a desktop-sized A8R8G8B8 system-memory surface takes the capture.
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
    EXPECT_EQ(device->GetFrontBufferData(0, small), D3DERR_INVALIDCALL);
    // The device has a single swap chain, number 0, so index 1 is a bad argument even with a
    // fitting surface.
    EXPECT_EQ(device->GetFrontBufferData(1, capture), D3DERR_INVALIDCALL);
    small->Release();
    capture->Release();

    // Released here and not in TearDown, because the device uses a window TearDown knows nothing
    // of and must be gone before that window is destroyed.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    DestroyWindow(shown);
}

// ---------------------------------------------------------------------------
// COM identity and lifetime

TEST_F(direct3d_double_test, interfaces_and_references)
{
    // AddRef and Release return the new count, which the test uses throughout to follow each
    // reference.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);

    void* found = nullptr;
    ASSERT_EQ(d3d->QueryInterface(__uuidof(IDirect3D9), &found), S_OK);
    EXPECT_EQ(found, static_cast<IDirect3D9*>(d3d));
    // A successful query counts as one more reference, so 1 after this Release means that exactly
    // one had been added.
    EXPECT_EQ(d3d->Release(), 1u);
    ASSERT_EQ(d3d->QueryInterface(__uuidof(IUnknown), &found), S_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(d3d));
    EXPECT_EQ(d3d->Release(), 1u);
    // Preset to something other than null, so that the refused query is seen to clear it. COM
    // requires a null result together with E_NOINTERFACE.
    found = d3d;
    EXPECT_EQ(d3d->QueryInterface(__uuidof(IDirect3D9Ex), &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);

    ASSERT_EQ(create_device(), D3D_OK);
    // The device holds the Direct3D it came from.
    EXPECT_EQ(d3d->references(), 2u);
    IDirect3D9* parent = nullptr;
    // Must name the double. Handing out the real object would let a caller slip past the script
    // for everything it asks next.
    ASSERT_EQ(device->GetDirect3D(&parent), D3D_OK);
    EXPECT_EQ(parent, static_cast<IDirect3D9*>(d3d));
    EXPECT_EQ(d3d->references(), 3u);
    parent->Release();

    ASSERT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9), &found), S_OK);
    EXPECT_EQ(found, device);
    EXPECT_EQ(device->Release(), 1u);
    found = device;
    EXPECT_EQ(device->QueryInterface(__uuidof(IDirect3DDevice9Ex), &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);

    // Objects from the real device come back as they are.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(target->GetDevice(&owner), D3D_OK);
    // The render target is not wrapped, so it names the real device. Code that compares a
    // surface's device with its own gets a different pointer here.
    EXPECT_EQ(owner, d3d->real_device());
    owner->Release();
    target->Release();

    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    // The list gains an entry only when the device double goes away, not with each Release along
    // the way.
    EXPECT_TRUE(d3d->real_device_releases.empty());
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    // One device was released, and its real counterpart came to zero. Releasing the double also
    // empties device() and gives back its hold on d3d, which returns to 1.
    EXPECT_EQ(d3d->real_device_releases, std::vector<ULONG>{0});
    EXPECT_EQ(d3d->device(), nullptr);
    EXPECT_EQ(d3d->references(), 1u);
}

TEST(direct3d_double_factory, stands_in_for_direct3d_create9_with_a_prepared_script)
{
    // Only finds out whether a runtime is present. This test does without the fixture, because the
    // factory has to make the Direct3D object itself.
    IDirect3D9* probe = create_real_direct3d();
    if (!probe)
        GTEST_SKIP() << "no Direct3D 9 runtime";
    probe->Release();

    // The hook runs while the factory makes the double, so the script is in place before a caller
    // can ask its first question.
    prepare_direct3d_double = [](direct3d_double& made) { profile_two_adapters(made.script); };
    IDirect3D9* made = create_direct3d_double(direct3d_sdk_version);
    // The hook is global and would otherwise prepare every double made after this one.
    prepare_direct3d_double = nullptr;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(direct3d_double::latest(), made);
    EXPECT_EQ(made->GetAdapterCount(), 2u);
    D3DCAPS9 caps = {};
    EXPECT_EQ(made->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    // The factory hands over the only reference, so one Release ends the double, and latest() must
    // not go on pointing at it.
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(direct3d_double::latest(), nullptr);
}

}  // namespace
