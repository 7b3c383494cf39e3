// The placed-effect benchmark under Wine, run by hand; it prints a table.
//
// 200 placed effects of 5 parts each (a flat and an upright quad, a
// billboard, a static and an animated ring; additive and alpha-blended
// parts; 4 sprites) from generated effect and sprite files, made through
// the effect code and submitted to the object technique every frame, then
// flushed by the end of the frame. It reports:
//  (a) draw calls a frame from the Direct3D double's log (one per record
//      is how the module draws them: 1,000), with the state calls around
//      them;
//  (b) the module's CPU time per part, the double eliding draws, clears
//      and presents: a frame with the effects less an empty one, medians;
//  (c) frames per second with real drawing beside the ideal client
//      (ideal_d3d9_client.h) drawing the same records one draw each, and
//      what that client gains drawing the quads and billboards batched in
//      texture-and-blend runs instead.
// The ideal client's records are read from the module's own evaluation of
// the same effects, so both draw the same picture.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "effect/effect.h"
#include "effect/effect_instance.h"
#include "effect/effect_part.h"
#include "include/shell.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/d3dx_math.h"
#include "platform/win32_seams.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "tests/bench/frame_bench_support.h"
#include "tests/bench/ideal_d3d9_client.h"
#include "tests/bench/object_bench_files.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/render_target_reading.h"
#include "tests/win/test_window.h"
#include "tools/effect_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

using frame_bench::median;
using frame_bench::pump_messages;
using frame_bench::stopwatch;

// Plays one generated scene through the module and through a bare Direct3D client in the same
// window, and prints how they compare. A measured run_module comes first, because it also returns
// the device request and the captured records that time_ideal_cpu and run_ideal work from. The
// clients take turns: a module run that completes has shut its shell down before an ideal client
// makes a device. The settings and win32 blocks and current_gpu are shared by the whole process,
// so run_module sets up what it needs each time. Later rounds add frame rates only.
constexpr int effect_count = 200;
constexpr int parts_per_effect = 5;
constexpr int part_count = effect_count * parts_per_effect;
constexpr int sprite_count = 4;
constexpr int variant_count = 4;
constexpr uint32_t ring_segments = 16;
constexpr double cpu_goal_ns = 400.0;
constexpr double fps_goal_ratio = 0.95;

// The module pins the host's thread to the first processor when it
// starts, and the ideal client then runs on the same thread: both draw
// pinned unless EFFECT_BENCH_UNPINNED is set, which steps the pinning
// around through its seam for the whole process.
DWORD_PTR WINAPI leave_affinity_alone(HANDLE, DWORD_PTR)
{
    // SetThreadAffinityMask returns the previous mask, and zero when it fails, so any non-zero
    // value reads as success to the caller.
    return 1;
}

// Only the variable's presence counts, so setting it to 0 unpins the thread as well.
bool unpinned()
{
    return std::getenv("EFFECT_BENCH_UNPINNED") != nullptr;
}

// The first runs in main count as a round, so a value of 3 leaves two more for the loop there.
int rounds()
{
    return frame_bench::setting("EFFECT_BENCH_ROUNDS", 3);
}

std::string sprite_name(int i)
{
    return "fx_glow" + std::to_string(i) + ".spr";
}

std::string effect_name(int v)
{
    return "fx_bench" + std::to_string(v) + ".e3d";
}

// A 32 x 32 glow, brightest and most opaque at the centre, in its own hue.
sprite_fixture glow_sprite(int hue)
{
    // hue indexes this table directly and must stay below sprite_count.
    static const uint8_t tints[sprite_count][3] = {{255, 160, 64}, {96, 192, 255}, {160, 255, 96}, {255, 96, 224}};
    std::vector<uint8_t> palette(768);
    // The palette is a ramp from black at index 0 to the full tint at 255. For hue 0, index 128
    // gives 128, 80 and 32.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette[size_t(3 * i + c)] = uint8_t(tints[hue][c] * i / 255);
    return centred_sprite_fixture(32, palette, [](float dx, float dy) {
        // The distance is clamped to 1 so that the corners, which lie beyond the circle, take the
        // rim's values. At the centre both results are 255; at d = 0.5 they are 178 for the ramp
        // and 143 for the opacity. Opacity falls towards 32 and then drops straight to 0 at the
        // rim, so the corners are clear.
        const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
        return sprite_fixture_texel{uint8_t(255.0f * (1.0f - 0.6f * d)),
                                    uint8_t(d >= 1.0f ? 0 : 32 + 223.0f * (1.0f - d))};
    });
}

// Variant v: its parts take sprites v, v + 1, v + 2, v + 3 and v again.
effect_fixture effect_variant(int v)
{
    // The index wraps, so variant 2 takes sprites 2, 3, 0, 1 and 2 again. Each variant therefore
    // uses all four textures, and neighbouring parts differ in texture.
    auto sprite = [v](int k) { return sprite_name((v + k) % sprite_count); };
    effect_fixture e;
    e.length = 1000;
    effect_fixture_part flat;
    flat.type = 1;
    flat.width = flat.height = 2;
    flat.texture_name = sprite(0);
    flat.blend_mode = 1;
    flat.colour = {{0, 0xFFFFFFFFu}};
    e.parts.push_back(flat);
    effect_fixture_part upright;
    upright.type = 2;
    upright.width = upright.height = 1.5f;
    upright.base_position[0] = 1.2f;
    upright.texture_name = sprite(1);
    upright.blend_mode = 0;
    upright.colour = {{0, 0xC0FFFFFFu}};
    e.parts.push_back(upright);
    effect_fixture_part board;
    board.type = 5;
    board.width = board.height = 1.2f;
    board.base_position[2] = 1.2f;
    board.texture_name = sprite(2);
    board.blend_mode = 1;
    e.parts.push_back(board);
    effect_fixture_part baked;
    baked.type = 4;
    baked.width = 0.8f;
    baked.height = 1.4f;
    baked.depth = 0.2f;
    baked.segments = ring_segments;
    baked.texture_name = sprite(3);
    baked.blend_mode = 0;
    // A single key holds this ring at one size. The last part has two keys, growing from 1 to 1.5
    // in x and y between 0 and 500, so its size depends on the time. capture_scene puts the two
    // kinds in separate lists.
    baked.size = {{0, {1, 1, 1}}};
    e.parts.push_back(baked);
    effect_fixture_part animated;
    animated.type = 4;
    animated.width = 1.6f;
    animated.height = 2.0f;
    animated.depth = 0;
    animated.segments = ring_segments;
    animated.texture_name = sprite(0);
    animated.blend_mode = 1;
    animated.size = {{0, {1, 1, 1}}, {500, {1.5f, 1.5f, 1}}};
    e.parts.push_back(animated);
    return e;
}

// main calls this before the shell is initialised. The names come from the same two helpers that
// run_module looks the media up by and that the effect parts name their sprites with, so all three
// must change together.
void write_files(host_root& root)
{
    root.folder.write("config.ini", object_bench::config_text());
    for (int i = 0; i < sprite_count; ++i)
        root.folder.write(sprite_name(i), build_whole_sprite_file(glow_sprite(i)));
    for (int v = 0; v < variant_count; ++v)
        root.folder.write(effect_name(v), build_effect_file(effect_variant(v)));
}

// The host's camera: the scene's z up, seen from 30 degrees above the
// ground, so that flat parts lie on the ground and upright ones stand.
void look_as_the_host_does()
{
    D3DXMATRIX view, projection;
    // The height is 620 x tan 30 degrees, which gives the 30 degree view. The sine of that angle
    // is 0.5, so a length along y on the ground appears at half its size.
    const D3DXVECTOR3 eye(0, 620.0f, 357.96f), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The projection is as large as the back buffer, so one scene unit across is one pixel and an
    // effect's size does not depend on its distance.
    D3DXMatrixOrthoLH(&projection, float(frame_bench::width), float(frame_bench::height), 0.1f, 10000.0f);
    current_gpu->set_view_matrix(&view);
    current_gpu->set_projection_matrix(&projection);
}

// A grid across the view on the ground (rows twice as far apart, which
// the camera halves), each effect ten scene units to one of its own.
std::vector<_effect_instance_shell_t*> place_effects(const media_handle (&effects)[variant_count])
{
    std::vector<_effect_instance_shell_t*> placed;
    for (int i = 0; i < effect_count; ++i) {
        _effect_instance_shell_t* instance = acquire_effect_instance();
        // Running out of instances ends the placing early instead of failing. run_module takes the
        // count from the list's size, so the figures per part are divided by what was really
        // placed.
        if (!instance)
            break;
        instance->effect = effects[i % variant_count];
        // Twenty columns run from x = -300 to 298.5. The ten rows run from y = -400 to 428, which
        // the camera shows as -200 to 214.
        instance->position[0] = -300.0f + 31.5f * float(i % 20);
        instance->position[1] = 2.0f * (-200.0f + 46.0f * float(i / 20));
        instance->set_scale(10, 10, 10);
        placed.push_back(instance);
    }
    return placed;
}

// The records the module's queues would make this frame, read through the
// same evaluation and part operations its builders use.
bool capture_scene(const std::vector<_effect_instance_shell_t*>& placed, const media_handle (&sprites)[sprite_count],
                   ideal_effect_scene* scene)
{
    // The caller must have set the camera for this frame first. Matrices, texels and ring vertices
    // are all copied, because the scene is used after the shell that made them has shut down.
    scene->view = D3DXMATRIX(*current_gpu->get_view_matrix());
    scene->projection = D3DXMATRIX(*current_gpu->get_projection_matrix());
    for (int i = 0; i < sprite_count; ++i) {
        const sprite_fixture s = glow_sprite(i);
        ideal_texture texture;
        texture.width = s.frames[0].width;
        texture.height = s.frames[0].height;
        texture.format = D3DFMT_A8R8G8B8;
        // The texels are worked out from the fixture and not read from the module. Texture i must
        // belong to sprites[i], because the records below use one index for both.
        texture.texels = expected_sprite_pixels(s, 0, true);
        scene->textures.push_back(texture);
    }
    // One ring geometry per (effect, part), shared by its instances.
    std::vector<std::pair<effect_part_t*, uint32_t>> rings;
    auto ring_of = [&](effect_part_t* part) -> uint32_t {
        // The part's address is the key. With two rings in each of four variants the list stays at
        // eight entries or fewer, so a linear search is enough.
        for (const auto& known : rings)
            if (known.first == part)
                return known.second;
        ideal_effect_ring ring;
        ring.segments = part->get_segment_count();
        // Sixteen segments have 17 edges of two vertices each, 34 in all.
        ring.vertices.resize(2 * (size_t(ring.segments) + 1));
        const size_t bytes = ring.vertices.size() * sizeof(effect_vertex);
        // get_ring_vertices returns a different thing for each kind of ring: a Direct3D vertex
        // buffer, which has to be locked, for a static one, and plain memory for an animated one.
        // Mixing them up would copy from the wrong address. If no memory can be had, the ring is
        // still added, with its vertices as resize left them, so that the indices stay in step.
        if (part->is_static_ring()) {
            auto* buffer = static_cast<IDirect3DVertexBuffer9*>(part->get_ring_vertices());
            void* memory = nullptr;
            if (buffer && SUCCEEDED(buffer->Lock(0, UINT(bytes), &memory, D3DLOCK_READONLY)) && memory) {
                std::memcpy(ring.vertices.data(), memory, bytes);
                buffer->Unlock();
            }
        } else if (const void* memory = part->get_ring_vertices()) {
            std::memcpy(ring.vertices.data(), memory, bytes);
        }
        scene->rings.push_back(ring);
        rings.push_back({part, uint32_t(scene->rings.size() - 1)});
        return rings.back().second;
    };
    const D3DXMATRIX& v = scene->view;
    for (_effect_instance_shell_t* instance : placed) {
        float t = 0;
        D3DXMATRIX world;
        effect_t* effect = nullptr;
        // One instance that cannot be evaluated gives up the whole scene. What was gathered so far
        // stays in it unsorted, but scene_ok is then false and main does not run the ideal client
        // on it.
        if (!evaluate_effect_instance(instance, &t, &world, &effect))
            return false;
        for (uint32_t p = 0; p < effect->get_part_count(); ++p) {
            effect_part_t* part = effect->get_part(p);
            // Parts hidden at time t make no record, so the lists can hold fewer than five records
            // for each instance.
            if (!part->is_visible(t))
                continue;
            ideal_effect_record record = {};
            record.colour = part->get_color(t);
            record.blend_mode = part->get_blend_mode();
            // This value stays when the part's texture is none of the four sprites; otherwise it
            // becomes an index into scene->textures.
            record.texture = UINT32_MAX;
            for (uint32_t s = 0; s < sprite_count; ++s)
                if (sprites[s] == part->get_texture())
                    record.texture = s;
            D3DXMATRIX local;
            part->get_transform(t, &local);
            // D3DX matrices act on row vectors, so the part's own transform applies first and the
            // instance's placement after it.
            record.world = local * world;
            switch (part->get_kind()) {
            case upright_quad:
            case flat_quad:
                scene->quads.push_back(record);
                break;
            case billboard: {
                D3DXVECTOR3 s;
                part->get_scale(t, &s);
                // Only the upper three rows are replaced: the position in the fourth row stays,
                // while the rotation and scale that came with local * world are dropped. The
                // view's rotation turns world axes into camera axes, so its columns, read
                // downwards, are the camera's axes in the world. Rows one and two are stretched by
                // the part's scale, and the third keeps unit length.
                D3DXMATRIX& m = record.world;
                // The camera's right, up and forward axes as the rows.
                m._11 = s.x * v._11;
                m._12 = s.x * v._21;
                m._13 = s.x * v._31;
                m._21 = s.y * v._12;
                m._22 = s.y * v._22;
                m._23 = s.y * v._32;
                m._31 = v._13;
                m._32 = v._23;
                m._33 = v._33;
                scene->quads.push_back(record);
                break;
            }
            case ring_band: {
                record.ring = ring_of(part);
                // A static ring's record leaves size at zero; only the animated list carries a
                // size, read at the same time t as the colour and the transform.
                if (part->is_static_ring()) {
                    scene->static_rings.push_back(record);
                } else {
                    D3DXVECTOR3 size;
                    part->get_size(t, &size);
                    record.size[0] = size.x;
                    record.size[1] = size.y;
                    record.size[2] = size.z;
                    scene->animated_rings.push_back(record);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // The order is settled once here, outside the frames that are timed.
    sort_ideal_effect_scene(*scene);
    return true;
}

// The back buffer as X8R8G8B8 words, row by row; empty when it cannot be
// read.
std::vector<uint32_t> read_back_buffer(IDirect3DDevice9* device)
{
    std::vector<uint32_t> pixels(size_t(frame_bench::width) * frame_bench::height);
    if (!copy_render_target(device, frame_bench::width, frame_bench::height, pixels.data()))
        pixels.clear();
    return pixels;
}

// With EFFECT_BENCH_PICTURES set, each client's picture is kept as a PPM
// file in the working folder, to be looked at.
void keep_picture(const std::vector<uint32_t>& pixels, const char* name)
{
    if (!std::getenv("EFFECT_BENCH_PICTURES") || pixels.empty())
        return;
    FILE* file = std::fopen(name, "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", frame_bench::width, frame_bench::height);
    for (uint32_t p : pixels) {
        // Red sits in bits 16 to 23 and PPM wants red first, so 0x00FF8020 is written as 255, 128,
        // 32. Writing the word's own bytes would give blue first on a little-endian machine.
        const uint8_t rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

bool lit(uint32_t p)
{
    // One channel above 16 is enough: 0x00101010 is still dark and 0x00110000 is lit.
    return ((p >> 16) & 0xFF) > 16 || ((p >> 8) & 0xFF) > 16 || (p & 0xFF) > 16;
}

size_t lit_pixels(const std::vector<uint32_t>& pixels)
{
    return size_t(std::count_if(pixels.begin(), pixels.end(), lit));
}

// Pixels whose channels differ by more than a rasteriser's rounding.
size_t differing_pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Pictures of different sizes count as wholly different. This covers a picture that could not
    // be read and is empty; two empty ones compare as equal.
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {16, 8, 0})
            if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 24) {
                // A channel difference of 24 still passes and 25 counts. The break leaves only the
                // loop over the channels, so a pixel is counted once even if all three differ.
                ++n;
                break;
            }
    return n;
}

struct call_counts {
    double draws = 0, render_states = 0, transforms = 0, textures = 0;
};

// A run without a device leaves ran false and the rates at zero. A run that is not measured fills
// in the request and the frame rate but leaves calls, CPU time, scene and picture at their
// defaults, so main keeps those from its first run.
struct module_result {
    bool ran = false;
    size_t instances = 0;
    call_counts calls;
    double cpu_ns_per_part = 0;
    double elided_draws_per_frame = 0;
    double fps = 0;
    frame_bench::device_request request;
    ideal_effect_scene scene;
    bool scene_ok = false;
    std::vector<uint32_t> picture;
};

// With full, the counts, the CPU time and the scene too; always one round
// of frame rate.
module_result run_module(test_window& window, int frames, bool measured)
{
    module_result out;
    // Settings are global, so each run starts from a fresh block and inherits nothing from the run
    // before.
    settings = settings_block();
    // This has to be in place before the shell is initialised, so that the module finds Direct3D
    // through the double; the call to latest() below relies on it.
    win32.get_proc_address = get_proc_address_through_double;
    shell_t* shell = CreateVistalShell();
    if (!shell->initialize(window.handle(), frame_bench::width, frame_bench::height, false)) {
        std::printf("module: no device\n");
        shell->shutdown();
        return out;
    }
    direct3d_double& d3d = *direct3d_double::latest();
    // Failed attempts are passed over and the last successful one is kept. The ideal client then
    // asks for the same adapter, behaviour flags and parameters.
    for (const create_device_call& call : d3d.create_device_calls)
        if (SUCCEEDED(call.result)) {
            out.request.adapter = call.adapter;
            out.request.behaviour_flags = call.behavior_flags;
            out.request.parameters = call.parameters;
        }
    media_handle effects[variant_count], sprites[sprite_count];
    void* unused = nullptr;
    for (int v = 0; v < variant_count; ++v) {
        effects[v] = find_or_create_media(effect_media_type, effect_name(v).c_str(), 0);
        acquire_media(effects[v], true, &unused);
    }
    // These handles are kept because capture_scene compares them with each part's texture to find
    // its index.
    for (int i = 0; i < sprite_count; ++i) {
        sprites[i] = find_or_create_media(sprite_media_type, sprite_name(i).c_str(), 0);
        acquire_media(sprites[i], true, &unused);
    }
    std::vector<_effect_instance_shell_t*> placed = place_effects(effects);
    out.instances = placed.size();
    // An empty frame still pumps messages, begins, sets the camera and ends, so subtracting it
    // leaves only the cost of the effects. If begin_frame refuses, nothing is submitted and
    // end_frame is not called.
    auto frame = [&](bool with_effects) {
        pump_messages();
        if (!shell->begin_frame(0, 0))
            return false;
        look_as_the_host_does();
        if (with_effects)
            for (_effect_instance_shell_t* instance : placed)
                submit_to_render_technique(object_technique, static_cast<effect_instance_t*>(instance), 1);
        shell->end_frame();
        return true;
    };

    stopwatch clock;
    // Five frames go by first, so that work done only on first use does not show in the counted
    // frame.
    for (int i = 0; measured && i < 5; ++i)
        frame(true);
    if (measured) {
        // (a) One frame's calls, from the log.
        const size_t mark = d3d.device_calls.size();
        frame(true);
        for (size_t i = mark; i < d3d.device_calls.size(); ++i) {
            const device_method m = d3d.device_calls[i].method;
            // Each comparison adds 0 or 1. All four draw calls are counted, so the figure does not
            // depend on whether vertices come from buffers or from user memory.
            out.calls.draws += m == device_method::draw_primitive || m == device_method::draw_indexed_primitive ||
                               m == device_method::draw_primitive_up || m == device_method::draw_indexed_primitive_up;
            out.calls.render_states += m == device_method::set_render_state;
            out.calls.transforms += m == device_method::set_transform;
            out.calls.textures += m == device_method::set_texture;
        }
        // This frame is written out because the picture must be read before end_frame.
        // flush_render_queue draws the queued effects at once, while the back buffer still belongs
        // to this frame. The records are captured inside the same frame, under the same camera.
        if (shell->begin_frame(0, 0)) {
            look_as_the_host_does();
            out.scene_ok = capture_scene(placed, sprites, &out.scene);
            for (_effect_instance_shell_t* instance : placed)
                submit_to_render_technique(object_technique, static_cast<effect_instance_t*>(instance), 1);
            flush_render_queue();
            out.picture = read_back_buffer(current_gpu->get_device());
            shell->end_frame();
        }
        // Recording would add its own time to the module's, and the log would grow with every
        // frame from here on.
        d3d.script.device.record_calls = false;
        d3d.device_calls.clear();

        // (b) The module's own cost.
        d3d.script.device.elide_draws = true;
        d3d.script.device.elide_clears_and_presents = true;
        // Both kinds of frame run a few times unmeasured after the switch to eliding.
        for (int i = 0; i < 20; ++i)
            frame(i % 2 == 0);
        std::vector<double> without_ns, with_ns;
        const uint64_t elided_before = d3d.elided_draws;
        // The two kinds alternate, so a slow spell falls on both lists alike. With the default of
        // 200 frames this makes 400 pairs.
        for (int i = 0; i < frames * 2; ++i) {
            int64_t t0 = clock.now();
            frame(false);
            int64_t t1 = clock.now();
            frame(true);
            int64_t t2 = clock.now();
            without_ns.push_back(clock.ns(t1 - t0));
            with_ns.push_back(clock.ns(t2 - t1));
        }
        // The divisor is the number of frames with effects: 400,000 elided draws over 400 pairs
        // would be 1,000 a frame.
        out.elided_draws_per_frame = double(d3d.elided_draws - elided_before) / double(frames * 2);
        // With 1,000 parts, a median frame 300,000 ns longer than the empty one comes to 300 ns a
        // part.
        out.cpu_ns_per_part = (median(with_ns) - median(without_ns)) / double(out.instances * parts_per_effect);
        // Eliding must be off again before the frame rate is taken, or the frames below would draw
        // nothing.
        d3d.script.device.elide_draws = false;
        d3d.script.device.elide_clears_and_presents = false;
    }

    // (c) Real drawing, the log off, from an idle device to an idle device.
    d3d.script.device.record_calls = false;
    for (int i = 0; i < 20; ++i)
        frame(true);
    wait_until_device_idle(current_gpu->get_device());
    const int64_t start = clock.now();
    for (int i = 0; i < frames; ++i)
        frame(true);
    // Without this wait, frames still queued for the device would count as finished and the rate
    // would come out too high. The wait before the clock starts keeps the warm-up frames' work out
    // in the same way.
    wait_until_device_idle(current_gpu->get_device());
    out.fps = double(frames) / clock.seconds(clock.now() - start);

    // The instances go back while the shell that owns their module is still running.
    for (_effect_instance_shell_t* instance : placed)
        instance->release();
    shell->shutdown();
    win32.get_proc_address = win32_defaults.get_proc_address;
    pump_messages();
    out.ran = true;
    return out;
}

struct ideal_result {
    bool ran = false;
    double fps = 0, batched_fps = 0;
    uint32_t draws = 0, batched_draws = 0;
    std::vector<uint32_t> picture, batched_picture;
};

// One round of each form's frame rate.
ideal_result run_ideal(test_window& window, const module_result& module, int frames)
{
    ideal_result out;
    // This client uses Direct3D directly, without the double, but with the module's own device
    // settings, so that the rates differ by the drawing and not by the device. Only the window
    // handle is filled in afresh.
    IDirect3D9* d3d = create_real_direct3d();
    frame_bench::device_request request = module.request;
    request.parameters.hDeviceWindow = window.handle();
    ideal_d3d9_client ideal;
    if (!d3d || !ideal.start(d3d, request.adapter, window.handle(), request.behaviour_flags, request.parameters,
                             dynamic_vertex_buffer_bytes_for(frame_bench::max_batched_quad_count),
                             2u * uint32_t(frame_bench::max_batched_quad_count), frame_bench::clear_flags) ||
        !ideal.bind_effects(module.scene)) {
        std::printf("ideal client: no device\n");
        if (d3d)
            d3d->Release();
        return out;
    }
    // Both pictures are taken before any timing, one for each form, so reading them back costs the
    // rates nothing.
    ideal.draw_effect_scene(module.scene, false, &out.draws);
    out.picture = read_back_buffer(ideal.device());
    ideal.draw_effect_scene(module.scene, true, &out.batched_draws);
    out.batched_picture = read_back_buffer(ideal.device());
    stopwatch clock;
    // The steps match the module's: 20 frames untimed, a wait, the timed frames, a wait. Messages
    // are pumped in each frame because the module's frame pumps them too; a change to one loop
    // needs the same change in the other.
    auto rate = [&](bool batched, uint32_t* draws) {
        for (int i = 0; i < 20; ++i) {
            ideal.effect_frame(module.scene, batched, draws);
            pump_messages();
        }
        ideal.wait_until_idle();
        const int64_t start = clock.now();
        for (int i = 0; i < frames; ++i) {
            ideal.effect_frame(module.scene, batched, draws);
            pump_messages();
        }
        ideal.wait_until_idle();
        return double(frames) / clock.seconds(clock.now() - start);
    };
    out.fps = rate(false, &out.draws);
    out.batched_fps = rate(true, &out.batched_draws);
    ideal.stop();
    d3d->Release();
    out.ran = true;
    return out;
}

// The ideal client's own cost, timed as the module's is: through the
// double eliding draws, clears and presents, a frame of the scene less a
// frame of none, medians.
bool time_ideal_cpu(test_window& window, const module_result& module, int frames, double* each_ns,
                    double* batched_ns)
{
    // Here the client goes through the double as the module does, so the double's own overhead is
    // in both figures. The two results are written only when this returns true.
    direct3d_double* d3d = direct3d_double::wrap(create_real_direct3d());
    frame_bench::device_request request = module.request;
    request.parameters.hDeviceWindow = window.handle();
    ideal_d3d9_client ideal;
    bool started = d3d &&
                   ideal.start(d3d, request.adapter, window.handle(), request.behaviour_flags, request.parameters,
                               dynamic_vertex_buffer_bytes_for(frame_bench::max_batched_quad_count),
                               2u * uint32_t(frame_bench::max_batched_quad_count), frame_bench::clear_flags) &&
                   ideal.bind_effects(module.scene);
    if (started) {
        d3d->script.device.record_calls = false;
        d3d->script.device.elide_draws = true;
        d3d->script.device.elide_clears_and_presents = true;
        // The copy keeps the matrices, textures and ring geometry and loses only the records, so
        // the difference between the two frames is the cost of the records alone.
        ideal_effect_scene nothing = module.scene;
        nothing.quads.clear();
        nothing.static_rings.clear();
        nothing.animated_rings.clear();
        // Both forms are divided by the number of records, however few draws the batched one
        // makes, so that their figures can be compared.
        const size_t records =
            module.scene.quads.size() + module.scene.static_rings.size() + module.scene.animated_rings.size();
        stopwatch clock;
        uint32_t draws = 0;
        for (bool batched : {false, true}) {
            for (int i = 0; i < 20; ++i)
                ideal.effect_frame(module.scene, batched, &draws);
            std::vector<double> empty, full;
            for (int i = 0; i < frames * 2; ++i) {
                int64_t t0 = clock.now();
                ideal.effect_frame(nothing, batched, &draws);
                int64_t t1 = clock.now();
                ideal.effect_frame(module.scene, batched, &draws);
                int64_t t2 = clock.now();
                // Pumping stays outside the two timed spans here. In the module's frame it is
                // inside both, where the subtraction takes it out.
                pump_messages();
                empty.push_back(clock.ns(t1 - t0));
                full.push_back(clock.ns(t2 - t1));
            }
            (batched ? *batched_ns : *each_ns) = (median(full) - median(empty)) / double(records);
        }
    }
    ideal.stop();
    if (d3d)
        d3d->Release();
    return started;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

}  // namespace

int main()
{
    host_root root;
    if (!root.ready()) {
        std::printf("engine.dll not found\n");
        return 1;
    }
    write_files(root);
    // This must be set before the first run_module. No later step takes it out, so all rounds run
    // under the same choice.
    if (unpinned())
        win32.set_thread_affinity_mask = leave_affinity_alone;
    test_window window(frame_bench::width, frame_bench::height);
    pump_messages();
    const int frames = frame_bench::setting("EFFECT_BENCH_FRAMES", 200);
    module_result module = run_module(window, frames, true);
    if (!module.ran)
        return 1;
    // This is the number really placed: 1,000 when all 200 instances were to be had, fewer
    // otherwise.
    const size_t parts = module.instances * parts_per_effect;
    std::printf("%zu placed effects x %d parts = %zu parts; frame rates: median of %d rounds of %d frames, %s\n",
                module.instances, parts_per_effect, parts, rounds(), frames,
                unpinned() ? "the thread left unpinned" : "the thread pinned by the module as it ships");
    std::printf("module draw calls a frame: %.0f (one per record: %zu); SetRenderState %.0f, SetTransform %.0f, "
                "SetTexture %.0f\n",
                module.calls.draws, parts, module.calls.render_states, module.calls.transforms,
                module.calls.textures);
    if (module.calls.draws == 0)
        std::printf("  the module drew no effect part: its effect part queues draw nothing yet\n");
    // If the module drew nothing, its time would be low for the wrong reason, so no verdict is
    // given.
    std::printf("module CPU per part (draws elided): %.0f ns, goal <= %.0f: %s; elided draws a frame %.0f\n",
                module.cpu_ns_per_part, cpu_goal_ns,
                module.calls.draws > 0 ? verdict(module.cpu_ns_per_part <= cpu_goal_ns) : "not measurable",
                module.elided_draws_per_frame);
    std::printf("ideal records: %zu quads and billboards, %zu static rings, %zu animated rings%s\n",
                module.scene.quads.size(), module.scene.static_rings.size(), module.scene.animated_rings.size(),
                module.scene_ok ? "" : " (the scene could not be read from the module)");
    double ideal_each_ns = 0, ideal_batched_ns = 0;
    if (module.scene_ok && time_ideal_cpu(window, module, frames, &ideal_each_ns, &ideal_batched_ns))
        std::printf("ideal CPU per part, timed the same way: %.0f ns one draw each, %.0f ns batched\n",
                    ideal_each_ns, ideal_batched_ns);
    // A scene that could not be captured gives an empty result whose ran is false, which skips the
    // later rounds and the ideal client's rows.
    ideal_result ideal = module.scene_ok ? run_ideal(window, module, frames) : ideal_result();
    // Frame rates as medians of rounds whose order turns, so that a slow
    // spell of the machine falls on both clients alike.
    if (ideal.ran) {
        std::vector<double> module_fps = {module.fps}, each = {ideal.fps}, batched = {ideal.batched_fps};
        // Round 0 above ran the module first, so three rounds go module, ideal; ideal, module;
        // module, ideal. A run that gets no device adds a rate of 0, and one such value among
        // three does not become the median.
        for (int round = 1; round < rounds(); ++round) {
            ideal_result i;
            if (round % 2 == 1)
                i = run_ideal(window, module, frames);
            module_fps.push_back(run_module(window, frames, false).fps);
            if (round % 2 == 0)
                i = run_ideal(window, module, frames);
            each.push_back(i.fps);
            batched.push_back(i.batched_fps);
        }
        // Only the rates are replaced; draw counts and pictures stay those of the first runs.
        module.fps = median(module_fps);
        ideal.fps = median(each);
        ideal.batched_fps = median(batched);
    }
    std::printf("%-44s %10s %12s\n", "client", "FPS", "draws/frame");
    std::printf("%-44s %10.1f %12.0f\n", "module (through the double, log off)", module.fps, module.calls.draws);
    if (ideal.ran) {
        std::printf("%-44s %10.1f %12u\n", "ideal, one draw per record", ideal.fps, ideal.draws);
        std::printf("%-44s %10.1f %12u\n", "ideal, quads batched in texture-blend runs", ideal.batched_fps,
                    ideal.batched_draws);
        const double ratio = ideal.fps > 0 ? module.fps / ideal.fps : 0;
        // A module that drew 400 of 1,000 records would look fast by doing less, so the ratio is
        // judged only when it drew at least one call for each part. At 96 FPS against 100 the
        // ratio is 0.96, which meets the goal.
        std::printf("module / ideal FPS: %.2fx, goal >= %.2fx: %s\n", ratio, fps_goal_ratio,
                    module.calls.draws >= double(parts) ? verdict(ratio >= fps_goal_ratio)
                                                        : "not comparable (the module draws fewer records)");
        std::printf("ideal gain from batching quads and billboards: %.2fx\n",
                    ideal.fps > 0 ? ideal.batched_fps / ideal.fps : 0);
        std::printf("pixels lit: module %zu, ideal %zu, ideal batched %zu; module against ideal: %zu differ; "
                    "batched against one draw each: %zu differ\n",
                    lit_pixels(module.picture), lit_pixels(ideal.picture), lit_pixels(ideal.batched_picture),
                    differing_pixels(module.picture, ideal.picture),
                    differing_pixels(ideal.batched_picture, ideal.picture));
        keep_picture(module.picture, "effect_bench_module.ppm");
        keep_picture(ideal.picture, "effect_bench_ideal.ppm");
        keep_picture(ideal.batched_picture, "effect_bench_batched.ppm");
    }
    // A missed goal, or an ideal client that could not run, still ends in 0. Only a missing
    // engine.dll or a first module run without a device returns 1.
    return 0;
}
