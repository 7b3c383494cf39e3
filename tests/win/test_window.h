// A real top-level window for device tests, placed at the screen's origin
// unless told otherwise. Tests that read the screen itself place their
// windows apart from the others, which run at the same time.
#pragma once

#include <windows.h>

class test_window {
public:
    test_window(int client_width, int client_height, bool visible = true, int left = 0, int top = 0);
    ~test_window();
    test_window(const test_window&) = delete;
    test_window& operator=(const test_window&) = delete;

    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};
