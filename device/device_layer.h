// What the shell needs of the device layer: creating the device on the first
// adapter that accepts it and letting Direct3D go.
#pragma once

#include <windows.h>

#include <cstdint>

#include "device/device_error.h"

class gpu_t;

// The adapter object whose device exists, or null.
extern gpu_t* current_gpu;

// On failure device_error holds the reason and Direct3D is released again.
bool create_device_on_first_adapter(HWND window, bool windowed, uint32_t width, uint32_t height);

// Destroys the device, when there is one, and forgets current_gpu.
void destroy_current_device();

// Destroys every adapter object, releases Direct3D and frees its runtime;
// the texture formats chosen for its device are forgotten.
void release_direct3d();
