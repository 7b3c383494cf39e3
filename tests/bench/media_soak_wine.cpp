// The media soak under Wine with real textures: 2,000 small PNG files,
// 10,000 acquisitions with the loader on and expiry at every frame. Reports
// the peak working set and whether the device ends with no object left
// alive (its last release must return 0).
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/win32_seams.h"
#include "shell/shell_object.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/test_window.h"
#include "tools/image_fixtures.h"

int main()
{
    host_root root;
    if (!root.ready()) {
        std::printf("soak: engine.dll is missing\n");
        return 1;
    }
    const std::vector<uint8_t> png = encode_png(pattern_pixels(16, 16), 16, 16, true);
    for (int i = 0; i < 2000; ++i)
        root.folder.write("t" + std::to_string(i) + ".png", png);
    root.folder.write("config.ini", std::string("[Client]\nmedia_guarantee_period=1\nuse_compressed_texture_format=0\n"));
    win32.get_proc_address = get_proc_address_through_double;
    test_window window(64, 64, false);
    if (!CreateVistalShell()->initialize(window.handle(), 64, 64, false)) {
        std::printf("soak: no device\n");
        return 1;
    }
    // Kept alive past shut-down to read what the device's last release said.
    direct3d_double* d3d = direct3d_double::latest();
    if (d3d) {
        d3d->AddRef();
        // The loader thread creates textures too; the double's call log is
        // for one thread.
        d3d->script.device.record_calls = false;
    }
    std::vector<media_handle> handles;
    for (int i = 0; i < 2000; ++i)
        handles.push_back(find_or_create_media(texture_media_type, ("t" + std::to_string(i) + ".png").c_str(), 0));
    const int acquisitions = std::getenv("SOAK_ACQUISITIONS") ? std::atoi(std::getenv("SOAK_ACQUISITIONS")) : 10000;
    const DWORD started = GetTickCount();
    uint32_t pick = 12345;
    int ready = 0;
    for (int i = 0; i < acquisitions; ++i) {
        pick = pick * 1103515245u + 12345u;
        void* out = nullptr;
        if (acquire_media(handles[(pick >> 8) % handles.size()], (i % 7) == 0, &out) && out)
            ++ready;
        if (i % 20 == 19) {
            frame_clock += 16.0f;
            expire_media();
        }
    }
    const DWORD elapsed = GetTickCount() - started;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    the_shell.shutdown();
    const bool clean = d3d && !d3d->real_device_releases.empty() && d3d->real_device_releases.back() == 0;
    std::printf("soak: 10000 acquisitions of 2000 textures in %lu ms, %d with a texture at once\n", elapsed, ready);
    std::printf("soak: peak working set %lu KiB\n", static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024));
    std::printf("soak: device objects left after shut-down: %s (last release %lu)\n", clean ? "none" : "some",
                d3d && !d3d->real_device_releases.empty() ? d3d->real_device_releases.back() : 999ul);
    if (d3d)
        d3d->Release();
    return clean ? 0 : 1;
}
