#include "device/device_layer.h"

// This build has no Direct3D device layer yet: creation fails as an "other"
// failure, which start-up reports without a message box.

uint32_t device_error = device_error_other;
gpu_t* current_gpu = nullptr;

bool create_device_on_first_adapter(HWND, bool, uint32_t, uint32_t)
{
    device_error = device_error_other;
    return false;
}

bool get_current_display_mode(display_mode_option*)
{
    return false;
}

void destroy_current_device()
{
    current_gpu = nullptr;
}

void release_direct3d() {}
