// The demo host: loads vistal3.dll the way a game client does, opens a
// window, starts the module on it and reports what happened.
#include <windows.h>

#include <cstdio>

#include "include/shell.h"
#include "platform/function_cast.h"

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND open_window(int width, int height)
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
    if (window)
        ShowWindow(window, SW_SHOW);
    return window;
}

}  // namespace

int main()
{
    const int width = 800;
    const int height = 600;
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
    HWND window = open_window(width, height);
    if (!window) {
        std::printf("demo: the window could not be created\n");
        return 1;
    }

    const bool started = shell->initialize(window, width, height, false);
    std::printf("demo: initialize on a %dx%d window %s\n", width, height, started ? "succeeded" : "failed");
    if (!started)
        std::printf("demo: no Direct3D device was created; this build has no device layer yet\n");
    shell->shutdown();
    std::printf("demo: shut down\n");

    DestroyWindow(window);
    FreeLibrary(module);
    return 0;
}
