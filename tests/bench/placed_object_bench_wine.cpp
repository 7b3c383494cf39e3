// The placed-object benchmark under Wine, run by hand; it prints a table.
//
// 500 placed rigid models drawn through draw_primitives, frames 16 ms
// apart on a scripted clock: without trails, with trails of length 10 (11
// snapshots each), and 500 placed effects with trails of length 10. The
// Direct3D double keeps every draw, clear and present from the rasteriser,
// so the figures are the module's own: CPU time per object per frame, the
// heap allocations of a frame, and the draw calls a frame would make.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/effect_instance_shell.h"
#include "include/primitive_records.h"
#include "include/shell.h"
#include "include/space_obj_shell.h"
#include "platform/d3dx_math.h"
#include "platform/win32_seams.h"
#include "tests/bench/frame_bench_support.h"
#include "tests/bench/object_bench_files.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tools/effect_fixtures.h"
#include "tools/mesh_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

// Every allocation of the program, the module's included (it is linked in).
void* operator new(size_t size)
{
    ++allocations;
    if (void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p) noexcept
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, size_t) noexcept
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p, size_t) noexcept
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}

namespace {

using frame_bench::pump_messages;
using frame_bench::stopwatch;

constexpr int object_count = 500;
constexpr float frame_ms = 16;

enum class placed_workload { models, models_with_trails, effects_with_trails };

struct row {
    const char* name;
    placed_workload kind;
};

struct result {
    double cpu_ns_per_object = 0;
    double allocations_per_frame = 0;
    double draws_per_frame = 0;
};

result run(const row& r, test_window& window, int frames)
{
    result out;
    settings = settings_block();
    shell_t* shell = CreateVistalShell();
    if (!shell->initialize(window.handle(), frame_bench::width, frame_bench::height, false)) {
        std::printf("%s: no device\n", r.name);
        return out;
    }
    std::vector<space_obj_shell_t*> models;
    std::vector<effect_instance_shell_t*> effects;
    std::vector<object_primitive> records(object_count);
    for (int i = 0; i < object_count; ++i) {
        object_primitive& record = records[size_t(i)];
        record = {};
        record.x = -300.0f + 24.0f * float(i % 25);
        record.y = -220.0f + 22.0f * float(i / 25);
        if (r.kind == placed_workload::effects_with_trails) {
            effect_instance_shell_t* e = shell->create_effect_instance("fx/quad.eff");
            e->start(true);
            e->set_option(effect_option_trail, 1, 0);
            e->set_option(effect_option_trail_timing, 10, 10);
            effects.push_back(e);
            record.object = e;
        } else {
            space_obj_shell_t* m = shell->create_space_object(primitive_kind_model, nullptr, 0, 0);
            m->set_resource("m/quad.msh");
            m->set_material("m/skin.mat");
            if (r.kind == placed_workload::models_with_trails) {
                m->set_option(space_obj_option_trail, 1, 0);
                m->set_option(space_obj_option_trail_timing, 10, 10);
            }
            models.push_back(m);
            record.object = m;
        }
    }
    const uint32_t kind = r.kind == placed_workload::effects_with_trails ? primitive_kind_effect : primitive_kind_model;
    direct3d_double& d3d = *direct3d_double::latest();
    d3d.script.device.record_calls = false;
    d3d.device_calls.clear();
    d3d.script.device.elide_draws = true;
    d3d.script.device.elide_clears_and_presents = true;
    int frame_number = 0;
    auto frame = [&] {
        pump_messages();
        if (!shell->begin_frame(0, 0))
            return;
        frame_clock = 1000.0f + frame_ms * float(frame_number++);
        look_from_above(float(frame_bench::width), float(frame_bench::height));
        // The objects move, so every snapshot is a new pose.
        for (object_primitive& record : records)
            record.x += (frame_number & 1) ? 0.5f : -0.5f;
        shell->draw_primitives(object_count, records.data(), kind, false);
        shell->end_frame();
    };
    // Long enough for every trail to be full.
    for (int i = 0; i < 40; ++i)
        frame();
    stopwatch clock;
    const uint64_t draws_before = d3d.elided_draws;
    const uint64_t allocations_before = allocations;
    const int64_t start = clock.now();
    // At least half a second, so that a cheap workload is not timed on a
    // handful of scheduler slices.
    int measured = 0;
    int64_t ticks = 0;
    while (measured < frames || clock.seconds(ticks) < 0.5) {
        frame();
        ++measured;
        ticks = clock.now() - start;
    }
    out.allocations_per_frame = double(allocations - allocations_before) / double(measured);
    out.draws_per_frame = double(d3d.elided_draws - draws_before) / double(measured);
    out.cpu_ns_per_object = clock.ns(ticks) / double(measured) / object_count;
    for (space_obj_shell_t* m : models)
        m->release();
    for (effect_instance_shell_t* e : effects)
        e->release();
    shell->shutdown();
    return out;
}

}  // namespace

int main()
{
    host_root root;
    if (!root.ready()) {
        std::printf("engine.dll not found\n");
        return 1;
    }
    win32.get_proc_address = get_proc_address_through_double;
    std::filesystem::create_directories(root.folder.file("fx"));
    root.folder.write("config.ini", object_bench::config_text());
    object_bench::write_skin_material(root.folder);
    mesh_fixture quad;
    quad.vertices = {{-5, 0, -5, 0, 0}, {5, 0, -5, 1, 0}, {5, 0, 5, 1, 1}, {-5, 0, 5, 0, 1}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    root.folder.write("m/quad.msh", build_mesh_file(quad));
    effect_fixture effect;
    effect_fixture_part part;
    part.type = 1;
    part.width = 8;
    part.height = 8;
    // Effect parts take their texture from a sprite file.
    root.folder.write("fx/spark.spr", build_whole_sprite_file(sample_sprite_fixture()));
    part.texture_name = "fx/spark.spr";
    part.colour = {{0, 0xFFFFFFFFu}};
    part.size = {{0, {1, 1, 1}}};
    effect.parts.push_back(part);
    root.folder.write("fx/quad.eff", build_effect_file(effect));
    test_window window(frame_bench::width, frame_bench::height);
    const int frames = frame_bench::setting("PLACED_BENCH_FRAMES", 400);
    const row rows[] = {
        {"500 rigid models, no trail", placed_workload::models},
        {"500 rigid models, trails of 10", placed_workload::models_with_trails},
        {"500 effects, trails of 10", placed_workload::effects_with_trails},
    };
    std::printf("%d objects, %d frames %g ms apart, draws kept from the rasteriser, median of rounds\n",
                object_count, frames, double(frame_ms));
    std::printf("%-34s %16s %18s %14s\n", "workload", "CPU ns/object", "allocations/frame", "draws/frame");
    const int rounds = frame_bench::setting("PLACED_BENCH_ROUNDS", 5);
    // The workloads take turns, and each reports its median round: the
    // machine is shared, and its load drifts.
    result results[3];
    std::vector<double> cpu[3];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i) {
            results[i] = run(rows[i], window, frames);
            cpu[i].push_back(results[i].cpu_ns_per_object);
        }
    for (int i = 0; i < 3; ++i) {
        results[i].cpu_ns_per_object = frame_bench::median(cpu[i]);
        std::printf("%-34s %16.0f %18.1f %14.1f\n", rows[i].name, results[i].cpu_ns_per_object,
                    results[i].allocations_per_frame, results[i].draws_per_frame);
    }
    // What one drawn snapshot adds, against one model drawn without trail.
    const double per_snapshot = (results[1].cpu_ns_per_object - results[0].cpu_ns_per_object) / 11.0;
    std::printf("a drawn model snapshot: %.0f ns, %.2fx a model without trail\n", per_snapshot,
                results[0].cpu_ns_per_object > 0 ? per_snapshot / results[0].cpu_ns_per_object : 0.0);
    return 0;
}
