// The driver-failure exit seen from outside: a real child process whose
// present fails with a driver internal error must show the driver-error
// message and be ended by the module with the driver-failure exit code.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "shell/device_messages.h"
#include "tests/support/temp_folder.h"
#include "tests/win/driver_failure_child.h"

namespace {

std::string program_folder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

struct child_result {
    bool ended = false;
    DWORD exit_code = 0xFFFFFFFF;
};

// Runs the child and waits for it; a child still running after a minute
// (a message box that slipped past its seam) is ended and counts as hung.
child_result run_child(const std::string& root, const std::string& report)
{
    child_result result;
    const std::string program = program_folder() + "\\driver_failure_child.exe";
    std::string command = "\"" + program + "\" \"" + root + "\" \"" + report + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, program_folder().c_str(),
                        &startup, &process))
        return result;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        result.ended = true;
        GetExitCodeProcess(process.hProcess, &result.exit_code);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// "key: value" lines; a key seen twice keeps its first value and counts.
struct report_lines {
    std::map<std::string, std::string> values;
    std::map<std::string, int> counts;
};

report_lines parse_report(const std::vector<uint8_t>& bytes)
{
    report_lines report;
    const std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            const std::string key = line.substr(0, colon);
            report.values.emplace(key, line.substr(colon + 2));
            ++report.counts[key];
        }
        start = end + 1;
    }
    return report;
}

TEST(driver_failure, the_module_shows_its_message_and_ends_the_process_with_0)
{
    struct language_case {
        int english_message;
        const char* what;
    };
    const language_case cases[] = {
        {0, "english_message 0: the English text"},
        {1, "english_message 1: the Chinese text"},
    };
    for (const language_case& c : cases) {
        temp_folder root;
        root.write("config.ini", "[Client]\nenglish_message=" + std::to_string(c.english_message) + "\n");
        const child_result child = run_child(root.path(), root.file("report.txt"));
        ASSERT_TRUE(child.ended) << c.what << ": the child did not end";
        EXPECT_EQ(child.exit_code, driver_failure_exit_code) << c.what << " (10 to 14: the child got back from the module)";

        const report_lines report = parse_report(root.read("report.txt"));
        EXPECT_EQ(report.counts.count("end_frame"), 0u) << c.what << ": end_frame returned";
        ASSERT_EQ(report.counts.count("text"), 1u) << c.what << ": no message was shown";
        EXPECT_EQ(report.counts.at("text"), 1) << c.what << ": one message";
        EXPECT_EQ(report.values.at("text"), driver_error_message_text(c.english_message != 0)) << c.what;
        EXPECT_EQ(report.values.at("caption"), "Game") << "the host window's title";
        EXPECT_EQ(report.values.at("owner"), "host window");
        EXPECT_EQ(report.values.at("type"), "0x10") << "an error icon and an OK button";
    }
}

}  // namespace
