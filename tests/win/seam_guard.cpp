/*
 * Points four entries of the win32 table at replacements that log to seams_seen or obey it, from a
 * guard's construction until its destruction.
 */
#include "tests/win/seam_guard.h"

seam_record seams_seen;

namespace {

int WINAPI recorded_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Null becomes "", since std::string cannot be built from a null pointer.
    seams_seen.message_texts.push_back(text ? text : "");
    seams_seen.message_captions.push_back(caption ? caption : "");
    seams_seen.message_owners.push_back(owner);
    seams_seen.message_types.push_back(type);
    return IDOK;
}

HMODULE WINAPI redirected_load_library(LPCSTR name)
{
    seams_seen.loaded_names.push_back(name ? name : "");
    // The match is exact and case-sensitive: "A.dll" is not redirected by "a.dll".
    if (name && !seams_seen.redirect_from.empty() && seams_seen.redirect_from == name)
        return LoadLibraryA(seams_seen.redirect_to.c_str());
    return LoadLibraryA(name);
}

BOOL WINAPI counted_free_library(HMODULE module)
{
    ++seams_seen.freed;
    return FreeLibrary(module);
}

VOID WINAPI scripted_memory_status(LPMEMORYSTATUS status)
{
    GlobalMemoryStatus(status);
    if (seams_seen.physical_memory)
        status->dwTotalPhys = static_cast<SIZE_T>(seams_seen.physical_memory);
}

}  // namespace

seam_guard::seam_guard()
{
    // Wipes earlier settings too, so set redirects or physical_memory after constructing the
    // guard.
    seams_seen = seam_record();
    win32.message_box = recorded_message_box;
    win32.load_library = redirected_load_library;
    win32.free_library = counted_free_library;
    win32.global_memory_status = scripted_memory_status;
}

seam_guard::~seam_guard()
{
    // Restores the defaults, not the previous table, so an inner guard's end also undoes an outer
    // one.
    win32 = win32_defaults;
}
