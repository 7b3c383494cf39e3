/*
 * Measures each side's frame rate in a process of its own by starting this same executable again
 * with a flag, a side name and a folder. The parent removes any old report, runs the child to its
 * end, then reads the child's text report back from the folder. The ideal child also needs the
 * device request there, so write_device_request has to run before it. The child builds its own
 * window and workloads, times each workload in turn and writes its report only once all are done.
 * The two processes share nothing but the command line, the exit code and those files.
 */
#include "tests/bench/frame_bench_frame_rate.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "device/device_layer.h"
#include "device/dynamic_vertex_buffer_plan.h"
#include "device/gpu.h"
#include "tests/bench/ideal_d3d9_client.h"
#include "tests/win/host_root.h"
#include "tests/win/test_window.h"

namespace frame_bench {

namespace {

const char child_flag[] = "--frame-rate";

std::string program_path()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // On a path too long for the buffer the call returns the buffer size, and on failure 0. Both
    // give an empty string instead of a cut-off path.
    return std::string(path, length < MAX_PATH ? length : 0);
}

std::string program_folder()
{
    const std::string path = program_path();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string request_path(const std::string& folder)
{
    return folder + "\\device_request.bin";
}

std::string report_path(const std::string& folder, rate_side side)
{
    return folder + "\\rates_" + side_name(side) + ".txt";
}

// The inverse of side_name, made by comparing against it, so a renamed side still parses. *side is
// left untouched when nothing matches.
bool parse_side(const char* name, rate_side* side)
{
    for (rate_side s : {rate_side::module, rate_side::module_unpinned, rate_side::ideal})
        if (std::strcmp(name, side_name(s)) == 0) {
            *side = s;
            return true;
        }
    return false;
}

bool read_device_request(const std::string& folder, device_request* request)
{
    FILE* file = std::fopen(request_path(folder).c_str(), "rb");
    if (!file)
        return false;
    // The file is the raw bytes of the struct. That works because writer and reader are the same
    // executable and so agree on its layout.
    const bool read = std::fread(request, sizeof *request, 1, file) == 1;
    std::fclose(file);
    return read;
}

// Steps around the module's pinning of the host thread: the thread keeps
// the process's processors.
DWORD_PTR WINAPI leave_affinity_alone(HANDLE, DWORD_PTR)
{
    // SetThreadAffinityMask returns the previous mask, with 0 meaning failure, so any nonzero
    // value passes for success.
    return 1;
}

// Warm-up frames, then a fixed count timed from an idle device to an idle
// device, so queued frames neither flatter nor burden the count.
double frames_per_second(const run_lengths& lengths, const std::function<bool()>& frame,
                         const std::function<void()>& wait_until_idle, bool* ok)
{
    const stopwatch clock;
    for (int f = 0; f < lengths.fps_warm_up; ++f)
        frame();
    wait_until_idle();
    const int64_t start = clock.now();
    // frame() stands before *ok so that a failed frame does not short-circuit the later ones: the
    // full count is drawn, and one failure still leaves *ok false.
    for (int f = 0; f < lengths.fps_frames; ++f)
        *ok = frame() && *ok;
    // This wait falls inside the timed span, so frames still queued are paid for. 200 frames in
    // 0.5 seconds give 400.
    wait_until_idle();
    const double seconds = clock.seconds(clock.now() - start);
    return seconds > 0 ? lengths.fps_frames / seconds : 0;
}

// Exit codes: 2 when the set-up is not there, 3 when the device or module does not start, 4 when
// the report cannot be written. The parent tells only zero from nonzero.
int run_child(rate_side side, const std::string& folder)
{
    const run_lengths lengths;
    const std::vector<workload>& workloads = frame_bench_workloads();
    std::ostringstream report;
    if (side == rate_side::ideal) {
        device_request request;
        if (!read_device_request(folder, &request))
            return 2;
        temp_folder scratch;
        const std::vector<workload_data> data = build_workloads(lengths.items, scratch);
        test_window window(width, height, true);
        pump_messages();
        // The stored handle belongs to a window of the parent process, so this child's own window
        // takes its place before the device is created.
        request.parameters.hDeviceWindow = window.handle();
        IDirect3D9* d3d = create_real_direct3d();
        ideal_d3d9_client ideal;
        if (!d3d || !ideal.start(d3d, request.adapter, window.handle(), request.behaviour_flags, request.parameters,
                                 dynamic_vertex_buffer_bytes_for(max_batched_quad_count),
                                 2u * uint32_t(max_batched_quad_count), clear_flags))
            return 3;
        for (size_t w = 0; w < workloads.size(); ++w) {
            // A failed bind marks the workload as not ok from the start, though its frames are
            // still timed and reported.
            bool ok = ideal.bind(workloads[w], data[w]);
            const double fps = frames_per_second(
                lengths,
                [&] {
                    const bool drawn = ideal.frame(workloads[w], data[w]);
                    // module_run::frame pumps messages inside each frame, so the ideal frame does
                    // too and both sides carry that cost.
                    pump_messages();
                    return drawn;
                },
                [&] { ideal.wait_until_idle(); }, &ok);
            report << w << ' ' << fps << ' ' << (ok ? 1 : 0) << '\n';
        }
        ideal.stop();
        d3d->Release();
    } else {
        // Replaced before module_run initializes the shell, so the module finds the substitute
        // from its first call. It is not put back, since this process runs one side and exits.
        if (side == rate_side::module_unpinned)
            win32.set_thread_affinity_mask = leave_affinity_alone;
        host_root root;
        if (!root.ready())
            return 2;
        root.folder.write("config.ini", std::string(config_text));
        const std::vector<workload_data> data = build_workloads(lengths.items, root.folder);
        test_window window(width, height, true);
        pump_messages();
        module_run module(window.handle(), false);
        if (!module.started())
            return 3;
        for (size_t w = 0; w < workloads.size(); ++w) {
            bool ok = true;
            const double fps = frames_per_second(
                lengths, [&] { return module.frame(workloads[w], data[w]); },
                [&] { wait_until_device_idle(current_gpu->get_device()); }, &ok);
            // One line a workload: index, rate, flag, such as "0 412.5 1". run_frame_rate_child
            // reads the fields in this order, in both branches.
            report << w << ' ' << fps << ' ' << (ok ? 1 : 0) << '\n';
        }
    }
    FILE* file = std::fopen(report_path(folder, side).c_str(), "wb");
    if (!file)
        return 4;
    const std::string text = report.str();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    return written ? 0 : 4;
}

}  // namespace

// These names go unquoted into the child's command line and into the report's file name, so each
// must be unique and free of spaces.
const char* side_name(rate_side side)
{
    switch (side) {
    case rate_side::module:
        return "module";
    case rate_side::module_unpinned:
        return "module-unpinned";
    case rate_side::ideal:
        return "ideal";
    }
    return "?";
}

bool write_device_request(const std::string& folder, const device_request& request)
{
    FILE* file = std::fopen(request_path(folder).c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(&request, sizeof request, 1, file) == 1;
    std::fclose(file);
    return written;
}

// Any failure up to the child's exit returns the default result: ran false and both vectors empty,
// so callers check ran before indexing.
side_rates run_frame_rate_child(rate_side side, const std::string& folder)
{
    side_rates rates;
    // A report left by an earlier round would otherwise pass for this child's.
    std::remove(report_path(folder, side).c_str());
    const std::string program = program_path();
    std::string command = "\"" + program + "\" " + child_flag + " " + side_name(side) + " \"" + folder + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // The command is passed as a writable buffer, as the parameter's type demands. The null
    // environment lets the child inherit the parent's, so FRAME_BENCH_ settings give both the same
    // run lengths.
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, program_folder().c_str(),
                        &startup, &process))
        return rates;
    // The slowest side takes well under a minute a workload.
    DWORD exit_code = 1;
    // 900000 ms is 15 minutes. A child that overruns is ended and exit_code keeps its initial 1,
    // so it counts as failed. The second wait gives it time to be gone before another child
    // starts.
    if (WaitForSingleObject(process.hProcess, 900000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exit_code);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (exit_code != 0)
        return rates;
    std::ifstream file(report_path(folder, side));
    const size_t count = frame_bench_workloads().size();
    rates.fps.assign(count, 0.0);
    rates.ok.assign(count, false);
    size_t index = 0;
    double fps = 0;
    int ok = 0;
    size_t seen = 0;
    // Reading stops at the first line that does not parse, and an index past the workloads is
    // skipped. With 4 workloads and 3 readable lines, seen is 3 and ran stays false.
    while (file >> index >> fps >> ok)
        if (index < count) {
            rates.fps[index] = fps;
            rates.ok[index] = ok != 0;
            ++seen;
        }
    rates.ran = seen == count;
    return rates;
}

// False means an ordinary run, and *exit_code is then untouched. With the flag present the result
// is true even for bad arguments, which give exit code 2, so a malformed child never goes on to
// run the whole benchmark.
bool frame_rate_child_main(int argc, char** argv, int* exit_code)
{
    if (argc < 2 || std::strcmp(argv[1], child_flag) != 0)
        return false;
    rate_side side;
    *exit_code = argc == 4 && parse_side(argv[2], &side) ? run_child(side, argv[3]) : 2;
    return true;
}

}  // namespace frame_bench
