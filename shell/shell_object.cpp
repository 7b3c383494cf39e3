#include "shell/shell_object.h"

#include <cstdlib>
#include <new>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "platform/d3dx_buffer.h"
#include "platform/win32_seams.h"
#include "shell/frame_clock.h"
#include "shell/host_file_access.h"
#include "shell/settings.h"
#include "shell/start_up_messages.h"

icon_drawer* installed_icon_drawer = nullptr;

// Constructed after every other process-wide container of the module, so
// that it is destroyed first at unload.
_shell_t the_shell __attribute__((init_priority(65535)));

extern "C" shell_t* CreateVistalShell()
{
    return &the_shell;
}

namespace {

uint64_t query_physical_memory()
{
    MEMORYSTATUS status = {};
    status.dwLength = sizeof(status);
    win32.global_memory_status(&status);
    return status.dwTotalPhys;
}

void show_start_up_message(HWND window)
{
    const bool remote = device_error == device_error_no_usable_adapter && win32.get_system_metrics(SM_REMOTESESSION) != 0;
    const char* text = start_up_message_text(device_error, settings.english_message != 0, remote);
    if (!text)
        return;
    char title[256] = {};
    GetWindowTextA(window, title, 255);
    win32.message_box(nullptr, text, title, MB_ICONERROR | MB_OK);
}

// Room for max_batched_quad_count quads of 128 bytes; a count that would not
// fit in 32 bits is cut to the largest that does.
uint32_t dynamic_vertex_buffer_bytes()
{
    const uint64_t bytes = uint64_t(static_cast<uint32_t>(settings.max_batched_quad_count)) * 128u;
    return bytes > 0xFFFFFF80u ? 0xFFFFFF80u : static_cast<uint32_t>(bytes);
}

bool device_offers_dxt()
{
    ID3DXBuffer* list = nullptr;
    const uint32_t count = current_gpu->enumerate_texture_formats(&list);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i)
        found = found || dxt_number(static_cast<const D3DFORMAT*>(list->GetBufferPointer())[i]) > 0;
    if (count > 0)
        list->Release();
    return found;
}

// Nothing may be thrown across the slot boundary into the host.
template <typename result, typename body>
result host_call(result failure, body run)
{
    try {
        return run();
    } catch (...) {
        return failure;
    }
}

}  // namespace

bool _shell_t::initialize(HWND window, uint32_t width, uint32_t height, bool fullscreen)
{
    return host_call(false, [&] {
        start_timer();
        if (!bind_host_file_functions())
            return false;
        read_settings("config.ini", "Client", query_physical_memory);
        if (!create_device_on_first_adapter(window, !fullscreen, width, height)) {
            show_start_up_message(window);
            static_cast<shell_t*>(this)->shutdown();
            return false;
        }
        current_gpu->set_dynamic_vertex_buffer_size(dynamic_vertex_buffer_bytes());
        if (settings.use_compressed_texture_format != 0 && !device_offers_dxt())
            settings.use_compressed_texture_format = 0;
        device_lost = false;
        saved_window_style = static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
        running_ = true;
        return true;
    });
}

void _shell_t::shutdown()
{
    running_ = false;
    fonts.clear();
    destroy_current_device();
    release_direct3d();
    unbind_host_file_functions();
}

bool _shell_t::set_display_mode(uint32_t, uint32_t, bool, bool)
{
    return false;
}

bool _shell_t::register_font(const char*, int32_t, int32_t)
{
    return false;
}

void _shell_t::draw_text(int32_t, const char*, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t) {}

uint32_t _shell_t::draw_text_ex(int32_t, const text_draw_params*, const char*, int32_t, int32_t)
{
    return 0;
}

media_handle _shell_t::create_sprite(const char*, uint32_t, uint32_t, uint32_t)
{
    return 0;
}

void* _shell_t::lock_sprite(const char*, sprite_lock_info*)
{
    return nullptr;
}

void _shell_t::unlock_sprite(const char*, uint32_t) {}

bool _shell_t::get_sprite_info(const char*, sprite_info*, uint32_t)
{
    return false;
}

bool _shell_t::get_frame_info(const char*, int32_t, int32_t*, int32_t*, uint32_t)
{
    return false;
}

int32_t _shell_t::get_pixel_alpha(const char*, int32_t, int32_t, int32_t, uint32_t)
{
    return 0;
}

void _shell_t::draw_primitives(int32_t, const void*, uint32_t, bool) {}

void _shell_t::draw_to_sprite(int32_t, const void*, uint32_t, const char*, media_handle, media_handle*, uint32_t) {}

void _shell_t::clear_render_target(uint32_t, media_handle, uint32_t) {}

void _shell_t::set_camera(int32_t, int32_t, int32_t, int32_t) {}

bool _shell_t::begin_frame(uint32_t, uint32_t)
{
    return false;
}

void _shell_t::end_frame() {}

void _shell_t::screen_to_scene(int32_t*, int32_t*, int32_t) {}

uint32_t _shell_t::set_icon_drawer(icon_drawer* drawer)
{
    installed_icon_drawer = drawer;
    return 0;
}

bool _shell_t::save_screenshot(const char*, uint32_t, uint32_t)
{
    return false;
}

uint32_t _shell_t::get_option(uint32_t option, void* out, uint32_t)
{
    if (option == shell_option_display_mode && out && running_)
        get_current_display_mode(static_cast<display_mode_option*>(out));
    return 0;
}

uint32_t _shell_t::set_option(uint32_t option, uintptr_t value, uint32_t)
{
    if (option == shell_option_display_mode) {
        const auto* mode = reinterpret_cast<const display_mode_option*>(value);
        if (mode && running_)
            static_cast<shell_t*>(this)->set_display_mode(static_cast<uint32_t>(mode->width),
                                                          static_cast<uint32_t>(mode->height), mode->fullscreen != 0,
                                                          false);
    } else if (option == shell_option_trails) {
        settings.tail_enable = static_cast<int32_t>(value);
    }
    return 0;
}

space_obj_shell_t* _shell_t::create_space_object(uint32_t, const char*, uint32_t, uint32_t)
{
    return nullptr;
}

effect_instance_shell_t* _shell_t::create_effect_instance(const char*)
{
    return nullptr;
}

loaded_image* _shell_t::load_image(const char*, uint32_t)
{
    return nullptr;
}

void _shell_t::free_image(loaded_image* image)
{
    std::free(image);
}
