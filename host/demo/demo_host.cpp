// The demo host: loads vistal3.dll the way a game client does, opens a
// window, draws a scene of boxes, frames and lines for a few frames and
// saves a screenshot.
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <vector>

#include "include/primitive_records.h"
#include "include/shell.h"
#include "platform/function_cast.h"

namespace {

const int width = 640;
const int height = 480;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND open_window()
{
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.lpszClassName = "vistal3_demo";
    RegisterClassA(&window_class);
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("vistal3_demo", "vistal3 demo", WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

void pump_messages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The first adapter's name, asked of Direct3D directly.
void report_adapter()
{
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH);
    lstrcatA(path, "\\d3d9.dll");
    HMODULE library = LoadLibraryA(path);
    typedef IDirect3D9*(WINAPI * create_function)(UINT);
    auto create = library ? function_cast<create_function>(GetProcAddress(library, "Direct3DCreate9")) : nullptr;
    if (IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr) {
        D3DADAPTER_IDENTIFIER9 identifier = {};
        D3DDISPLAYMODE desktop = {};
        if (SUCCEEDED(d3d->GetAdapterIdentifier(0, 0, &identifier)))
            std::printf("demo: adapter 0: %s (%s)\n", identifier.Description, identifier.Driver);
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(0, &desktop)))
            std::printf("demo: desktop %ux%u, format %u\n", desktop.Width, desktop.Height, desktop.Format);
        d3d->Release();
    }
    if (library)
        FreeLibrary(library);
}

void draw_scene(shell_t* shell, int frame)
{
    // Screen space: a backdrop, translucent panels at each transparency
    // level, frames around them and a fan of lines.
    const box_primitive backdrop = {0, 0, 0, float(width), float(height), 0, 0x00203040};
    shell->draw_primitives(1, &backdrop, primitive_kind_box, true);
    std::vector<box_primitive> panels;
    std::vector<frame_primitive> frames;
    for (int i = 0; i < 8; ++i) {
        const float x = 20.0f + i * 76.0f;
        panels.push_back({x, 20, 0, x + 64, 120, 0, (uint32_t(i * 4) << 24) | 0xE0A020});
        frames.push_back({x - 2, 18, 0, x + 66, 122, 0, 0xFFFFFFFF, 0});
    }
    shell->draw_primitives(int32_t(panels.size()), panels.data(), primitive_kind_box, true);
    shell->draw_primitives(int32_t(frames.size()), frames.data(), primitive_kind_frame, true);
    std::vector<line_primitive> fan;
    for (int i = 0; i <= 16; ++i) {
        const float x = 20.0f + i * 37.5f + float(frame % 8);
        fan.push_back({320, 470, 0, x, 150, 0, 0xFFFFFFFF, 0xFF2080FF});
    }
    shell->draw_primitives(int32_t(fan.size()), fan.data(), primitive_kind_line, true);

    // The world under the default camera: a sloped box and its outline.
    const box_primitive ground = {-0.6f, -0.7f, 0.2f, 0.6f, -0.1f, 0.8f, 0x0840C060};
    shell->draw_primitives(1, &ground, primitive_kind_box, false);
    const frame_primitive outline = {-0.6f, -0.7f, 0.2f, 0.6f, -0.1f, 0.8f, 0xFFFFFF00, 0};
    shell->draw_primitives(1, &outline, primitive_kind_frame, false);
}

// Under Wine the front buffer reads back black, so the demo also keeps
// what the window shows, captured through GDI.
bool save_window_capture(HWND window, const char* path)
{
    HDC screen = GetDC(nullptr);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const DWORD stride = (width * 3 + 3) & ~3u;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + stride * height;
    bool saved = false;
    if (FILE* file = std::fopen(path, "wb")) {
        saved = std::fwrite(&header, sizeof(header), 1, file) == 1 &&
                std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1 &&
                std::fwrite(bits, 1, stride * height, file) == stride * height;
        std::fclose(file);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace

// Files the demo writes go beside it, where the host library's root is.
static void enter_program_folder()
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    for (DWORD i = n; i > 0; --i)
        if (path[i - 1] == '\\' || path[i - 1] == '/') {
            path[i - 1] = 0;
            SetCurrentDirectoryA(path);
            return;
        }
}

int main()
{
    enter_program_folder();
    HMODULE module = LoadLibraryA("vistal3.dll");
    if (!module) {
        std::printf("demo: vistal3.dll could not be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    auto create = function_cast<create_vistal_shell_function>(GetProcAddress(module, "CreateVistalShell"));
    if (!create) {
        std::printf("demo: vistal3.dll has no CreateVistalShell\n");
        return 1;
    }
    shell_t* shell = create();
    HWND window = open_window();
    if (!window) {
        std::printf("demo: the window could not be created\n");
        return 1;
    }
    report_adapter();

    if (!shell->initialize(window, width, height, false)) {
        std::printf("demo: initialize on a %dx%d window failed\n", width, height);
        shell->shutdown();
        return 1;
    }
    display_mode_option mode = {};
    shell->get_option(shell_option_display_mode, &mode, 0);
    std::printf("demo: initialized: %s %dx%d\n", mode.fullscreen ? "full screen" : "windowed", mode.width, mode.height);

    int drawn = 0;
    for (int frame = 0; frame < 30; ++frame) {
        pump_messages();
        if (!shell->begin_frame(0, 0))
            continue;
        draw_scene(shell, frame);
        shell->end_frame();
        ++drawn;
    }
    std::printf("demo: %d frames drawn\n", drawn);
    pump_messages();
    const bool shot = shell->save_screenshot("demo_screenshot.bmp", 0, 0);
    std::printf("demo: screenshot demo_screenshot.bmp %s\n", shot ? "saved" : "failed");
    const bool capture = save_window_capture(window, "demo_window.bmp");
    std::printf("demo: window capture demo_window.bmp %s\n", capture ? "saved" : "failed");

    shell->shutdown();
    std::printf("demo: shut down\n");
    DestroyWindow(window);
    FreeLibrary(module);
    return drawn > 0 && capture ? 0 : 1;
}
