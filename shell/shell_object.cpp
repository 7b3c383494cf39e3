/*
 * Gives the host its slots for start-up, frames, camera, text, sprites and screenshots, and passes
 * the work on to the device layer, the media table and the render techniques. The drawing slots
 * test running_, which start_up sets as its last step and shutdown clears as its first, and run
 * inside host_call, so an exception becomes a plain failure value. A frame goes from begin_frame,
 * which recovers a lost device and opens the scene, through draws that mostly queue, to end_frame,
 * which flushes the queue and presents. set_camera stores the focus and view size that
 * screen_to_scene later reads.
 */
#include "shell/shell_object.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/frame_clock.h"
#include "base/host_file_access.h"
#include "base/saturating_truncation.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "device/gpu_object.h"
#include "device/texture_formats.h"
#include "include/primitive_records.h"
#include "include/text_draw_params.h"
#include "media/loader.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "effect/effect_instance.h"
#include "model/board_instance.h"
#include "model/model_shell.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_math.h"
#include "platform/win32_seams.h"
#include "render/colour_geometry.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/camera.h"
#include "shell/device_messages.h"
#include "shell/font_registration.h"
#include "shell/frame_statistics.h"
#include "shell/media_type_registration.h"
#include "shell/object_primitives.h"
#include "shell/screenshots.h"
#include "shell/sprite_depth_surface.h"
#include "shell/sprite_operations.h"
#include "shell/text_entry.h"

// Its constructor and destructor touch nothing but its own font map, so its
// place among the module's static objects, which rests on link order, does
// not matter: no other static object's construction or destruction reads it.
_shell_t the_shell;

// Each call gives the same static object. The host gets no ownership and must not delete it;
// initialize and shutdown mark out its working life.
extern "C" shell_t* CreateVistalShell()
{
    return &the_shell;
}

namespace {

// Written by set_camera alone; zoom reports it.
int32_t camera_zoom = initial_camera_zoom;

// Handed to read_settings as a function, so the settings reader decides whether the amount of
// memory is asked for at all.
uint64_t query_physical_memory()
{
    MEMORYSTATUS status = {};
    status.dwLength = sizeof(status);
    win32.global_memory_status(&status);
    return status.dwTotalPhys;
}

// Stays silent when start_up_message_text has no text for the current device_error. Both the error
// and the language setting are read here, so it must run after read_settings and before shutdown.
void show_start_up_message(HWND window)
{
    // The remote-session question matters for one error only; with any other, && stops before the
    // system is asked.
    const bool remote = device_error == device_error_no_usable_adapter && win32.get_system_metrics(SM_REMOTESESSION) != 0;
    const char* text = start_up_message_text(device_error, settings.english_message != 0, remote);
    if (!text)
        return;
    char title[256] = {};
    // The count includes the closing zero, so at most 254 characters are copied. The zeroed buffer
    // leaves an empty title when the window has none.
    GetWindowTextA(window, title, 255);
    win32.message_box(nullptr, text, title, MB_ICONERROR | MB_OK);
}

// Walks the formats the device lists and looks for one with a DXT number above 0. start_up uses
// the answer to turn compressed textures off for the whole run.
bool device_offers_dxt()
{
    ID3DXBuffer* list = nullptr;
    const uint32_t count = current_gpu->enumerate_texture_formats(&list);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i)
        found = found || dxt_number(static_cast<const D3DFORMAT*>(list->GetBufferPointer())[i]) > 0;
    // With a count of 0 the list was never read and may still be null, so there is nothing to
    // release.
    if (count > 0)
        list->Release();
    return found;
}

// Shows the driver-error message and ends the process.
void report_driver_failure()
{
    HWND window = current_gpu->get_creation_settings()->focus_window;
    char title[256] = {};
    GetWindowTextA(window, title, 255);
    win32.message_box(window, driver_error_message_text(settings.english_message != 0), title, MB_ICONERROR | MB_OK);
    // The message box comes first because it waits for the user; after this call nothing more runs
    // in the process, neither the rest of end_frame nor static destructors.
    win32.terminate_process(GetCurrentProcess(), driver_failure_exit_code);
}

// Chooses settings for the new mode and resets the device with them.
bool apply_display_mode(bool windowed, uint32_t width, uint32_t height)
{
    device_settings chosen = {};
    // A failed choice leaves the device untouched: device_error is set here and no reset is tried.
    if (!choose_device_settings(current_gpu, windowed, width, height, settings.antialias != 0,
                                settings.enable_32bits_color != 0, settings.disable_fullscreen_ime != 0,
                                settings.avoid_color_conversion != 0, &chosen)) {
        device_error = device_error_no_usable_adapter;
        return false;
    }
    // The reset asks for exactly the size the caller gave, whatever size the chooser put in the
    // record.
    chosen.back_buffer_width = width;
    chosen.back_buffer_height = height;
    return current_gpu->reset_device(&chosen);
}

// Before a reset every default-pool object must go, the loader's pending
// ones first.
void release_default_pool_objects()
{
    wait_for_pending_media();
    notify_media_device_lost();
    // This surface is kept outside the media table, so the notice to the media does not reach it,
    // and a single default-pool object left over makes a Direct3D 9 reset fail.
    release_sprite_depth_surface();
}

// Nothing may be thrown across the slot boundary into the host.
template <typename result, typename body>
result host_call(result failure, body run)
{
    // The return type comes from the failure argument, and what the body returns is converted to
    // it. That is why callers write media_handle(0) or a typed null pointer rather than a bare 0.
    try {
        return run();
    } catch (...) {
        return failure;
    }
}

}  // namespace

// Wraps start_up so that a throw from any step is undone by shutdown. running_ is still false
// after such a failure, so the host may call again.
bool _shell_t::initialize(HWND window, uint32_t width, uint32_t height, bool fullscreen)
{
    // Starting again over a running module would load Direct3D a second
    // time, lose the device and the loader, and shift every registered id.
    if (running_)
        return false;
    try {
        return start_up(window, width, height, fullscreen);
    } catch (...) {
        // Whatever the failed step left behind goes, so a retry starts clean.
        static_cast<shell_t*>(this)->shutdown();
        return false;
    }
}

// The order of the steps matters: the settings come before the device, the device before anything
// that uses current_gpu, and the registrations after the loader has been made.
bool _shell_t::start_up(HWND window, uint32_t width, uint32_t height, bool fullscreen)
{
    start_timer();
    // The statistics line measures from the new clock's start.
    frame_statistics.restart();
    if (!bind_host_file_functions())
        return false;
    // Read before the device is created, because even the message about a failed creation takes
    // its language from the settings.
    read_settings("config.ini", "Client", query_physical_memory);
    if (!create_device_on_first_adapter(window, !fullscreen, width, height)) {
        show_start_up_message(window);
        static_cast<shell_t*>(this)->shutdown();
        return false;
    }
    // The batch limit in the settings decides the buffer size, so this needs both read_settings
    // done and current_gpu in place.
    current_gpu->set_dynamic_vertex_buffer_size(dynamic_vertex_buffer_bytes_for(settings.max_batched_quad_count));
    if (settings.use_compressed_texture_format != 0 && !device_offers_dxt())
        settings.use_compressed_texture_format = 0;
    if (settings.enable_background_loader != 0)
        loader = create_loader(static_cast<uint32_t>(settings.enable_multithreaded_d3d));
    // The placeholder is registered before the other media types so that it holds id 0, which the
    // sprite operations take to mean that a type was refused.
    register_placeholder_media();
    register_media_types();
    // Registered ahead of the drawing techniques so that it holds id 0, the technique set_camera
    // submits to.
    register_null_technique();
    register_render_techniques();
    device_lost = false;
    // set_display_mode builds both its windowed and its full-screen style from this value, so it
    // must be taken before the first mode change.
    saved_window_style = static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
    // Set last: if a step above throws, the other slots still see a module that is not running.
    running_ = true;
    return true;
}

// Undoes start_up from the top layer down. running_ goes first, so a host call made during the
// teardown does nothing; then what uses the device goes before the device, and the device before
// Direct3D. It also runs after a start-up that failed part way, so the steps must cope with things
// that were never made.
void _shell_t::shutdown()
{
    running_ = false;
    host_call(0, [&] {
        fonts.clear();
        release_render_techniques_and_state_sets();
        release_all_media();
        forget_media_types();
        release_sprite_depth_surface();
        destroy_current_device();
        release_direct3d();
        unbind_host_file_functions();
        return 0;
    });
}

// Resets the device to a new size or mode, then fits the window to it. The default-pool objects
// are released before the reset and the window is touched only after it has succeeded.
bool _shell_t::set_display_mode(uint32_t width, uint32_t height, bool fullscreen, bool keep_window)
{
    return host_call(false, [&] {
        if (!running_)
            return false;
        const device_settings* in_force = current_gpu->get_device_settings();
        // A request for the mode already in force succeeds without a reset and leaves the window
        // alone. With an 800 x 600 windowed device and fullscreen false, both sizes match and true
        // == !false holds, so it returns here.
        if (in_force->back_buffer_width == width && in_force->back_buffer_height == height &&
            (in_force->windowed != 0) == !fullscreen)
            return true;
        release_default_pool_objects();
        if (!apply_display_mode(!fullscreen, width, height)) {
            // A failed reset leaves the device lost: let the frame cycle
            // recover it rather than drawing nothing for ever.
            if (current_gpu->get_device() && !current_gpu->test_cooperative_level())
                device_lost = true;
            return false;
        }
        // The device has its new mode by now; the host keeps charge of the window's style and
        // size.
        if (keep_window)
            return true;
        HWND window = current_gpu->get_creation_settings()->focus_window;
        const device_settings* chosen = current_gpu->get_device_settings();
        if (chosen->windowed) {
            // The new style starts from the one saved at start-up, not the current one, so
            // repeated switches do not pile up changes. It is set before the frame is measured,
            // because AdjustWindowRectEx below reads it back from the window.
            SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(saved_window_style & ~uint32_t(WS_POPUP)));
            RECT frame = {0, 0, static_cast<LONG>(chosen->back_buffer_width),
                          static_cast<LONG>(chosen->back_buffer_height)};
            // Grows the rectangle from client size to window size. For a 1024 x 768 back buffer
            // with 8-pixel borders and a 30-pixel title it becomes (-8, -30, 1032, 776), so the
            // window is made 1040 x 806 and the client area matches the back buffer.
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GetMenu(window) != nullptr,
                               static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
            // HWND_NOTOPMOST takes the window out of the topmost group. With no flags given, the
            // window also moves to the top left corner of the display.
            SetWindowPos(window, HWND_NOTOPMOST, 0, 0, frame.right - frame.left, frame.bottom - frame.top, 0);
        } else {
            SetWindowLongA(window, GWL_STYLE,
                           static_cast<LONG>((saved_window_style & ~uint32_t(0x00C20000)) | uint32_t(WS_POPUP)));
        }
        return true;
    });
}

// The size is the key by which draw_text and draw_text_ex find the font, so registering a size
// again replaces its entry. A refused name, or an alias of a size not yet registered, returns
// false and leaves the map as it was.
bool _shell_t::register_font(const char* name, int32_t charset, int32_t size)
{
    return host_call(false, [&] {
        const font_registration parsed = parse_font_registration(name, charset, size);
        switch (parsed.kind) {
        case font_registration_kind::refused:
            return false;
        case font_registration_kind::alias: {
            const auto found = fonts.find(parsed.alias_of);
            if (found == fonts.end())
                return false;
            // A copy: later changes of the other size do not follow.
            const media_handle handle = found->second;
            fonts[size] = handle;
            return true;
        }
        default: {
            // The font type reads its kind through the pointer while it
            // creates the media, and only then.
            const uint32_t kind = parsed.font_kind;
            fonts[size] = find_or_create_media(font_media_type, parsed.media_name.c_str(),
                                               reinterpret_cast<uintptr_t>(&kind));
            return true;
        }
        }
    });
}

// Turns the host's position into pixels. With z equal to screen_z, x and y are pixels already and
// pass unchanged; otherwise the point goes through the device's screen matrix. The last member of
// the result tells the two cases apart for the text commands.
bool _shell_t::text_position_of(int32_t x, int32_t y, int32_t z, text_position* out)
{
    if (z == screen_z) {
        *out = {x, y, false};
        return true;
    }
    const D3DXVECTOR3 scene{float(x), float(y), float(z)};
    D3DXVECTOR3 screen;
    if (!D3DXVec3TransformCoord(&screen, &scene, static_cast<const D3DXMATRIX*>(current_gpu->get_screen_matrix())))
        return false;
    *out = {saturating_truncation(screen.x), saturating_truncation(screen.y), true};
    return true;
}

// Queues one text command. A stopped module, empty text, an unregistered size or a position that
// cannot be transformed drops the text without a sign to the host.
void _shell_t::draw_text(int32_t size, const char* text, int32_t length, int32_t x, int32_t y, uint32_t fill_colour,
                         int32_t wrap_width, int32_t z, uint32_t border_colour)
{
    host_call(0, [&] {
        if (!running_ || !text || !text[0])
            return 0;
        const auto font = fonts.find(size);
        text_position at;
        if (font == fonts.end() || !text_position_of(x, y, z, &at))
            return 0;
        const text_command command =
            draw_text_command(font->second, size, text, length, at, fill_colour, wrap_width, border_colour);
        // The command is a local of this call, so its address is good only until the submission
        // returns.
        submit_to_render_technique(text_technique, &command, 0);
        return 0;
    });
}

// Works as draw_text does, with position and style taken from params. The result is 0 on every
// path, so it does not tell whether anything was queued.
uint32_t _shell_t::draw_text_ex(int32_t size, const text_draw_params* params, const char* text, int32_t length,
                                int32_t wrap_width)
{
    return host_call(0u, [&] {
        if (!running_ || !params || !text || !text[0])
            return 0u;
        const auto font = fonts.find(size);
        text_position at;
        if (font == fonts.end() || !text_position_of(params->x, params->y, params->z, &at))
            return 0u;
        const text_command command = draw_text_ex_command(font->second, size, *params, text, length, wrap_width, at);
        submit_to_render_technique(text_technique, &command, 0);
        return 0u;
    });
}

media_handle _shell_t::create_sprite(const char* name, uint32_t width, uint32_t height, uint32_t type)
{
    return host_call(media_handle(0), [&] { return running_ ? create_drawable_sprite(name, width, height, type) : 0; });
}

void* _shell_t::lock_sprite(const char* name, sprite_lock_info* out)
{
    return host_call(static_cast<void*>(nullptr),
                     [&] { return running_ ? lock_lockable_sprite(name, out) : static_cast<void*>(nullptr); });
}

// The sprite is found again by name, so the host need not keep the pointer it got from
// lock_sprite.
void _shell_t::unlock_sprite(const char* name, uint32_t)
{
    host_call(0, [&] {
        if (running_)
            unlock_lockable_sprite(name);
        return 0;
    });
}

bool _shell_t::get_sprite_info(const char* name, sprite_info* out, uint32_t image_type)
{
    return host_call(false, [&] { return running_ && read_sprite_info(name, out, image_type); });
}

bool _shell_t::get_frame_info(const char* name, int32_t frame, int32_t* offset_out, int32_t* size_out,
                              uint32_t image_type)
{
    return host_call(false,
                     [&] { return running_ && read_frame_info(name, frame, offset_out, size_out, image_type); });
}

// An alpha of 0 is also the answer for a failed query; the host cannot tell a transparent pixel
// from a missing sprite.
int32_t _shell_t::get_pixel_alpha(const char* name, int32_t frame, int32_t x, int32_t y, uint32_t image_type)
{
    return host_call(0, [&] { return running_ ? read_pixel_alpha(name, frame, x, y, image_type) : 0; });
}

void _shell_t::draw_primitives(int32_t count, const void* items, uint32_t kind, bool screen)
{
    host_call(0, [&] {
        if (running_)
            draw_primitive_records(count, items, kind, screen);
        return 0;
    });
}

void _shell_t::draw_to_sprite(int32_t count, const void* items, uint32_t kind_and_flags, const char* name,
                              media_handle handle, media_handle* cached_handle, uint32_t)
{
    host_call(0, [&] {
        if (running_)
            draw_into_sprite(count, items, kind_and_flags, name, handle, cached_handle);
        return 0;
    });
}

void _shell_t::clear_render_target(uint32_t, media_handle handle, uint32_t)
{
    host_call(0, [&] {
        if (running_)
            clear_render_target_sprite(handle);
        return 0;
    });
}

// Draws what is queued, then moves the view, then works out the zoom and the projection. The zoom
// must come before the projection, whose size depends on it.
void _shell_t::set_camera(int32_t x, int32_t y, int32_t z, int32_t zoom_delta)
{
    host_call(0, [&] {
        // A host callback inside queueing (an icon being measured) may not
        // change how the queue is drawn.
        if (!running_ || render_submissions_held::active())
            return 0;
        // Everything queued is drawn with the old camera.
        submit_to_render_technique(0, nullptr, 0);
        focus[0] = float(x);
        focus[1] = float(y);
        focus[2] = float(z);
        // The eye stands 6200 back and 3579.57 up from the focus. The ratio is 0.57735, so the
        // view looks down at 30 degrees; the distance is about 7159, inside the projection's depth
        // range of 0.1 to 10000. The projection is orthographic, so this distance does not change
        // the size of things.
        const D3DXVECTOR3 eye(focus[0], focus[1] + 6200.0f, focus[2] + 3579.57f);
        const D3DXVECTOR3 at(focus[0], focus[1], focus[2]);
        const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
        D3DXMATRIX view;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        current_gpu->set_view_matrix(&view);
        camera_zoom = next_camera_zoom(camera_zoom, zoom_delta, current_gpu->get_device_settings()->back_buffer_width);
        const float f = camera_view_factor(camera_zoom);
        const D3DVIEWPORT9* viewport = current_gpu->get_viewport();
        // The view size is the viewport times the zoom factor: 1024 x 768 with a factor of 1.5
        // shows 1536 x 1152 scene units, so a larger factor makes things smaller.
        const float width = float(viewport->Width) * f;
        const float height = float(viewport->Height) * f;
        // An empty viewport has no projection: the previous one stays in
        // force, and the view size that screen_to_scene reads with it.
        D3DXMATRIX projection;
        if (!D3DXMatrixOrthoLH(&projection, width, height, 0.1f, 10000.0f))
            return 0;
        view_width = width;
        view_height = height;
        current_gpu->set_projection_matrix(&projection);
        return 0;
    });
}

// Needs no running module: before the first set_camera it gives the initial zoom.
int32_t _shell_t::zoom()
{
    return camera_zoom;
}

// Returns true only when a scene has been opened. A lost device is recovered here, before any
// clearing or drawing, and a failed recovery is tried again at the next frame because device_lost
// stays set.
bool _shell_t::begin_frame(uint32_t, uint32_t)
{
    return host_call(false, [&] {
        if (!running_)
            return false;
        update_frame_clock();
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        // A minimised window shows nothing, so each frame waits 50 ms, which holds the loop to
        // about 20 frames a second.
        if (win32.get_window_placement(current_gpu->get_creation_settings()->focus_window, &placement) &&
            (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_SHOWMINNOACTIVE))
            win32.sleep(50);
        if (device_lost) {
            if (current_gpu->test_cooperative_level()) {
                device_lost = false;
            } else {
                // A device still lost cannot be reset yet, so the frame is given up. Any other
                // error goes on to the release and the reset.
                if (device_error == device_error_device_lost)
                    return false;
                release_default_pool_objects();
                // Copied by value, so that reset_device does not read its input from the device's
                // own record while it may be changing that record.
                const device_settings in_force = *current_gpu->get_device_settings();
                if (!current_gpu->reset_device(&in_force))
                    return false;
                device_lost = false;
            }
        }
        // Depth is cleared in both branches, or last frame's depths would hide this frame's draws.
        // The colour is cleared only on request; draw_pictures_into can switch that on.
        if (settings.clear_background != 0)
            current_gpu->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        else
            current_gpu->clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        return current_gpu->begin_scene();
    });
}

// Closes the frame in a fixed order: statistics text into the queue, queue to the device, scene
// closed, picture shown, old media dropped.
void _shell_t::end_frame()
{
    host_call(0, [&] {
        if (!running_)
            return 0;
        frame_statistics.start(frame_clock);
        if (settings.show_statistics != 0) {
            frame_statistics.count_frame(frame_clock);
            // Goes through the ordinary draw_text, so the line appears only if the host has
            // registered a font of size 14. It has to be queued before the flush below.
            if (frame_statistics.text[0])
                static_cast<shell_t*>(this)->draw_text(14, frame_statistics.text,
                                                       static_cast<int32_t>(std::strlen(frame_statistics.text)), 5, 5,
                                                       0xFFFFFFFF, 0, screen_z, 0xFF000000);
        }
        flush_render_queue();
        // Unbinds the buffers and the texture so that the device does not hold on to objects which
        // expire_media may release below.
        current_gpu->set_stream_source(nullptr, 0);
        current_gpu->set_indices(nullptr);
        current_gpu->set_texture(nullptr);
        current_gpu->end_scene();
        // A driver error ends the process; any other failure marks the device lost, and the next
        // begin_frame deals with it.
        if (!current_gpu->present()) {
            if (device_error == device_error_driver_internal_error)
                report_driver_failure();
            device_lost = true;
        }
        // Runs after the flush, when no queued draw of this frame still needs its media, and also
        // when presenting failed.
        expire_media();
        return 0;
    });
}

// Changes *x and *y in place. It relies on the focus and view size stored by the last set_camera,
// so the answer matches the camera now in force.
void _shell_t::screen_to_scene(int32_t* x, int32_t* y, int32_t height)
{
    host_call(0, [&] {
        if (!running_ || !x || !y)
            return 0;
        const D3DVIEWPORT9* viewport = current_gpu->get_viewport();
        screen_to_scene_point({focus[0], focus[1], view_width, view_height}, viewport->Width, viewport->Height, x, y,
                              height);
        return 0;
    });
}

// Just the pointer is kept, so the host's object must live as long as it is installed. It can be
// set before initialize.
uint32_t _shell_t::set_icon_drawer(icon_drawer* drawer)
{
    installed_icon_drawer = drawer;
    return 0;
}

bool _shell_t::save_screenshot(const char* file_name, uint32_t format, uint32_t quality)
{
    return host_call(false, [&] { return running_ && file_name && save_screenshot_now(file_name, format, quality); });
}

// The result is 0 in every case. For an unknown option or a stopped module *out is not written, so
// the host keeps whatever it had put there.
uint32_t _shell_t::get_option(uint32_t option, void* out, uint32_t)
{
    if (option == shell_option_display_mode && out && running_) {
        const device_settings* in_force = current_gpu->get_device_settings();
        auto* mode = static_cast<display_mode_option*>(out);
        mode->fullscreen = in_force->windowed ? 0 : 1;
        mode->width = static_cast<int32_t>(in_force->back_buffer_width);
        mode->height = static_cast<int32_t>(in_force->back_buffer_height);
    }
    return 0;
}

// The meaning of value depends on the option: a pointer to a display_mode_option for the display
// mode, a plain number for trails. The result of the mode change is not passed on.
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

// The low 16 bits of kind choose the object; kinds other than model and board give null.
space_obj_shell_t* _shell_t::create_space_object(uint32_t kind, const char* name, uint32_t, uint32_t)
{
    return host_call(static_cast<space_obj_shell_t*>(nullptr), [&]() -> space_obj_shell_t* {
        switch (kind & 0xFFFF) {
        case primitive_kind_model:
            // The host sets the mesh and the rest through the object.
            return acquire_model();
        case primitive_kind_board: {
            board_instance_t* board = acquire_board_instance();
            try {
                // If naming the board throws, the board is released before the exception goes on
                // to host_call, which turns it into null. Without this the instance would be lost.
                board->set_resource(name);
            } catch (...) {
                board->release();
                throw;
            }
            return board;
        }
        default:
            return nullptr;
        }
    });
}

effect_instance_shell_t* _shell_t::create_effect_instance(const char* effect_name)
{
    // Null only when nothing can be allocated: the host gets no exception.
    return host_call(static_cast<effect_instance_shell_t*>(nullptr), [&]() -> effect_instance_shell_t* {
        _effect_instance_shell_t* instance = acquire_effect_instance();
        if (!instance)
            return nullptr;
        try {
            // Only named here; the first draw loads it.
            instance->effect = find_or_create_media(effect_media_type, effect_name ? effect_name : "", 0);
        } catch (...) {
            instance->release();
            throw;
        }
        return instance;
    });
}

// The block comes from std::malloc in load_image_pixels, so the host must give it back through
// free_image and not free it with its own runtime.
loaded_image* _shell_t::load_image(const char* file_name, uint32_t)
{
    return host_call(static_cast<loaded_image*>(nullptr), [&] {
        return running_ ? load_image_pixels(file_name) : static_cast<loaded_image*>(nullptr);
    });
}

// Does not ask for a running module, so images can still be freed after shutdown; null is allowed.
void _shell_t::free_image(loaded_image* image)
{
    std::free(image);
}
