// A host process for the driver-failure exit: it starts the module on the
// Direct3D double, whose first present fails with a driver internal error,
// and draws one frame. The module is expected to show its message (answered
// at once by the seam, which writes what it was given to the report file)
// and then end this process itself; every way of getting back here exits
// with a code of its own.
//
// usage: driver_failure_child <host root folder> <report file>
#include <windows.h>

#include <cstdio>

#include "include/primitive_records.h"
#include "include/shell.h"
#include "platform/function_cast.h"
#include "platform/win32_seams.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/driver_failure_child.h"
#include "tests/win/test_window.h"

namespace {

const char* report_path = nullptr;
HWND host_window = nullptr;

void report_line(const char* key, const char* value)
{
    if (std::FILE* report = std::fopen(report_path, "ab")) {
        std::fprintf(report, "%s: %s\n", key, value);
        std::fclose(report);
    }
}

int WINAPI reporting_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    char type_text[16];
    std::snprintf(type_text, sizeof(type_text), "0x%X", type);
    report_line("owner", owner == host_window ? "host window" : "other");
    report_line("type", type_text);
    report_line("caption", caption ? caption : "(null)");
    report_line("text", text ? text : "(null)");
    return IDOK;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return driver_failure_child_bad_arguments;
    report_path = argv[2];

    // The module loads engine.dll itself and gets this copy, with its root.
    HMODULE engine = LoadLibraryA("engine.dll");
    typedef void(__cdecl * set_root_function)(const char*);
    const set_root_function set_root =
        engine ? function_cast<set_root_function>(GetProcAddress(engine, "engine_set_root_folder")) : nullptr;
    if (!set_root)
        return driver_failure_child_no_host;
    set_root(argv[1]);

    win32.message_box = reporting_message_box;
    win32.get_proc_address = get_proc_address_through_double;
    prepare_direct3d_double = [](direct3d_double& d3d) {
        d3d.script.device.results[device_method::present] = {D3DERR_DRIVERINTERNALERROR};
    };

    test_window window(160, 120);
    host_window = window.handle();
    SetWindowTextA(host_window, "Game");
    shell_t* shell = CreateVistalShell();
    if (!shell->initialize(host_window, 160, 120, false))
        return driver_failure_child_no_start;
    if (!shell->begin_frame(0, 0))
        return driver_failure_child_no_frame;
    const box_primitive box = {0, 0, 0, 160, 120, 0, 0x00FF0000};
    shell->draw_primitives(1, &box, primitive_kind_box, true);
    shell->end_frame();

    report_line("end_frame", "returned");
    shell->shutdown();
    return driver_failure_child_returned;
}
