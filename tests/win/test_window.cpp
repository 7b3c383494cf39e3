/*
 * Creates a framed window whose client area has the requested size, shows it if asked and destroys
 * it with the object.
 */
#include "tests/win/test_window.h"

test_window::test_window(int client_width, int client_height, bool visible, int left, int top)
{
    // Registered once, by the first window; a second registration of the name would fail.
    static ATOM window_class = [] {
        WNDCLASSA description = {};
        description.lpfnWndProc = DefWindowProcA;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = "vistal3_test_window";
        return RegisterClassA(&description);
    }();
    (void)window_class;
    RECT frame = {0, 0, client_width, client_height};
    // Moves left and top below zero, so sizes are differences.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window_ = CreateWindowA("vistal3_test_window", "vistal3 test", WS_OVERLAPPEDWINDOW, left, top,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    if (window_ && visible) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
}

test_window::~test_window()
{
    if (window_)
        DestroyWindow(window_);
}
