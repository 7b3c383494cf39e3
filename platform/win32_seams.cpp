/*
 * Fills one table with the real Win32 calls, in the struct's field order, and starts `win32` as
 * its copy.
 */
#include "platform/win32_seams.h"

const win32_seams win32_defaults = {
    MessageBoxA,
    GetSystemMetrics,
    TerminateProcess,
    GetWindowPlacement,
    QueryPerformanceCounter,
    QueryPerformanceFrequency,
    GetProcessAffinityMask,
    SetThreadAffinityMask,
    GlobalMemoryStatus,
    Sleep,
    LoadLibraryA,
    FreeLibrary,
    GetProcAddress,
};

win32_seams win32 = win32_defaults;
