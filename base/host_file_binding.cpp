/*
 * Binds the three entry points of engine.dll all or nothing: one failed lookup sends the bind
 * through unbind_host_file_functions, which frees the library and nulls the pointers.
 */
#include "base/host_file_access.h"
#include "platform/function_cast.h"
#include "platform/win32_seams.h"

namespace {
HMODULE engine_module = nullptr;
}

// engine_module holds a single handle, so unbind before binding again.
bool bind_host_file_functions()
{
    engine_module = win32.load_library("engine.dll");
    if (!engine_module)
        return false;
    g_CreateFile = function_cast<create_file_function>(win32.get_proc_address(engine_module, "g_CreateFile"));
    g_OpenFile = function_cast<open_file_function>(win32.get_proc_address(engine_module, "g_OpenFile"));
    g_OpenIniFile = function_cast<open_ini_file_function>(win32.get_proc_address(engine_module, "g_OpenIniFile"));
    if (g_CreateFile && g_OpenFile && g_OpenIniFile)
        return true;
    unbind_host_file_functions();
    return false;
}

void unbind_host_file_functions()
{
    // The test allows a call when nothing is loaded.
    if (engine_module) {
        win32.free_library(engine_module);
        engine_module = nullptr;
    }
    g_OpenFile = nullptr;
    g_CreateFile = nullptr;
    g_OpenIniFile = nullptr;
}
