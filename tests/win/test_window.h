// A real top-level window for device tests, placed at the screen's origin.
#pragma once

#include <windows.h>

class test_window {
public:
    test_window(int client_width, int client_height, bool visible = true);
    ~test_window();
    test_window(const test_window&) = delete;
    test_window& operator=(const test_window&) = delete;

    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};
