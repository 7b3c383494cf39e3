// Screenshots: on Wine's real Direct3D 9 through the Direct3D double (its
// front-buffer copy reads the screen, since Wine's own copy is black), and
// on a scripted adapter whose front buffer names each pixel's position, for
// placements the real runtime cannot copy. Files go through the reference
// host library.
#include <gtest/gtest.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/host_file.h"
#include "platform/d3dx_buffer.h"
#include "platform/function_cast.h"
#include "shell/bmp_image.h"
#include "shell/screenshots.h"
#include "tests/support/temp_folder.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

// GetProcAddress returns an untyped address, so the calling convention and parameter given here
// must match the export; the compiler cannot check the call.
typedef void(__cdecl* set_root_function)(const char*);

constexpr int client_width = 160;
constexpr int client_height = 120;
// No alpha byte, so it compares equal to what bmp_view::pixel builds; show_frame adds 0xFF alpha
// when clearing. The three channels differ (0x20, 0x80, 0xC0), so swapped red and blue would show.
constexpr D3DCOLOR cleared = 0x2080C0;

// Away from the screen's origin, where the other device tests put their
// windows while this one reads the screen.
constexpr int shown_x = 520;
constexpr int shown_y = 400;

// The g_CreateFile that host_files_test::SetUp found before putting the counter in its place;
// counted_create_file forwards to it, so files are still written.
create_file_function real_create_file = nullptr;
int create_file_calls = 0;

// Stands in g_CreateFile's place, so it keeps that pointer's signature. It counts before
// forwarding, so a create that the host refuses is counted too.
host_output_file* __cdecl counted_create_file(const char* name)
{
    ++create_file_calls;
    return real_create_file(name);
}

// Drains the queue of the calling thread for all its windows and returns once it is empty;
// PeekMessageA does not wait for more.
void pump_messages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Reads a little-endian word, for example 46 00 00 00 as 70. There is no bounds check: the caller
// must know that at + 3 is inside the vector. The top byte is made unsigned first, because
// shifting a value of 0x80 or more by 24 would not fit an int.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Filled by view_bmp. rows points into the vector that was parsed, so a view must not outlive that
// vector or be used after it changes.
struct bmp_view {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* rows = nullptr;
    size_t stride = 0;

    // R, G, B of the pixel x, y counted from the top.
    D3DCOLOR pixel(int x, int y) const
    {
        // A bitmap stores its bottom row first, so the top row is the last one. At 160 x 120 with
        // a stride of 480, pixel 0, 0 lies 119 * 480 = 57120 bytes into the rows. Coordinates are
        // not checked against the size.
        const uint8_t* p = rows + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
        // The file holds B, G, R in that order; the result has the D3DCOLOR layout with a zero
        // alpha byte.
        return static_cast<D3DCOLOR>(p[2]) << 16 | p[1] << 8 | p[0];
    }
};

// The size fields and rows of a bitmap the module wrote; false for anything
// else.
bool view_bmp(const std::vector<uint8_t>& bytes, bmp_view* view)
{
    // The length test comes first because the header reads after it need those 54 bytes: a 14-byte
    // file header and a 40-byte info header. The size field at offset 2 must name the exact
    // length.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || u32_at(bytes, 2) != bytes.size())
        return false;
    view->width = static_cast<int32_t>(u32_at(bytes, 18));
    view->height = static_cast<int32_t>(u32_at(bytes, 22));
    // Positive sizes are what pixel relies on. A top-down bitmap, which stores a negative height,
    // is refused here as well.
    if (view->width <= 0 || view->height <= 0 || view->width > 65536 || view->height > 65536)
        return false;
    // Rows of 3-byte pixels are padded to a multiple of 4: 3 pixels take 9 bytes and a stride of
    // 12, 160 pixels take 480 and need no padding.
    view->stride = (static_cast<size_t>(view->width) * 3 + 3) & ~size_t(3);
    // The total must match to the byte, so a missing or extra row is caught: 2 x 2 pixels give a
    // stride of 8 and 54 + 16 = 70 bytes. It also keeps every pixel within the stated size inside
    // the vector.
    if (bytes.size() != 54 + view->stride * static_cast<size_t>(view->height))
        return false;
    view->rows = bytes.data() + 54;
    return true;
}

// The host library with its root in a folder of the test's own and its
// g_CreateFile counted.
class host_files_test : public ::testing::Test {
protected:
    // The steps depend on each other: the library is loaded before its export is looked up, the
    // root is set before any file is made, and g_CreateFile is saved after the bind and replaced
    // last, so that the counter forwards to the bound function and not to itself.
    void SetUp() override
    {
        settings = settings_block();
        engine = LoadLibraryA("engine.dll");
        ASSERT_NE(engine, nullptr);
        set_root = function_cast<set_root_function>(GetProcAddress(engine, "engine_set_root_folder"));
        ASSERT_NE(set_root, nullptr);
        // From here on a bare name such as shot.bmp given to the host lands in the temp folder,
        // where folder.read and exists look for it.
        set_root(folder.path().c_str());
        ASSERT_TRUE(bind_host_file_functions());
        real_create_file = g_CreateFile;
        create_file_calls = 0;
        g_CreateFile = counted_create_file;
    }

    // GoogleTest runs this even when an ASSERT ended SetUp early, hence the null checks. The
    // functions are unbound and the root is reset while the library is still loaded; freeing it
    // first would leave pointers into unloaded code.
    void TearDown() override
    {
        unbind_host_file_functions();
        if (set_root)
            set_root(nullptr);
        if (engine)
            FreeLibrary(engine);
    }

    // Asks the file system directly rather than the host library, so it sees files written by
    // either route, the host's or GDI+'s.
    bool exists(const std::string& name) const
    {
        return GetFileAttributesA(folder.file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Declared first, so it is destroyed last: after TearDown, after the members of derived
    // fixtures and after the temp folder.
    seam_guard guard;
    temp_folder folder;
    HMODULE engine = nullptr;
    set_root_function set_root = nullptr;
};

// Runs save_screenshot_now against a device made by the module itself, with the Direct3D double in
// between to count calls and inject failures.
class screenshot : public host_files_test {
protected:
    void SetUp() override
    {
        // Set before the device is created, since the lookup has to go through the double for
        // direct3d_double::latest() to find one further down.
        win32.get_proc_address = get_proc_address_through_double;
        host_files_test::SetUp();
        // An ASSERT in the base SetUp returns from that function alone, so its failure has to be
        // tested here before a device is built on top of it.
        if (HasFatalFailure())
            return;
        ASSERT_NE(window.handle(), nullptr);
        move_window_to(shown_x, shown_y);
        ASSERT_TRUE(create_device_on_first_adapter(window.handle(), true, client_width, client_height))
            << "device_error " << device_error;
        ASSERT_NE(current_gpu, nullptr);
        d3d = direct3d_double::latest();
        ASSERT_NE(d3d, nullptr) << "the device was not made through the double";
        ASSERT_EQ(current_gpu->get_display_mode(&display), D3D_OK);
    }

    // Takes things down in the reverse order of SetUp: the device, then Direct3D, then the host
    // library. The window is a member and so outlives all three.
    void TearDown() override
    {
        destroy_current_device();
        release_direct3d();
        host_files_test::TearDown();
    }

    // Puts one frame of the cleared colour on the screen, which is what the front-buffer copy
    // reads. An ASSERT that fails in here ends this helper but not the test that called it.
    void show_frame()
    {
        ASSERT_TRUE(current_gpu->begin_scene());
        ASSERT_TRUE(current_gpu->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | cleared, 1.0f, 0));
        ASSERT_TRUE(current_gpu->end_scene());
        ASSERT_TRUE(current_gpu->present());
        pump_messages();
    }

    // Topmost, so that the other tests' windows do not cover it.
    void move_window_to(int x, int y)
    {
        // With SWP_NOSIZE the two zero sizes are ignored, so the client area keeps its 160 x 120
        // pixels.
        SetWindowPos(window.handle(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        pump_messages();
    }

    // Built before SetUp and destroyed after TearDown, so the device does not outlive the window
    // it presents to.
    test_window window{client_width, client_height};
    direct3d_double* d3d = nullptr;
    D3DDISPLAYMODE display = {};
};

// Follows one picture from the screen to the file: a single front-buffer copy, a single file made
// through g_CreateFile, and pixels at the centre and at two opposite corners, which a shifted or
// oversized area would miss.
TEST_F(screenshot, a_bmp_of_the_client_area_through_the_host)
{
    show_frame();
    // A second argument of 0 gives a bitmap written through the host; the JPEG tests pass 1.
    ASSERT_TRUE(save_screenshot_now("shot.bmp", 0, 0));
    EXPECT_EQ(create_file_calls, 1);
    EXPECT_EQ(d3d->count(device_method::get_front_buffer_data), 1u);
    const std::vector<uint8_t> bytes = folder.read("shot.bmp");
    bmp_view view;
    ASSERT_TRUE(view_bmp(bytes, &view)) << bytes.size() << " bytes";
    EXPECT_EQ(view.width, client_width);
    EXPECT_EQ(view.height, client_height);
    EXPECT_EQ(view.pixel(client_width / 2, client_height / 2), cleared);
    EXPECT_EQ(view.pixel(0, 0), cleared) << "the area starts at the client origin";
    EXPECT_EQ(view.pixel(client_width - 1, client_height - 1), cleared) << "and ends at its far corner";
}

TEST_F(screenshot, a_jpeg_is_written_by_gdiplus_not_the_host)
{
    show_frame();
    // A full path, because a JPEG does not go through the host library and its root folder does
    // not apply.
    const std::string name = folder.file("shot.jpg");
    ASSERT_TRUE(save_screenshot_now(name.c_str(), 1, 90));
    EXPECT_EQ(create_file_calls, 0);
    const std::vector<uint8_t> bytes = folder.read("shot.jpg");
    // Guards the indexes below: on an empty vector size() - 2 would wrap round to a huge index.
    ASSERT_GT(bytes.size(), 4u);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9, so the last two checks
    // catch a file that was cut short.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);

    // Decoded again, it has the client area's size and, within JPEG's loss,
    // the cleared colour.
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput startup;
    // GDI+ has to be running for the decode below, and the image must be disposed of before it is
    // shut down.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &startup, nullptr), Gdiplus::Ok);
    const std::wstring wide(name.begin(), name.end());
    Gdiplus::GpBitmap* decoded = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromFile(wide.c_str(), &decoded), Gdiplus::Ok);
    UINT width = 0;
    UINT height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(decoded, &width);
    Gdiplus::DllExports::GdipGetImageHeight(decoded, &height);
    Gdiplus::ARGB centre = 0;
    Gdiplus::DllExports::GdipBitmapGetPixel(decoded, client_width / 2, client_height / 2, &centre);
    // Size and pixel are already in locals, so the checks can wait until the image and GDI+ are
    // gone.
    Gdiplus::DllExports::GdipDisposeImage(decoded);
    Gdiplus::GdiplusShutdown(token);
    EXPECT_EQ(width, static_cast<UINT>(client_width));
    EXPECT_EQ(height, static_cast<UINT>(client_height));
    // ARGB and D3DCOLOR share a layout, so bits 0, 8 and 16 are blue, green and red, here 0xC0,
    // 0x80 and 0x20. Alpha is left out because cleared has none.
    for (int shift : {0, 8, 16}) {
        const int seen = (centre >> shift) & 0xFF;
        const int wanted = (cleared >> shift) & 0xFF;
        EXPECT_NEAR(seen, wanted, 8) << "channel at bit " << shift << " of " << std::hex << centre;
    }
}

TEST_F(screenshot, a_window_wholly_off_the_screen_saves_nothing)
{
    // Right of the display, below it and left of it. At -1000 a client area of 160 pixels still
    // ends well short of the screen's left edge.
    const std::vector<POINT> places = {
        {static_cast<LONG>(display.Width) + 50, shown_y},
        {shown_x, static_cast<LONG>(display.Height) + 50},
        {-1000, shown_y},
    };
    for (const POINT& place : places) {
        SCOPED_TRACE(testing::Message() << "window at " << place.x << "," << place.y);
        move_window_to(place.x, place.y);
        EXPECT_FALSE(save_screenshot_now("none.bmp", 0, 0));
        EXPECT_FALSE(save_screenshot_now(folder.file("none.jpg").c_str(), 1, 90));
    }
    EXPECT_EQ(create_file_calls, 0);
    // The area is found empty before any surface is made, so the refusal costs no copy of the
    // screen.
    EXPECT_EQ(d3d->count(device_method::create_offscreen_plain_surface), 0u) << "nothing is copied";
    EXPECT_FALSE(exists("none.bmp"));
    EXPECT_FALSE(exists("none.jpg"));
}

TEST_F(screenshot, a_failed_copy_saves_nothing)
{
    const device_method steps[] = {device_method::create_offscreen_plain_surface,
                                   device_method::get_front_buffer_data};
    for (device_method failing : steps) {
        SCOPED_TRACE(device_method_name(failing));
        // Queues one failure for this method. The check after the save sees the queue empty again,
        // which shows that the false came from this step and not from an earlier one; it also lets
        // the surface creation succeed in the second round.
        d3d->script.device.results[failing].push_back(D3DERR_INVALIDCALL);
        EXPECT_FALSE(save_screenshot_now("failed.bmp", 0, 0));
        EXPECT_TRUE(d3d->script.device.results[failing].empty()) << "the failure was not reached";
    }
    EXPECT_EQ(create_file_calls, 0);
    EXPECT_FALSE(exists("failed.bmp"));
    // The same name is saved again, so the earlier failures must have left nothing behind that
    // blocks a later screenshot.
    show_frame();
    EXPECT_TRUE(save_screenshot_now("failed.bmp", 0, 0)) << "the device still works";
}

TEST(screenshot_without_a_device, saves_nothing)
{
    // There is no fixture here, so this depends on earlier tests having left current_gpu null, as
    // the fixtures' TearDown does.
    ASSERT_EQ(current_gpu, nullptr);
    EXPECT_FALSE(save_screenshot_now("none.bmp", 0, 0));
    EXPECT_FALSE(save_screenshot_now("none.jpg", 1, 90));
}

// ---------------------------------------------------------------------------
// The scripted adapter. Wine's GetFrontBufferData fails while the window
// reaches past the display, so clipping is shown here instead.

// Screen pixel x, y as B = x, G = y, R = the high nibbles of both (up to
// 4096 each way), X = 0xFF.
D3DCOLOR position_colour(int x, int y)
{
    // Lets a pixel in a saved file tell where on the screen it came from. For x = 639 (0x27F) and
    // y = 479 (0x1DF), blue is 0x7F, green is 0xDF and red is 0x12, giving 0xFF12DF7F.
    return 0xFF000000u | static_cast<D3DCOLOR>(((x >> 8) & 0xF) | ((y >> 8) & 0xF) << 4) << 16 |
           static_cast<D3DCOLOR>(y & 0xFF) << 8 | static_cast<D3DCOLOR>(x & 0xFF);
}

// The inverse of position_colour: 0x12DF7F gives x = 0x7F + 0x200 = 639 and y = 0xDF + 0x100 =
// 479. The top byte is ignored, so it also takes the alpha-free colours of bmp_view::pixel.
POINT position_of(D3DCOLOR colour)
{
    const LONG high = (colour >> 16) & 0xFF;
    return {static_cast<LONG>(colour & 0xFF) | (high & 0xF) << 8,
            static_cast<LONG>((colour >> 8) & 0xFF) | (high >> 4) << 8};
}

// System memory with rows padded past their pixels, so that a copy that
// steps by the width instead of the pitch shows.
class memory_surface final : public IDirect3DSurface9 {
public:
    // A 640-pixel row gets a pitch of 2560 + 64 = 2624 bytes. Everything starts as 0xAB and
    // fill_with_positions writes pixels alone, so padding copied by mistake decodes to a wrong
    // position.
    memory_surface(UINT width, UINT height)
        : width_(width), height_(height), pitch_(static_cast<INT>(width * 4 + 64)),
          bytes_(static_cast<size_t>(pitch_) * height, 0xAB)
    {
    }

    // Starts at 1 for the caller that is handed the surface, so a caller that lets go properly
    // brings it to 0.
    ULONG references = 1;
    int locks = 0;
    int unlocks = 0;
    DWORD lock_flags = 0;
    // A failing code here makes LockRect return it without counting a lock.
    HRESULT lock_result = D3D_OK;

    // Stands for the copy of the front buffer: each pixel gets the colour of its own coordinates,
    // which are screen coordinates because the surface covers the whole display.
    void fill_with_positions()
    {
        for (UINT y = 0; y < height_; ++y)
            for (UINT x = 0; x < width_; ++x) {
                const D3DCOLOR colour = position_colour(static_cast<int>(x), static_cast<int>(y));
                std::memcpy(&bytes_[static_cast<size_t>(y) * pitch_ + x * 4], &colour, 4);
            }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Does not delete at 0: scripted_gpu::surfaces owns the object, so the tests can still read
    // its counts after the code under test has let go.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetPriority() override { return 0; }
    void STDMETHODCALLTYPE PreLoad() override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void**) override { return E_NOINTERFACE; }
    // Describes a 32-bit surface in system memory whatever was requested; the format and pool that
    // were asked for are kept in scripted_gpu::requests.
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override
    {
        *desc = {};
        desc->Format = D3DFMT_A8R8G8B8;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Pool = D3DPOOL_SYSTEMMEM;
        desc->Width = width_;
        desc->Height = height_;
        return D3D_OK;
    }
    // Gives out the whole surface and refuses a partial rectangle. A failed lock is not counted,
    // so an UnlockRect after one would make locks and unlocks differ in expect_surfaces_released.
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        if (FAILED(lock_result) || rect)
            return FAILED(lock_result) ? lock_result : D3DERR_INVALIDCALL;
        ++locks;
        lock_flags = flags;
        locked->Pitch = pitch_;
        locked->pBits = bytes_.data();
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect() override
    {
        ++unlocks;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return E_NOTIMPL; }

private:
    UINT width_;
    UINT height_;
    // Has to stay declared before bytes_, because members are initialised in this order and the
    // size of bytes_ is computed from it.
    INT pitch_;
    std::vector<uint8_t> bytes_;
};

// An adapter with a display of its own size; its front buffer holds
// position_colour of every pixel.
class scripted_gpu final : public gpu_t {
public:
    D3DDISPLAYMODE display = {640, 480, 60, D3DFMT_X8R8G8B8};
    // All zero until the fixture names the focus window and sets windowed; the getters return
    // pointers to these members, so a test's change shows at the next call.
    device_creation_settings creation = {};
    device_settings device = {};
    bool surface_fails = false;
    bool front_buffer_fails = false;
    HRESULT lock_result = D3D_OK;
    // Surfaces stay here until the fixture is destroyed, even when released, so that their
    // reference and lock counts can be checked at the end.
    std::vector<std::unique_ptr<memory_surface>> surfaces;
    struct surface_request {
        uint32_t width, height;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    std::vector<surface_request> requests;
    std::vector<IDirect3DSurface9*> copied_into;

    HRESULT get_display_mode(D3DDISPLAYMODE* out) override
    {
        *out = display;
        return D3D_OK;
    }
    const device_creation_settings* get_creation_settings() override { return &creation; }
    const device_settings* get_device_settings() override { return &device; }
    bool create_offscreen_plain_surface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out) override
    {
        // Recorded before the failure switch is looked at, so a refused request counts too; the
        // test of failed steps relies on that for its total of 6.
        requests.push_back({width, height, format, pool});
        if (surface_fails)
            return false;
        surfaces.push_back(std::make_unique<memory_surface>(width, height));
        // Copied when the surface is made, so a test must set lock_result before it takes the
        // screenshot.
        surfaces.back()->lock_result = lock_result;
        *out = surfaces.back().get();
        return true;
    }
    bool get_front_buffer_data(IDirect3DSurface9* destination) override
    {
        copied_into.push_back(destination);
        // Accepts the newest surface and no other. The empty test must come before back(), which
        // is undefined on an empty vector.
        if (front_buffer_fails || surfaces.empty() || destination != surfaces.back().get())
            return false;
        surfaces.back()->fill_with_positions();
        return true;
    }

    // A screenshot asks for nothing else.
    const D3DADAPTER_IDENTIFIER9* get_adapter_identifier() override { return nullptr; }
    const caps_summary* get_adapter_caps() override { return nullptr; }
    uint32_t get_vertex_processing_caps() override { return 0; }
    uint32_t enumerate_device_settings(bool, ID3DXBuffer**) override { return 0; }
    bool create_device(const device_creation_settings*, const device_settings*) override { return false; }
    void destroy_device() override {}
    bool reset_device(const device_settings*) override { return false; }
    bool begin_scene() override { return false; }
    bool end_scene() override { return false; }
    bool present() override { return false; }
    bool test_cooperative_level() override { return false; }
    const caps_summary* get_device_caps() override { return nullptr; }
    uint32_t enumerate_render_target_formats(ID3DXBuffer**) override { return 0; }
    uint32_t enumerate_render_target_texture_formats(ID3DXBuffer**) override { return 0; }
    uint32_t enumerate_texture_formats(ID3DXBuffer**) override { return 0; }
    uint32_t enumerate_copyable_render_target_texture_formats(ID3DXBuffer**) override { return 0; }
    uint32_t enumerate_render_target_formats_convertible_to(D3DFORMAT, ID3DXBuffer**) override { return 0; }
    bool create_vertex_buffer(uint32_t, uint32_t, uint32_t, D3DPOOL, IDirect3DVertexBuffer9**) override
    {
        return false;
    }
    bool create_index_buffer(uint32_t, uint32_t, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**) override { return false; }
    bool create_render_target(uint32_t, uint32_t, D3DFORMAT, D3DMULTISAMPLE_TYPE, uint32_t, bool,
                              IDirect3DSurface9**) override
    {
        return false;
    }
    bool create_texture(uint32_t, uint32_t, uint32_t, uint32_t, D3DFORMAT, D3DPOOL, IDirect3DTexture9**) override
    {
        return false;
    }
    bool create_vertex_shader(const DWORD*, IDirect3DVertexShader9**) override { return false; }
    bool get_vertex_declaration(uint32_t, IDirect3DVertexDeclaration9**) override { return false; }
    void set_dynamic_vertex_buffer_size(uint32_t) override {}
    void* lock_dynamic_vertex_buffer(uint32_t, uint32_t, uint32_t*, IDirect3DVertexBuffer9**) override
    {
        return nullptr;
    }
    void unlock_dynamic_vertex_buffer() override {}
    void set_view_matrix(const D3DMATRIX*) override {}
    void set_projection_matrix(const D3DMATRIX*) override {}
    void set_viewport(const D3DVIEWPORT9*) override {}
    const D3DMATRIX* get_view_matrix() override { return nullptr; }
    const D3DMATRIX* get_projection_matrix() override { return nullptr; }
    const D3DMATRIX* get_view_projection_matrix() override { return nullptr; }
    const D3DMATRIX* get_transposed_view_projection_matrix() override { return nullptr; }
    const D3DVIEWPORT9* get_viewport() override { return nullptr; }
    const D3DMATRIX* get_screen_matrix() override { return nullptr; }
    void set_view_projection_register(uint32_t) override {}
    HRESULT set_persistent_vertex_shader_constants(uint32_t, const float*, uint32_t) override { return E_NOTIMPL; }
    HRESULT set_render_target(IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT get_render_target(IDirect3DSurface9**) override { return E_NOTIMPL; }
    uint32_t register_state_set(const render_state_set*) override { return 0; }
    void select_state_set(uint32_t) override {}
    void set_software_vertex_processing(bool) override {}
    void set_stream_source(IDirect3DVertexBuffer9*, uint32_t) override {}
    void set_indices(IDirect3DIndexBuffer9*) override {}
    void set_fvf(uint32_t) override {}
    void set_vertex_declaration(IDirect3DVertexDeclaration9*) override {}
    void set_vertex_shader(IDirect3DVertexShader9*) override {}
    HRESULT set_vertex_shader_constants(uint32_t, const float*, uint32_t) override { return E_NOTIMPL; }
    void set_vertex_blend(uint32_t) override {}
    void set_indexed_vertex_blend_enable(bool) override {}
    HRESULT set_world_matrix(uint32_t, const D3DMATRIX*) override { return E_NOTIMPL; }
    void set_texture(IDirect3DBaseTexture9*) override {}
    void set_texture_factor(D3DCOLOR) override {}
    HRESULT draw_primitive(D3DPRIMITIVETYPE, uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT draw_indexed_primitive(D3DPRIMITIVETYPE, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        return E_NOTIMPL;
    }
    bool clear(uint32_t, const D3DRECT*, uint32_t, D3DCOLOR, float, uint32_t) override { return false; }
    bool update_texture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return false; }
    bool stretch_rect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override
    {
        return false;
    }
    bool color_fill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return false; }
    bool get_render_target_data(IDirect3DSurface9*, IDirect3DSurface9*) override { return false; }
    // No Direct3D device stands behind this adapter; read_render_target would return 0xDEADBEEF in
    // every pixel with it in place.
    IDirect3DDevice9* get_device() override { return nullptr; }
};

// Puts scripted_gpu in the place of the module's adapter, so display size, window mode and
// failures are chosen by the test while the files still go through the host library.
class scripted_screenshot : public host_files_test {
protected:
    void SetUp() override
    {
        host_files_test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(window.handle(), nullptr);
        gpu.creation.focus_window = window.handle();
        gpu.device.windowed = 1;
        // Points at a member of this fixture, and last, so it is not set when an earlier check
        // fails.
        current_gpu = &gpu;
    }
    void TearDown() override
    {
        // Must be cleared before the fixture, and gpu with it, is destroyed; otherwise later tests
        // would see a dangling adapter.
        current_gpu = nullptr;
        host_files_test::TearDown();
    }

    // The client area's corners on the screen after moving the window.
    RECT place_window(int x, int y)
    {
        SetWindowPos(window.handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        pump_messages();
        // A window's position is that of its frame, so the client corner may differ from x, y. The
        // tests compute what they expect from the rectangle returned here, whose right and bottom
        // lie one past the last pixel.
        POINT origin = {0, 0};
        ClientToScreen(window.handle(), &origin);
        return {origin.x, origin.y, origin.x + client_width, origin.y + client_height};
    }

    // Every surface made was unlocked as often as locked and let go.
    void expect_surfaces_released()
    {
        // A surface released once too often fails as well, since the unsigned count wraps from 0
        // to its largest value. With no surfaces made, the loop checks nothing.
        for (const auto& surface : gpu.surfaces) {
            EXPECT_EQ(surface->references, 0u);
            EXPECT_EQ(surface->locks, surface->unlocks);
        }
    }

    scripted_gpu gpu;
    // Invisible: the scripted screen is not the real one.
    test_window window{client_width, client_height, false};
};

// Each saved bitmap is checked by size and by the screen positions coded in its first and last
// pixels, so a wrong offset, a wrong clip or an upside-down image each shows.
TEST_F(scripted_screenshot, the_area_is_the_client_area_clipped_to_the_display)
{
    // On the 640 x 480 display of the script; the window itself stays on the
    // real screen except where a case moves it past the left or top edge.
    struct placement {
        const char* what;
        int x, y;
    };
    const placement cases[] = {
        {"inside", 100, 80},
        {"past the left edge", -50, 100},
        {"past the top edge", 100, -60},
        {"past the right edge", 560, 100},
        {"past the bottom edge", 100, 420},
        {"past two edges", 580, 430},
    };
    for (const placement& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT client = place_window(c.x, c.y);
        // The client rectangle cut to the display. A client area starting at x = 560 would span
        // 560 to 720 and keep 560 to 640, so 80 of its 160 columns.
        const RECT wanted = {std::max<LONG>(client.left, 0), std::max<LONG>(client.top, 0),
                             std::min<LONG>(client.right, 640), std::min<LONG>(client.bottom, 480)};
        ASSERT_TRUE(save_screenshot_now("placed.bmp", 0, 0));
        const std::vector<uint8_t> bytes = folder.read("placed.bmp");
        bmp_view view;
        ASSERT_TRUE(view_bmp(bytes, &view));
        EXPECT_EQ(view.width, wanted.right - wanted.left);
        EXPECT_EQ(view.height, wanted.bottom - wanted.top);
        const POINT first = position_of(view.pixel(0, 0));
        const POINT last = position_of(view.pixel(view.width - 1, view.height - 1));
        EXPECT_EQ(first.x, wanted.left);
        EXPECT_EQ(first.y, wanted.top);
        // right and bottom are exclusive, so the last pixel saved is one less in each direction.
        EXPECT_EQ(last.x, wanted.right - 1);
        EXPECT_EQ(last.y, wanted.bottom - 1);
    }
    // If the window had been kept on the screen, the two cases above would have passed without any
    // clipping; this shows that they did clip.
    EXPECT_LT(place_window(-50, 100).left, 0) << "the left case did not reach past the edge";
    EXPECT_LT(place_window(100, -60).top, 0) << "the top case did not reach past the edge";
    for (const auto& request : gpu.requests) {
        EXPECT_EQ(request.width, 640u) << "the whole display is copied";
        EXPECT_EQ(request.height, 480u);
        EXPECT_EQ(request.format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(request.pool, D3DPOOL_SYSTEMMEM);
    }
    // lock_flags starts at 0, so a surface that was not locked at all fails here too.
    for (const auto& surface : gpu.surfaces)
        EXPECT_TRUE(surface->lock_flags & D3DLOCK_READONLY);
    expect_surfaces_released();
}

TEST_F(scripted_screenshot, full_screen_saves_the_whole_display_wherever_the_window_is)
{
    gpu.device.windowed = 0;
    // A size other than the default 640 x 480 shows that the area comes from the adapter's display
    // mode.
    gpu.display = {320, 200, 60, D3DFMT_X8R8G8B8};
    // Far off the display, where a windowed screenshot would be refused, so success means the
    // window's place was not consulted.
    place_window(-1000, -1000);
    ASSERT_TRUE(save_screenshot_now("full.bmp", 0, 0));
    const std::vector<uint8_t> bytes = folder.read("full.bmp");
    bmp_view view;
    ASSERT_TRUE(view_bmp(bytes, &view));
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 200);
    const POINT first = position_of(view.pixel(0, 0));
    const POINT last = position_of(view.pixel(319, 199));
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(last.x, 319);
    EXPECT_EQ(last.y, 199);
    expect_surfaces_released();
}

TEST_F(scripted_screenshot, outside_the_display_nothing_is_copied)
{
    // One place beyond each edge of the 640 x 480 display: right, bottom, left and top. At -400
    // the 160-pixel client area still ends left of 0.
    const POINT places[] = {{700, 100}, {100, 500}, {-400, 100}, {100, -400}};
    for (const POINT& place : places) {
        SCOPED_TRACE(testing::Message() << "window at " << place.x << "," << place.y);
        place_window(place.x, place.y);
        EXPECT_FALSE(save_screenshot_now("none.bmp", 0, 0));
    }
    EXPECT_TRUE(gpu.requests.empty());
    EXPECT_EQ(create_file_calls, 0);
    EXPECT_FALSE(exists("none.bmp"));
}

TEST_F(scripted_screenshot, a_failed_step_releases_the_copy_and_saves_nothing)
{
    struct failure {
        const char* what;
        bool surface_fails;
        bool front_buffer_fails;
        HRESULT lock_result;
    };
    // Each case breaks one step and lets those before it succeed, so between them they cover
    // leaving after no surface, after an unfilled surface and after a surface that cannot be
    // locked.
    const failure cases[] = {
        {"no surface", true, false, D3D_OK},
        {"no front buffer", false, true, D3D_OK},
        {"no lock", false, false, D3DERR_INVALIDCALL},
    };
    place_window(100, 80);
    for (const failure& c : cases) {
        SCOPED_TRACE(c.what);
        gpu.surface_fails = c.surface_fails;
        gpu.front_buffer_fails = c.front_buffer_fails;
        gpu.lock_result = c.lock_result;
        EXPECT_FALSE(save_screenshot_now("failed.bmp", 0, 0));
        EXPECT_FALSE(save_screenshot_now(folder.file("failed.jpg").c_str(), 1, 90));
    }
    // Three cases, each tried as a bitmap and as a JPEG. The first makes no surface, so the
    // release check below looks at the four made by the other two.
    EXPECT_EQ(gpu.requests.size(), 6u) << "every case reached the device";
    EXPECT_EQ(create_file_calls, 0);
    EXPECT_FALSE(exists("failed.bmp"));
    EXPECT_FALSE(exists("failed.jpg"));
    expect_surfaces_released();
}

TEST_F(scripted_screenshot, a_jpeg_of_a_clipped_area)
{
    const RECT client = place_window(580, 430);
    const std::string name = folder.file("clipped.jpg");
    ASSERT_TRUE(save_screenshot_now(name.c_str(), 1, 75));
    EXPECT_EQ(create_file_calls, 0);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput startup;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &startup, nullptr), Gdiplus::Ok);
    const std::wstring wide(name.begin(), name.end());
    Gdiplus::GpImage* decoded = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(wide.c_str(), &decoded), Gdiplus::Ok);
    UINT width = 0;
    UINT height = 0;
    GUID format = {};
    Gdiplus::DllExports::GdipGetImageWidth(decoded, &width);
    Gdiplus::DllExports::GdipGetImageHeight(decoded, &height);
    // Reports the format found in the file's content, so a bitmap saved under a .jpg name would
    // not pass.
    Gdiplus::DllExports::GdipGetImageRawFormat(decoded, &format);
    Gdiplus::DllExports::GdipDisposeImage(decoded);
    Gdiplus::GdiplusShutdown(token);
    // The window sticks out past the right and bottom edges, so what is left runs from the client
    // corner to 640 and 480.
    EXPECT_EQ(width, static_cast<UINT>(640 - client.left));
    EXPECT_EQ(height, static_cast<UINT>(480 - client.top));
    // ImageFormatJPEG.
    const GUID jpeg = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    EXPECT_TRUE(IsEqualGUID(format, jpeg));
    expect_surfaces_released();
}

// ---------------------------------------------------------------------------
// The file functions on their own.

// A host file that reports writing `written_less` bytes fewer than asked.
class short_output_file final : public host_output_file {
public:
    uint32_t written_less = 0;
    uint32_t asked = 0;
    int closes = 0;

    uint32_t write(const void*, uint32_t size) override
    {
        // Holds the size of the latest write alone, so a value equal to the whole file's size
        // means that one call carried everything.
        asked = size;
        // Compared before subtracting so that the unsigned result cannot wrap: of 70 bytes, 1
        // short gives 69 and 70 short gives 0.
        return size > written_less ? size - written_less : 0;
    }
    void close() override { ++closes; }

    uint32_t reserved_0() override { return 0; }
    uint32_t reserved_2() override { return 0; }
    uint32_t reserved_3() override { return 0; }
    uint32_t reserved_4() override { return 0; }
    uint32_t reserved_5() override { return 0; }
    uint32_t reserved_6() override { return 0; }
    uint32_t reserved_7() override { return 0; }
    uint32_t reserved_8() override { return 0; }
    uint32_t reserved_9() override { return 0; }
    uint32_t reserved_10() override { return 0; }
    uint32_t reserved_11() override { return 0; }
};

// What create_short_file returns; null plays a host that refuses to create the file. It points at
// a local of the running test and must be reset before that object is gone.
short_output_file* handed_out = nullptr;
std::string created_name;

host_output_file* __cdecl create_short_file(const char* name)
{
    // A std::string must not be built from a null pointer, so null is recorded as an empty name.
    created_name = name ? name : "";
    return handed_out;
}

TEST(save_bmp_file, reports_what_the_host_wrote)
{
    struct write_case {
        uint32_t written_less;
        bool saved;
    };
    // The 2 x 2 image is 70 bytes, so the cases are a full write, one that lacks a single byte and
    // one that writes nothing.
    const write_case cases[] = {{0, true}, {1, false}, {70, false}};
    // This test has no fixture to restore the pointer, so it does so itself at the end. It uses
    // EXPECT throughout, which does not return early, so the restore is reached.
    const create_file_function before = g_CreateFile;
    const uint8_t pixels[2 * 2 * 4] = {};
    for (const write_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written_less << " bytes short");
        short_output_file file;
        file.written_less = c.written_less;
        handed_out = &file;
        g_CreateFile = create_short_file;
        EXPECT_EQ(save_bmp_file("short.bmp", pixels, 8, 2, 2), c.saved);
        EXPECT_EQ(created_name, "short.bmp");
        EXPECT_EQ(file.asked, 70u) << "the whole image in one write";
        // Closed exactly once, also when the write came up short.
        EXPECT_EQ(file.closes, 1);
    }
    // Drops the pointer to the last loop's file, which no longer exists, and makes
    // create_short_file refuse the next name.
    handed_out = nullptr;
    EXPECT_FALSE(save_bmp_file("refused.bmp", pixels, 8, 2, 2)) << "the host refused the file";
    g_CreateFile = nullptr;
    EXPECT_FALSE(save_bmp_file("unbound.bmp", pixels, 8, 2, 2)) << "no host library";
    g_CreateFile = before;
}

TEST(open_bmp_stream, holds_the_bitmap_from_its_start)
{
    // 3 x 2 pixels, 4 bytes of padding past each row.
    std::vector<uint8_t> pixels(16 * 2);
    // Gives 32 different bytes, from 1 to 218, so swapped channels, swapped rows or padding taken
    // for pixels would change the result.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    ID3DXBuffer* image = nullptr;
    ASSERT_TRUE(build_bmp_image(&image, pixels.data(), 16, 3, 2));
    const auto* image_bytes = static_cast<const uint8_t*>(image->GetBufferPointer());
    // Copied out before the Release below, because the bytes belong to the buffer object.
    const std::vector<uint8_t> wanted(image_bytes, image_bytes + image->GetBufferSize());
    image->Release();

    IStream* stream = nullptr;
    ASSERT_TRUE(open_bmp_stream(pixels.data(), 16, 3, 2, &stream));
    LARGE_INTEGER nowhere;
    nowhere.QuadPart = 0;
    ULARGE_INTEGER position;
    // Moving by 0 from the current place changes nothing and reports where the stream stands.
    ASSERT_EQ(stream->Seek(nowhere, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 0u) << "a reader starting where it is put must see the header";
    // The bitmap is 54 + 2 * 12 = 78 bytes; the 8 spare bytes let a stream that is too long return
    // more than that and fail the comparison.
    std::vector<uint8_t> read(wanted.size() + 8);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(read.data(), static_cast<ULONG>(read.size()), &got), S_OK);
    read.resize(got);
    EXPECT_EQ(read, wanted);
    // A count of 0 shows that the caller held the sole reference, so nothing else kept the stream
    // alive.
    EXPECT_EQ(stream->Release(), 0u);

    // A recognisable non-null value that is not dereferenced. A width of 0 must make the call fail
    // and leave the output pointer as it was.
    IStream* untouched = reinterpret_cast<IStream*>(&untouched);
    IStream* const before = untouched;
    EXPECT_FALSE(open_bmp_stream(pixels.data(), 16, 0, 2, &untouched));
    EXPECT_EQ(untouched, before);
}

TEST(save_jpeg_file, fails_cleanly_for_a_name_it_cannot_create)
{
    temp_folder folder;
    const uint8_t pixels[2 * 2 * 4] = {};
    EXPECT_FALSE(save_jpeg_file(folder.file("no_such_folder/shot.jpg").c_str(), pixels, 8, 2, 2, 90));
    EXPECT_FALSE(save_jpeg_file(folder.file("empty.jpg").c_str(), pixels, 8, 0, 2, 90)) << "no image";
    // The same pixels, pitch and quality with a usable name and size succeed, so the two refusals
    // above come from the name and the zero width.
    EXPECT_TRUE(save_jpeg_file(folder.file("tiny.jpg").c_str(), pixels, 8, 2, 2, 90));
}

TEST(find_image_encoder, finds_jpeg_and_nothing_for_an_unknown_type)
{
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput startup;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &startup, nullptr), Gdiplus::Ok);
    CLSID jpeg = {};
    // Must run between startup and shutdown, since GDI+ has to be running to list its encoders.
    const int32_t index = find_image_encoder(L"image/jpeg", &jpeg);
    // Zeroed so that a write by the failed search would show in the comparison with GUID_NULL
    // below.
    CLSID none = {};
    const int32_t unknown = find_image_encoder(L"image/x-no-such-type", &none);
    Gdiplus::GdiplusShutdown(token);
    // The JPEG encoder's documented class.
    const CLSID jpeg_encoder = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    // Just the sign is checked, as the encoder's place in the list is not something to rely on;
    // the class identifier decides whether it is the right one.
    EXPECT_GE(index, 0);
    EXPECT_TRUE(IsEqualGUID(jpeg, jpeg_encoder));
    EXPECT_EQ(unknown, -1);
    EXPECT_TRUE(IsEqualGUID(none, GUID_NULL)) << "untouched when not found";
}

}  // namespace
