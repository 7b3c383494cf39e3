// engine.dll: the reference host library. Names are resolved under a root
// folder, by default the folder of the host program.
#include <windows.h>

#include <mutex>
#include <string>

#include "host/engine/host_files.h"
#include "host/engine/host_path.h"

namespace {

std::mutex root_lock;
std::string root_folder;
bool root_chosen = false;

std::string executable_folder()
{
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n < MAX_PATH ? n : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// The loader thread opens files too, so the root is read under a lock.
std::string path_of(const char* name)
{
    std::lock_guard<std::mutex> hold(root_lock);
    if (!root_chosen) {
        root_folder = executable_folder();
        root_chosen = true;
    }
    return resolve_host_path(root_folder, name);
}

}  // namespace

extern "C" {

host_file* __cdecl g_OpenFile(const char* name, uint32_t, uint32_t)
{
    return open_host_file(path_of(name));
}

host_output_file* __cdecl g_CreateFile(const char* name)
{
    return create_host_output_file(path_of(name));
}

host_ini_file* __cdecl g_OpenIniFile(const char* name, uint32_t, uint32_t)
{
    return open_host_ini_file(path_of(name));
}

// Lets a host keep its files somewhere else than beside the program; null
// returns to the program's folder.
void __cdecl engine_set_root_folder(const char* folder)
{
    std::lock_guard<std::mutex> hold(root_lock);
    root_folder = folder ? folder : "";
    root_chosen = folder != nullptr;
}

}
