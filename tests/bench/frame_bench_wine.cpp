// The frame benchmark under Wine. It drives the module as a host does,
// through shell_t (initialize on a window, begin_frame, draw_primitives,
// end_frame), with each workload of frame_bench_workloads.h submitted in one
// call a frame, and reports side by side:
//  (a) draw calls a frame, recorded by the Direct3D double, against the
//      fewest the shared vertex buffer allows (one per technique run, split
//      only where a buffer's worth ends), and that every item was drawn;
//  (b) the module's CPU time per item with the double eliding draws, and
//      clears and presents so that no call waits for the rasteriser: the
//      time of a frame with the items less that of an empty frame, medians
//      over many frames, beside the ideal client timed the same way;
//  (c) frames per second on the real device, no double, each client in a
//      fresh process (frame_bench_frame_rate.h): the module as it ships, the
//      module with its thread pinning stepped around, and the ideal client
//      with the module's presentation parameters and behaviour flags, in
//      rounds whose order turns.
// Run by hand; it reports rather than asserts, and exits 1 only when the
// module or a device cannot start.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/dynamic_vertex_buffer_plan.h"
#include "tests/bench/frame_bench_frame_rate.h"
#include "tests/bench/frame_bench_support.h"
#include "tests/bench/frame_bench_text.h"
#include "tests/bench/ideal_d3d9_client.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/test_window.h"

using namespace frame_bench;

namespace {

constexpr double cpu_goal_ns = 100.0;
constexpr double fps_goal_ratio = 0.95;

uint32_t shared_buffer_bytes()
{
    return dynamic_vertex_buffer_bytes_for(max_batched_quad_count);
}

uint32_t quad_index_quads()
{
    return 2u * static_cast<uint32_t>(max_batched_quad_count);
}

// The fewest draws for a frame's items: one per run of items that share a
// texture, and within a run one per buffer's worth (and, for quads, per
// pass over the index buffer).
uint32_t minimum_draws(const workload& kind, const workload_data& data)
{
    uint32_t per_draw = shared_buffer_bytes() / kind.module_vertex_bytes;
    if (kind.quads)
        per_draw = std::min(per_draw, quad_index_quads());
    if (per_draw == 0)
        return 0;
    uint32_t draws = 0;
    for (size_t start = 0; start < data.items.size();) {
        size_t end = start + 1;
        while (end < data.items.size() && data.items[end].texture == data.items[start].texture)
            ++end;
        draws += static_cast<uint32_t>((end - start + per_draw - 1) / per_draw);
        start = end;
    }
    return draws;
}

// Draws in the double's log, and the primitives they draw.
unsigned draws_in(const direct3d_double& d3d, uint64_t* primitives)
{
    unsigned draws = 0;
    *primitives = 0;
    for (const device_call& call : d3d.device_calls) {
        if (call.method == device_method::draw_primitive)
            *primitives += call.args[2];
        else if (call.method == device_method::draw_indexed_primitive)
            *primitives += call.args[5];
        else if (call.method == device_method::draw_primitive_up)
            *primitives += call.args[1];
        else if (call.method == device_method::draw_indexed_primitive_up)
            *primitives += call.args[3];
        else
            continue;
        ++draws;
    }
    return draws;
}

struct draw_count {
    unsigned module_min = 0, module_max = 0;
    unsigned ideal = 0;
    uint32_t minimum = 0;
    uint64_t module_items = 0;  // items drawn in the last counted frame
    bool frames_ok = true;
};

struct cpu_cost {
    double submit_ns = 0;  // inside draw_primitives, per item
    double flush_ns = 0;   // end_frame beyond an empty one's, per item
    double module_ns = 0;  // the whole frame beyond an empty one's, per item
    double ideal_ns = 0;
    uint64_t draws_per_frame = 0;
    bool frames_ok = true;
};

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

bool start_ideal(ideal_d3d9_client& ideal, IDirect3D9* d3d, HWND window, const device_request& request)
{
    return d3d && ideal.start(d3d, request.adapter, window, request.behaviour_flags, request.parameters,
                              shared_buffer_bytes(), quad_index_quads(), clear_flags);
}

// (a) The module through the double, every call recorded; also what it
// asked of Direct3D.
bool count_module_draws(HWND window, const std::vector<workload_data>& data, const run_lengths& lengths,
                        std::vector<draw_count>& counts, device_request* request)
{
    const std::vector<workload>& workloads = frame_bench_workloads();
    module_run module(window, true);
    if (!module.started())
        return false;
    direct3d_double& d3d = *module.direct3d();
    bool seen = false;
    for (const create_device_call& call : d3d.create_device_calls)
        if (SUCCEEDED(call.result)) {
            seen = true;
            request->adapter = call.adapter;
            request->behaviour_flags = call.behavior_flags;
            request->parameters = call.parameters;
        }
    for (size_t w = 0; w < workloads.size(); ++w) {
        draw_count& count = counts[w];
        count.minimum = minimum_draws(workloads[w], data[w]);
        for (int f = 0; f < 3; ++f)
            module.frame(workloads[w], data[w]);
        for (int f = 0; f < lengths.count_frames; ++f) {
            d3d.device_calls.clear();
            count.frames_ok = module.frame(workloads[w], data[w]) && count.frames_ok;
            uint64_t primitives = 0;
            const unsigned draws = draws_in(d3d, &primitives);
            count.module_min = f == 0 ? draws : std::min(count.module_min, draws);
            count.module_max = std::max(count.module_max, draws);
            count.module_items = workloads[w].quads ? primitives / 2 : primitives;
        }
    }
    d3d.device_calls.clear();
    return seen;
}

bool count_ideal_draws(HWND window, const std::vector<workload_data>& data, const device_request& request,
                       std::vector<draw_count>& counts)
{
    const std::vector<workload>& workloads = frame_bench_workloads();
    direct3d_double* d3d = direct3d_double::wrap(create_real_direct3d());
    ideal_d3d9_client ideal;
    bool started = start_ideal(ideal, d3d, window, request);
    for (size_t w = 0; started && w < workloads.size(); ++w) {
        started = ideal.bind(workloads[w], data[w]);
        d3d->device_calls.clear();
        ideal.frame(workloads[w], data[w]);
        pump_messages();
        uint64_t primitives = 0;
        counts[w].ideal = draws_in(*d3d, &primitives);
    }
    ideal.stop();
    if (d3d)
        d3d->Release();
    return started;
}

void elide_rendering(direct3d_double& d3d)
{
    d3d.script.device.record_calls = false;
    d3d.script.device.elide_draws = true;
    d3d.script.device.elide_clears_and_presents = true;
}

// (b) The module's frames timed piece by piece. Empty and full frames
// alternate, so drift in the platform's own per-frame costs falls on both.
bool time_module(HWND window, const std::vector<workload_data>& data, const run_lengths& lengths,
                 std::vector<cpu_cost>& costs)
{
    const std::vector<workload>& workloads = frame_bench_workloads();
    const stopwatch clock;
    module_run module(window, true);
    if (!module.started())
        return false;
    direct3d_double& d3d = *module.direct3d();
    elide_rendering(d3d);
    shell_t* shell = module.shell();
    for (size_t w = 0; w < workloads.size(); ++w) {
        const workload& kind = workloads[w];
        cpu_cost& cost = costs[w];
        for (int f = 0; f < lengths.cpu_warm_up; ++f)
            module.frame(kind, data[w]);
        std::vector<double> empty_end, empty_whole, submit, end, whole;
        const uint64_t draws_before = d3d.elided_draws;
        for (int f = 0; f < lengths.cpu_frames; ++f) {
            int64_t t0 = clock.now();
            bool ok = shell->begin_frame(0, 0);
            int64_t t1 = clock.now();
            shell->end_frame();
            int64_t t2 = clock.now();
            pump_messages();
            empty_end.push_back(clock.ns(t2 - t1));
            empty_whole.push_back(clock.ns(t2 - t0));

            t0 = clock.now();
            ok = shell->begin_frame(0, 0) && ok;
            t1 = clock.now();
            shell->draw_primitives(data[w].count, data[w].records.data(), kind.kind, true);
            const int64_t submitted = clock.now();
            shell->end_frame();
            t2 = clock.now();
            pump_messages();
            submit.push_back(clock.ns(submitted - t1));
            end.push_back(clock.ns(t2 - submitted));
            whole.push_back(clock.ns(t2 - t0));
            cost.frames_ok = cost.frames_ok && ok;
        }
        const double n = double(data[w].count);
        cost.submit_ns = median(submit) / n;
        cost.flush_ns = (median(end) - median(empty_end)) / n;
        cost.module_ns = (median(whole) - median(empty_whole)) / n;
        cost.draws_per_frame = (d3d.elided_draws - draws_before) / uint64_t(lengths.cpu_frames);
    }
    return true;
}

bool time_ideal(HWND window, const std::vector<workload_data>& data, const run_lengths& lengths,
                const device_request& request, std::vector<cpu_cost>& costs)
{
    const std::vector<workload>& workloads = frame_bench_workloads();
    const stopwatch clock;
    const workload_data nothing;
    direct3d_double* d3d = direct3d_double::wrap(create_real_direct3d());
    ideal_d3d9_client ideal;
    bool started = start_ideal(ideal, d3d, window, request);
    if (started)
        elide_rendering(*d3d);
    for (size_t w = 0; started && w < workloads.size(); ++w) {
        const workload& kind = workloads[w];
        started = ideal.bind(kind, data[w]);
        for (int f = 0; f < lengths.cpu_warm_up; ++f) {
            ideal.frame(kind, data[w]);
            pump_messages();
        }
        std::vector<double> empty_whole, whole;
        for (int f = 0; f < lengths.cpu_frames; ++f) {
            int64_t t0 = clock.now();
            ideal.frame(kind, nothing);
            int64_t t1 = clock.now();
            pump_messages();
            empty_whole.push_back(clock.ns(t1 - t0));
            t0 = clock.now();
            ideal.frame(kind, data[w]);
            t1 = clock.now();
            pump_messages();
            whole.push_back(clock.ns(t1 - t0));
        }
        costs[w].ideal_ns = (median(whole) - median(empty_whole)) / double(data[w].count);
    }
    ideal.stop();
    if (d3d)
        d3d->Release();
    return started;
}

struct frame_rates {
    std::vector<std::vector<double>> module, unpinned, ideal;  // [workload][round]
    std::vector<bool> ok;
    bool children_ran = true;
};

// (c) One child of each side a round; the order turns from round to round.
frame_rates measure_frame_rates(const std::string& folder, const run_lengths& lengths)
{
    const size_t count = frame_bench_workloads().size();
    frame_rates rates;
    rates.module.resize(count);
    rates.unpinned.resize(count);
    rates.ideal.resize(count);
    rates.ok.assign(count, true);
    const rate_side order[3] = {rate_side::module, rate_side::ideal, rate_side::module_unpinned};
    for (int round = 0; round < lengths.fps_rounds; ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            const rate_side side = order[(round + turn) % 3];
            const side_rates measured = run_frame_rate_child(side, folder);
            if (!measured.ran) {
                std::printf("frame_bench: the %s child failed\n", side_name(side));
                rates.children_ran = false;
                continue;
            }
            auto& into = side == rate_side::module ? rates.module
                         : side == rate_side::ideal ? rates.ideal
                                                    : rates.unpinned;
            for (size_t w = 0; w < count; ++w) {
                into[w].push_back(measured.fps[w]);
                rates.ok[w] = rates.ok[w] && measured.ok[w];
            }
        }
    }
    return rates;
}

// Each round's own ratio, so that load on the machine that changes from
// round to round falls on both clients of a round alike.
double median_ratio(const std::vector<double>& side, const std::vector<double>& ideal)
{
    std::vector<double> ratios;
    for (size_t r = 0; r < side.size() && r < ideal.size(); ++r)
        if (ideal[r] > 0)
            ratios.push_back(side[r] / ideal[r]);
    return median(ratios);
}

std::string rounds_text(const std::vector<double>& values)
{
    std::string text;
    for (double value : values) {
        char one[24];
        std::snprintf(one, sizeof one, "%s%.1f", text.empty() ? "" : " ", value);
        text += one;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    int child_exit_code = 0;
    if (frame_rate_child_main(argc, argv, &child_exit_code))
        return child_exit_code;

    const run_lengths lengths;
    host_root root;
    if (!root.ready()) {
        std::printf("frame_bench: engine.dll is missing\n");
        return 1;
    }
    root.folder.write("config.ini", std::string(config_text));
    // FRAME_BENCH_TEXT_ONLY=1: the text part alone.
    if (setting("FRAME_BENCH_TEXT_ONLY", 0) != 0) {
        test_window window(width, height, true);
        pump_messages();
        return run_text_bench(window.handle(), root.folder) ? 0 : 1;
    }
    const std::vector<workload>& workloads = frame_bench_workloads();
    const std::vector<workload_data> data = build_workloads(lengths.items, root.folder);

    std::vector<draw_count> counts(workloads.size());
    std::vector<cpu_cost> costs(workloads.size());
    device_request request;
    {
        test_window window(width, height, true);
        pump_messages();
        if (!count_module_draws(window.handle(), data, lengths, counts, &request)) {
            std::printf("frame_bench: the module did not start, or its device request was not seen\n");
            return 1;
        }
        if (!count_ideal_draws(window.handle(), data, request, counts)) {
            std::printf("frame_bench: the ideal client's device did not start\n");
            return 1;
        }
        if (!time_module(window.handle(), data, lengths, costs) ||
            !time_ideal(window.handle(), data, lengths, request, costs)) {
            std::printf("frame_bench: a device did not start for the CPU timing\n");
            return 1;
        }
    }
    if (!write_device_request(root.folder.path(), request)) {
        std::printf("frame_bench: the device request could not be written\n");
        return 1;
    }
    const frame_rates rates = measure_frame_rates(root.folder.path(), lengths);
    {
        test_window window(width, height, true);
        pump_messages();
        if (!run_text_bench(window.handle(), root.folder)) {
            std::printf("frame_bench: the module did not start for the text part\n");
            return 1;
        }
    }

    const D3DPRESENT_PARAMETERS& p = request.parameters;
    std::printf("frame_bench: %s build, %dx%d %s, back buffer format %u, presentation interval %s, "
                "behaviour flags 0x%lX\n",
                sizeof(void*) == 8 ? "x86-64" : "i686", width, height, p.Windowed ? "windowed" : "full screen",
                unsigned(p.BackBufferFormat), p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? "immediate" : "one",
                static_cast<unsigned long>(request.behaviour_flags));
    std::printf("frame_bench: %d items a frame in one draw_primitives call; max_batched_quad_count %d, shared "
                "vertex buffer %u bytes, quad index buffer %u quads\n",
                lengths.items, int(max_batched_quad_count), shared_buffer_bytes(), quad_index_quads());

    std::printf("\n(a) draw calls a frame, recorded by the Direct3D double (%d frames)\n", lengths.count_frames);
    std::printf("%-20s %8s %8s %8s %14s\n", "workload", "module", "minimum", "ideal", "items drawn");
    for (size_t w = 0; w < workloads.size(); ++w) {
        const draw_count& c = counts[w];
        char module_draws[32];
        if (c.module_min == c.module_max)
            std::snprintf(module_draws, sizeof module_draws, "%u", c.module_max);
        else
            std::snprintf(module_draws, sizeof module_draws, "%u-%u", c.module_min, c.module_max);
        char drawn[48];
        std::snprintf(drawn, sizeof drawn, "%llu/%d", static_cast<unsigned long long>(c.module_items), data[w].count);
        std::printf("%-20s %8s %8u %8u %14s %s\n", workloads[w].name, module_draws, c.minimum, c.ideal, drawn,
                    verdict(c.frames_ok && c.module_max == c.minimum && c.module_items == uint64_t(data[w].count)));
    }

    std::printf("\n(b) CPU per item, draws, clears and presents elided (medians of %d frames after %d warm-up, "
                "each less an empty frame)\n",
                lengths.cpu_frames, lengths.cpu_warm_up);
    std::printf("%-20s %10s %10s %10s %10s %6s %6s\n", "workload", "submit ns", "flush ns", "module ns", "ideal ns",
                "draws", "goal");
    for (size_t w = 0; w < workloads.size(); ++w) {
        const cpu_cost& c = costs[w];
        std::printf("%-20s %10.1f %10.1f %10.1f %10.1f %6llu %6s\n", workloads[w].name, c.submit_ns, c.flush_ns,
                    c.module_ns, c.ideal_ns, static_cast<unsigned long long>(c.draws_per_frame),
                    c.frames_ok ? verdict(c.module_ns <= cpu_goal_ns) : "FAILED");
    }
    std::printf("goal: module ns per item at most %.0f\n", cpu_goal_ns);

    std::printf("\n(c) frames per second on the real device, each client in a fresh process (%d rounds of %d "
                "frames after %d warm-up; medians of the rounds' frame rates and of their ratios)\n",
                lengths.fps_rounds, lengths.fps_frames, lengths.fps_warm_up);
    std::printf("%-20s %8s %8s %7s %6s %9s %7s %6s\n", "workload", "ideal", "module", "ratio", "goal", "unpinned",
                "ratio", "goal");
    for (size_t w = 0; w < workloads.size(); ++w) {
        const double ideal = median(rates.ideal[w]);
        const double module = median(rates.module[w]);
        const double unpinned = median(rates.unpinned[w]);
        const double ratio = median_ratio(rates.module[w], rates.ideal[w]);
        const double unpinned_ratio = median_ratio(rates.unpinned[w], rates.ideal[w]);
        const bool valid = rates.ok[w] && rates.children_ran;
        std::printf("%-20s %8.1f %8.1f %6.3fx %6s %9.1f %6.3fx %6s\n", workloads[w].name, ideal, module, ratio,
                    valid ? verdict(ratio >= fps_goal_ratio) : "FAILED", unpinned, unpinned_ratio,
                    valid ? verdict(unpinned_ratio >= fps_goal_ratio) : "FAILED");
    }
    for (size_t w = 0; w < workloads.size(); ++w)
        std::printf("rounds, %s: ideal %s | module %s | unpinned %s\n", workloads[w].name,
                    rounds_text(rates.ideal[w]).c_str(), rounds_text(rates.module[w]).c_str(),
                    rounds_text(rates.unpinned[w]).c_str());
    std::printf("goal: module at least %.2fx the ideal client; \"unpinned\" is the module with its pinning of the "
                "host thread to the first CPU stepped around\n",
                fps_goal_ratio);
    return 0;
}
