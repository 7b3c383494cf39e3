// The Win32 calls that tests must be able to steer: message boxes (which
// would block forever on a virtual display), session metrics, process
// termination, window placement, the clock, thread affinity, memory size and
// module loading (engine.dll and the Direct3D runtime). Production code calls
// them through `win32`; a test swaps entries and restores them afterwards.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct win32_seams {
    int(WINAPI* message_box)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    int(WINAPI* get_system_metrics)(int index);
    BOOL(WINAPI* terminate_process)(HANDLE process, UINT exit_code);
    BOOL(WINAPI* get_window_placement)(HWND window, WINDOWPLACEMENT* placement);
    BOOL(WINAPI* query_performance_counter)(LARGE_INTEGER* count);
    BOOL(WINAPI* query_performance_frequency)(LARGE_INTEGER* frequency);
    BOOL(WINAPI* get_process_affinity_mask)(HANDLE process, PDWORD_PTR process_mask, PDWORD_PTR system_mask);
    DWORD_PTR(WINAPI* set_thread_affinity_mask)(HANDLE thread, DWORD_PTR mask);
    VOID(WINAPI* global_memory_status)(LPMEMORYSTATUS status);
    VOID(WINAPI* sleep)(DWORD milliseconds);
    HMODULE(WINAPI* load_library)(LPCSTR name);
    BOOL(WINAPI* free_library)(HMODULE module);
    FARPROC(WINAPI* get_proc_address)(HMODULE module, LPCSTR name);
};

extern win32_seams win32;

// The real calls, for restoring a seam after a test.
extern const win32_seams win32_defaults;
