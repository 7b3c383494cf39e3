// Frame rates on the real device, each client in a fresh process of this
// program, as a standalone host or game would run: whatever one side does
// to its process (the module pins the host's thread to the first CPU) must
// not reach the other.
#pragma once

#include <string>
#include <vector>

#include "tests/bench/frame_bench_support.h"

namespace frame_bench {

enum class rate_side {
    module,           // the module as it ships
    module_unpinned,  // the module with its thread pinning stepped around through the seam
    ideal,            // the ideal client with the module's device request
};

const char* side_name(rate_side side);

struct side_rates {
    bool ran = false;
    std::vector<double> fps;  // per workload
    std::vector<bool> ok;     // every frame began and every lock held
};

// Runs one child for the side and reads what it measured. The folder holds
// the device request (written by write_device_request) and the report.
side_rates run_frame_rate_child(rate_side side, const std::string& folder);
bool write_device_request(const std::string& folder, const device_request& request);

// The child's entry: true when argv asked for a frame-rate child, with its
// exit code in *exit_code.
bool frame_rate_child_main(int argc, char** argv, int* exit_code);

}  // namespace frame_bench
