// The drawable-sprite benchmark under Wine, run by hand; it prints a table.
//
// (a) A 512 x 512 lockable sprite locked, fully written, unlocked and drawn
//     every frame: MB/s of pixels written and uploaded, for the shadowed and
//     the managed variant, beside an ideal client that locks a system-memory
//     texture, copies, calls UpdateTexture and draws one quad; uploads a
//     frame counted through the Direct3D double.
// (b) 1,000 pictures a frame drawn into a 512 x 512 render-target sprite,
//     then the sprite drawn, against the same pictures drawn to the screen:
//     frame rates and draw calls a frame.
// Everything runs in one process, one client after another, on the same
// window; the module goes through the double with its log off while timed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/primitive_records.h"
#include "include/shell.h"
#include "include/sprite_records.h"
#include "platform/win32_seams.h"
#include "tests/bench/frame_bench_support.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/test_window.h"
#include "tools/image_fixtures.h"

namespace {

using frame_bench::pump_messages;
using frame_bench::stopwatch;

constexpr int side = 512;
// A frame is 512 x 512 pixels of two bytes, 524,288 bytes.
constexpr double frame_bytes = double(side) * side * 2;

int frames_to_time()
{
    return frame_bench::setting("SPRITE_BENCH_FRAMES", 200);
}

// The host's writes: every pixel of every row, by pitch.
void write_pixels(uint8_t* bits, int32_t pitch, uint16_t value)
{
    // Rows are found by the pitch, which may be larger than the 1,024 bytes a row fills. The
    // callers change value from frame to frame, so each upload carries a pattern different from
    // the last one's.
    for (int y = 0; y < side; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(bits + ptrdiff_t(y) * pitch);
        for (int x = 0; x < side; ++x)
            row[x] = uint16_t(value + x);
    }
}

picture_primitive picture(const char* name, float x, float y)
{
    picture_primitive p = {};
    p.x0 = x;
    p.y0 = y;
    // The record is zeroed first and the last byte is never written, so a name that is too long is
    // cut but still terminated.
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    return p;
}

struct upload_result {
    double mb_per_second = 0;
    double uploads_per_frame = 0;
    bool ok = false;
};

// Times one variant of the module, chosen only through the config file, which therefore has to be
// written before the run is constructed. Ten recorded frames give the upload count, twenty more
// warm up, and then the clock starts. An early return leaves ok false, which main treats as a
// failure.
upload_result time_module_uploads(HWND window, host_root& root, bool managed)
{
    upload_result result;
    root.folder.write("config.ini", std::string(frame_bench::config_text) + "enable_background_loader=0\n" +
                                        (managed ? "use_managed_texture_for_lockable_sprites=1\n" : ""));
    frame_bench::module_run run(window, true);
    if (!run.started())
        return result;
    shell_t* shell = run.shell();
    if (shell->create_sprite("bench lockable", side, side, 5) == 0)
        return result;
    const picture_primitive shown = picture("bench lockable", 0, 0);
    // One host frame: lock, rewrite every pixel, unlock, and only then draw the sprite once.
    auto frame = [&](uint16_t value) {
        if (!shell->begin_frame(0, 0))
            return false;
        sprite_lock_info info = {};
        if (!shell->lock_sprite("bench lockable", &info))
            return false;
        write_pixels(static_cast<uint8_t*>(info.bits), info.pitch, value);
        shell->unlock_sprite("bench lockable", 0);
        shell->draw_primitives(1, &shown, primitive_kind_picture, true);
        shell->end_frame();
        pump_messages();
        return true;
    };
    direct3d_double* d3d = run.direct3d();
    d3d->script.device.record_calls = true;
    // The count before the frames is subtracted, so uploads made while starting up do not enter
    // the average: 10 uploads over 10 frames give 1.00.
    const size_t uploads_before = d3d->count(device_method::update_texture);
    const int counted = 10;
    for (int f = 0; f < counted; ++f)
        if (!frame(uint16_t(f)))
            return result;
    result.uploads_per_frame = double(d3d->count(device_method::update_texture) - uploads_before) / counted;
    // Recording stops and the list is emptied, so the timed frames neither pay for the log nor let
    // it grow.
    d3d->script.device.record_calls = false;
    d3d->device_calls.clear();
    for (int f = 0; f < 20; ++f)
        frame(uint16_t(f));
    stopwatch watch;
    const int frames = frames_to_time();
    const int64_t start = watch.now();
    for (int f = 0; f < frames; ++f)
        if (!frame(uint16_t(f)))
            return result;
    // MB means 10^6 bytes here: 200 frames in 0.5 s are 104,857,600 bytes, or 209.7 MB/s.
    result.mb_per_second = frame_bytes * frames / watch.seconds(watch.now() - start) / 1e6;
    result.ok = true;
    return result;
}

// The field order must match the vertex format set on the device: position with rhw, then one pair
// of texture coordinates.
struct quad_vertex {
    float x, y, z, rhw, u, v;
};

// The yardstick for the module: the same pixel writes and one quad, made straight on the real
// Direct3D without the module or the double. Once d3d exists, whatever fails falls through to the
// releases at the end, so there is a single way out.
upload_result time_ideal_uploads(HWND window)
{
    upload_result result;
    IDirect3D9* d3d = create_real_direct3d();
    if (!d3d)
        return result;
    D3DPRESENT_PARAMETERS p = {};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.BackBufferWidth = frame_bench::width;
    p.BackBufferHeight = frame_bench::height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Presenting without waiting for the vertical blank keeps the display's refresh rate from
    // capping the result.
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* system = nullptr;
    IDirect3DTexture9* drawn = nullptr;
    // The && chain stops at the first failure and leaves the later pointers null, which the
    // cleanup tests. UpdateTexture needs a system-memory source and a default-pool destination of
    // the same format; X1R5G5B5 has the two bytes a pixel that write_pixels and frame_bytes
    // assume.
    if (SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device)) &&
        SUCCEEDED(device->CreateTexture(side, side, 1, 0, D3DFMT_X1R5G5B5, D3DPOOL_SYSTEMMEM, &system, nullptr)) &&
        SUCCEEDED(device->CreateTexture(side, side, 1, 0, D3DFMT_X1R5G5B5, D3DPOOL_DEFAULT, &drawn, nullptr))) {
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTexture(0, drawn);
        // Direct3D 9 puts pixel centres on whole coordinates, so a quad from -0.5 to 511.5 maps
        // each texel to exactly one pixel.
        const quad_vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                     {side - 0.5f, -0.5f, 0, 1, 1, 0},
                                     {-0.5f, side - 0.5f, 0, 1, 0, 1},
                                     {side - 0.5f, side - 0.5f, 0, 1, 1, 1}};
        auto frame = [&](uint16_t value) {
            device->Clear(0, nullptr, frame_bench::clear_flags, 0, 1.0f, 0);
            device->BeginScene();
            D3DLOCKED_RECT locked;
            // Locking the whole rectangle for writing marks all of it dirty, and UpdateTexture
            // copies the dirty part of its source.
            const RECT whole = {0, 0, side, side};
            if (FAILED(system->LockRect(0, &locked, &whole, 0)))
                return false;
            write_pixels(static_cast<uint8_t*>(locked.pBits), locked.Pitch, value);
            system->UnlockRect(0);
            device->UpdateTexture(system, drawn);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad_vertex));
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
            pump_messages();
            return true;
        };
        for (int f = 0; f < 20; ++f)
            frame(uint16_t(f));
        stopwatch watch;
        const int frames = frames_to_time();
        const int64_t start = watch.now();
        bool ok = true;
        // A failed frame ends the loop instead of returning, so that the objects below are still
        // released; ok is then false and the rate goes unused.
        for (int f = 0; f < frames && ok; ++f)
            ok = frame(uint16_t(f));
        result.mb_per_second = frame_bytes * frames / watch.seconds(watch.now() - start) / 1e6;
        // Set by hand, since frame calls UpdateTexture once and the double does not see this
        // client.
        result.uploads_per_frame = 1;
        result.ok = ok;
    }
    // The textures go before the device and the device before d3d, the reverse of the order they
    // were made in.
    if (drawn)
        drawn->Release();
    if (system)
        system->Release();
    if (device)
        device->Release();
    d3d->Release();
    return result;
}

struct target_result {
    double fps = 0;
    double draws_per_frame = 0;
    bool ok = false;
};

// 1,000 pictures over the sprite's area, into the sprite (then the sprite
// drawn) or straight to the screen.
// With `elide` the double keeps draws, clears and presents from the real
// device, so that the rate is the module's own cost alone.
target_result time_pictures(HWND window, host_root& root, bool into_sprite, bool elide)
{
    target_result result;
    root.folder.write("config.ini", std::string(frame_bench::config_text) + "enable_background_loader=0\n");
    // The hook has to be in place before module_run is constructed, and is cleared right after, so
    // that a later client does not inherit it.
    prepare_direct3d_double = [elide](direct3d_double& made) {
        made.script.device.elide_draws = elide;
        made.script.device.elide_clears_and_presents = elide;
    };
    frame_bench::module_run run(window, true);
    prepare_direct3d_double = nullptr;
    if (!run.started())
        return result;
    shell_t* shell = run.shell();
    if (shell->create_sprite("bench target", side, side, 3) == 0)
        return result;
    std::vector<picture_primitive> items;
    // The multipliers scatter the pictures, and the remainder by 496 keeps each 16-pixel picture
    // inside the sprite: picture 20 is at (244, 332), and no edge passes 512.
    for (int i = 0; i < 1000; ++i)
        items.push_back(picture("bench_picture.png", float((i * 37) % (side - 16)), float((i * 91) % (side - 16))));
    const picture_primitive shown = picture("bench target", 0, 0);
    // Declared outside the lambda so that whatever draw_to_sprite leaves in it is handed back on
    // the next frame.
    media_handle cached = 0;
    auto frame = [&] {
        if (!shell->begin_frame(0, 0))
            return false;
        if (into_sprite) {
            shell->draw_to_sprite(int32_t(items.size()), items.data(), primitive_kind_picture | 0x80000000u,
                                  "bench target", 0, &cached, 0);
            shell->draw_primitives(1, &shown, primitive_kind_picture, true);
        } else {
            shell->draw_primitives(int32_t(items.size()), items.data(), primitive_kind_picture, true);
        }
        shell->end_frame();
        pump_messages();
        return true;
    };
    direct3d_double* d3d = run.direct3d();
    d3d->script.device.record_calls = true;
    // Both kinds of draw call are summed, so the figure does not depend on which of them the
    // module uses.
    const size_t draws_before = d3d->count(device_method::draw_indexed_primitive) +
                                d3d->count(device_method::draw_primitive);
    const int counted = 5;
    for (int f = 0; f < counted; ++f)
        if (!frame())
            return result;
    result.draws_per_frame = double(d3d->count(device_method::draw_indexed_primitive) +
                                    d3d->count(device_method::draw_primitive) - draws_before) /
                             counted;
    d3d->script.device.record_calls = false;
    d3d->device_calls.clear();
    for (int f = 0; f < 20; ++f)
        frame();
    stopwatch watch;
    const int frames = frames_to_time();
    const int64_t start = watch.now();
    for (int f = 0; f < frames; ++f)
        if (!frame())
            return result;
    result.fps = frames / watch.seconds(watch.now() - start);
    result.ok = true;
    return result;
}

}  // namespace

int main()
{
    host_root root;
    if (!root.ready()) {
        std::printf("sprite_bench: engine.dll is missing\n");
        return 1;
    }
    // Written before any client runs, because time_pictures refers to the file by name; 16 x 16
    // matches the margin used for its positions.
    root.folder.write("bench_picture.png", encode_png(pattern_pixels(16, 16), 16, 16, true));
    test_window window(frame_bench::width, frame_bench::height, true);
    pump_messages();

    // Each call returns before the next begins, so the clients share the window but are not timed
    // against each other.
    const upload_result shadowed = time_module_uploads(window.handle(), root, false);
    const upload_result managed = time_module_uploads(window.handle(), root, true);
    const upload_result ideal = time_ideal_uploads(window.handle());
    const target_result into = time_pictures(window.handle(), root, true, false);
    const target_result screen = time_pictures(window.handle(), root, false, false);
    const target_result into_cpu = time_pictures(window.handle(), root, true, true);
    const target_result screen_cpu = time_pictures(window.handle(), root, false, true);
    // All results must be good before the tables are printed, as the ideal and screen rates are
    // divisors in them.
    if (!shadowed.ok || !managed.ok || !ideal.ok || !into.ok || !screen.ok || !into_cpu.ok || !screen_cpu.ok) {
        std::printf("sprite_bench: a client did not start or a frame failed\n");
        return 1;
    }
    std::printf("sprite_bench: %s build, %dx%d windowed, %d timed frames a client\n",
                sizeof(void*) == 8 ? "x86-64" : "i686", frame_bench::width, frame_bench::height, frames_to_time());
    std::printf("\n(a) 512 x 512 lockable sprite written whole and drawn every frame\n");
    std::printf("%-10s %10s %10s %16s\n", "client", "MB/s", "vs ideal", "uploads/frame");
    const upload_result* rows[3] = {&shadowed, &managed, &ideal};
    const char* names[3] = {"shadowed", "managed", "ideal"};
    for (int i = 0; i < 3; ++i)
        std::printf("%-10s %10.1f %9.2fx %16.2f\n", names[i], rows[i]->mb_per_second,
                    rows[i]->mb_per_second / ideal.mb_per_second, rows[i]->uploads_per_frame);
    std::printf("\n(b) 1,000 pictures a frame\n");
    std::printf("%-22s %10s %10s %14s\n", "drawn", "FPS", "vs screen", "draws/frame");
    std::printf("%-22s %10.1f %9.2fx %14.1f\n", "into a 512x512 sprite", into.fps, into.fps / screen.fps,
                into.draws_per_frame);
    std::printf("%-22s %10.1f %9.2fx %14.1f\n", "to the screen", screen.fps, 1.0, screen.draws_per_frame);
    std::printf("the same with draws, clears and presents kept from the device (the module's own cost):\n");
    // These ratios are taken against the screen run with its draws kept back, not against the one
    // in the table above.
    std::printf("%-22s %10.1f %9.2fx\n", "into a 512x512 sprite", into_cpu.fps, into_cpu.fps / screen_cpu.fps);
    std::printf("%-22s %10.1f %9.2fx\n", "to the screen", screen_cpu.fps, 1.0);
    return 0;
}
