// Start-up and shut-down of the shell with the host library present,
// missing or incomplete, and the settings it reads from "config.ini".
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <stdexcept>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "include/host_file.h"
#include "platform/function_cast.h"
#include "shell/shell_object.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

// Fits the type of the win32.global_memory_status slot. Installed there, it makes the shell's
// query for the memory size end in a C++ exception instead of a result.
VOID WINAPI throwing_memory_status(LPMEMORYSTATUS)
{
    throw std::bad_alloc();
}

BOOL WINAPI throwing_window_placement(HWND, WINDOWPLACEMENT*)
{
    throw std::runtime_error("placement");
}

// The tests share process-wide state: settings, the_shell, seams_seen and the g_ function
// pointers. A test arranges seams_seen and config.ini first, then calls start(), then reads that
// state back.
class shell_start_up : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings outlive a test, and a start builds on the values it finds, so without this
        // reset one test's config would show up in the next.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
    }
    // Runs before the members are destroyed, so the shell lets go while the window and the host
    // root still exist, even after a failed assertion.
    void TearDown() override { the_shell.shutdown(); }

    bool start() { return CreateVistalShell()->initialize(window.handle(), 160, 120, false); }

    static std::string system_d3d9()
    {
        char path[MAX_PATH] = {};
        GetSystemDirectoryA(path, MAX_PATH);
        return std::string(path) + "\\d3d9.dll";
    }

    // Declaration order matters: folder binds to a member of root, so root must come first, and
    // guard is destroyed last, after the window and the root.
    seam_guard guard;
    host_root root;
    temp_folder& folder = root.folder;
    test_window window{160, 120, false};
};

TEST_F(shell_start_up, without_the_host_library_nothing_is_read_or_shown)
{
    seams_seen.redirect_from = "engine.dll";
    seams_seen.redirect_to = "no_such_engine.dll";
    folder.write("config.ini", std::string("[Client]\nenglish_message=1\n"));
    EXPECT_FALSE(start());
    EXPECT_TRUE(seams_seen.message_texts.empty());
    // The file sets 1 and the fresh block holds 0, so a 0 here shows that the start gave up before
    // reading settings.
    EXPECT_EQ(settings.english_message, 0) << "config.ini must not be read";
    EXPECT_EQ(settings.clear_background, 0) << "not even the fix-ups run";
    EXPECT_EQ(g_OpenFile, nullptr);
}

TEST_F(shell_start_up, an_incomplete_host_library_is_unloaded_again)
{
    seams_seen.redirect_from = "engine.dll";
    seams_seen.redirect_to = "engine_two_exports.dll";
    EXPECT_FALSE(start());
    EXPECT_TRUE(seams_seen.message_texts.empty());
    // One release is counted, and the null module handle below shows that it was the last
    // reference. None of the three pointers may keep an address inside the unloaded library.
    EXPECT_EQ(seams_seen.freed, 1);
    EXPECT_EQ(GetModuleHandleA("engine_two_exports.dll"), nullptr);
    EXPECT_EQ(g_OpenFile, nullptr);
    EXPECT_EQ(g_CreateFile, nullptr);
    EXPECT_EQ(g_OpenIniFile, nullptr);
}

TEST_F(shell_start_up, settings_come_from_config_ini)
{
    // tail_count stands under [Other] with 99, so a reader that ignored section names would put 99
    // where 10 is expected.
    folder.write("config.ini", std::string("[Client]\n"
                                           "max_batched_quad_count=250\n"
                                           "english_message=1\n"
                                           "ground_alpha_bits=0\n"
                                           "[Other]\n"
                                           "tail_count=99\n"));
    ASSERT_TRUE(start());
    EXPECT_TRUE(seams_seen.message_texts.empty());
    EXPECT_EQ(settings.max_batched_quad_count, 250);
    EXPECT_EQ(settings.english_message, 1);
    EXPECT_EQ(settings.clear_background, 0);
    EXPECT_EQ(settings.tail_count, 10) << "keys of other sections are not settings";
    EXPECT_TRUE(the_shell.running());
    the_shell.shutdown();
    EXPECT_EQ(g_OpenFile, nullptr);
    EXPECT_FALSE(the_shell.running());
}

TEST_F(shell_start_up, a_missing_config_keeps_defaults_and_turns_clearing_on)
{
    // No config.ini is written here, and a start without one still succeeds.
    EXPECT_TRUE(start());
    EXPECT_EQ(settings.media_guarantee_period, 60);
    EXPECT_EQ(settings.clear_background, 1);
}

TEST_F(shell_start_up, bad_config_values_are_harmless)
{
    // Text that is no number must not stop the start: abc and an empty value end as 0, and x12
    // leaves max_char_size at 16. The 14-digit number saturates at INT32_MAX instead of wrapping,
    // and a count of 0 is raised to 1.
    std::string junk = "[Client]\nuse_stateblock=abc\nantialias=\nmax_char_size=x12\n"
                       "font_texture_size=99999999999999\nmin_stateblock_states_count=0\n";
    // The explicit length is needed because the bytes begin with a zero, where a constructor
    // taking just the pointer would stop and add nothing.
    junk += std::string("\0\xff\xfe[Client\n=\n\n\n", 14);
    folder.write("config.ini", junk);
    EXPECT_TRUE(start());
    EXPECT_TRUE(seams_seen.message_texts.empty());
    EXPECT_EQ(settings.use_stateblock, 0);
    EXPECT_EQ(settings.antialias, 0);
    EXPECT_EQ(settings.max_char_size, 16);
    EXPECT_EQ(settings.font_texture_size, INT32_MAX);
    EXPECT_EQ(settings.min_stateblock_states_count, 1);
}

TEST_F(shell_start_up, each_start_reads_on_from_the_values_left_before)
{
    // With the loader off and 512 MB, a start doubles media_guarantee_period: 60 becomes 120, and
    // the next start makes 240 of it because shutdown does not reset the settings. With 256 MB the
    // third start leaves 240, where another doubling would give 480.
    seams_seen.physical_memory = 512u * 1024 * 1024;
    folder.write("config.ini", std::string("[Client]\nenable_background_loader=0\n"));
    EXPECT_TRUE(start());
    EXPECT_EQ(settings.enable_multithreaded_d3d, 0);
    EXPECT_EQ(settings.media_guarantee_period, 120);
    the_shell.shutdown();
    EXPECT_TRUE(start());
    EXPECT_EQ(settings.media_guarantee_period, 240);
    the_shell.shutdown();

    seams_seen.physical_memory = 256u * 1024 * 1024;
    EXPECT_TRUE(start());
    EXPECT_EQ(settings.media_guarantee_period, 240) << "too little memory to keep media longer";
}

TEST_F(shell_start_up, shutdown_is_safe_at_any_time)
{
    // Covers shutdown before any start and twice after one. A repeated call must not release
    // engine.dll again, as that could take away the reference root still relies on.
    the_shell.shutdown();
    the_shell.shutdown();
    EXPECT_TRUE(start());
    the_shell.shutdown();
    the_shell.shutdown();
    EXPECT_EQ(GetModuleHandleA("engine.dll"), root.engine()) << "only the module's reference was dropped";
}

TEST_F(shell_start_up, without_direct3d_the_message_is_shown_and_everything_released)
{
    SetWindowTextA(window.handle(), "Game Title");
    // Here engine.dll loads normally and Direct3D is what fails, so the start is already past
    // binding the host functions and has to undo that.
    seams_seen.redirect_from = system_d3d9();
    seams_seen.redirect_to = "no_such_d3d9.dll";
    EXPECT_FALSE(start());
    EXPECT_EQ(device_error, uint32_t(device_error_no_direct3d));
    ASSERT_EQ(seams_seen.message_texts.size(), 1u);
    // rfind with position 0 can match at the very beginning alone, so this is a starts-with test,
    // done on raw bytes.
    EXPECT_EQ(seams_seen.message_texts[0].rfind("\xB3\xF5\xCA\xBC", 0), 0u) << "Chinese by default";
    EXPECT_EQ(seams_seen.message_captions[0], "Game Title");
    EXPECT_EQ(seams_seen.message_owners[0], nullptr);
    EXPECT_EQ(seams_seen.message_types[0], UINT(MB_ICONERROR | MB_OK));
    EXPECT_EQ(g_OpenFile, nullptr) << "the failed start shut down";
    EXPECT_EQ(current_gpu, nullptr);

    // The redirect is still in place, so this start fails the same way. The recorded messages
    // accumulate, which puts the new one at index 1.
    folder.write("config.ini", std::string("[Client]\nenglish_message=1\n"));
    EXPECT_FALSE(start());
    ASSERT_EQ(seams_seen.message_texts.size(), 2u);
    EXPECT_EQ(seams_seen.message_texts[1].rfind("Initializing Direct3D 9 failed.", 0), 0u);
}

TEST_F(shell_start_up, an_exception_in_a_slot_returns_its_failure_value_and_a_retry_starts_clean)
{
    // The memory size is asked for while the settings are read, after
    // engine.dll is bound, when the loader is off.
    folder.write("config.ini", std::string("[Client]\nenable_background_loader=0\n"));
    // The exception must end inside initialize, which reports it as false.
    win32.global_memory_status = throwing_memory_status;
    EXPECT_FALSE(start());
    EXPECT_FALSE(the_shell.running());
    EXPECT_EQ(g_OpenFile, nullptr) << "the start that failed part-way was shut down";
    EXPECT_EQ(seams_seen.freed, 1) << "engine.dll, bound before the failure, was freed";

    win32.global_memory_status = win32_defaults.global_memory_status;
    ASSERT_TRUE(start());
    EXPECT_FALSE(start()) << "a second start while running is refused";
    EXPECT_TRUE(the_shell.running());
    // begin_frame asks for the window placement, so the exception makes it return false while the
    // shell keeps running. Once the slot is restored, the next begin_frame works without a new
    // start, and end_frame closes that one frame.
    win32.get_window_placement = throwing_window_placement;
    EXPECT_FALSE(CreateVistalShell()->begin_frame(0, 0));
    win32.get_window_placement = win32_defaults.get_window_placement;
    EXPECT_TRUE(CreateVistalShell()->begin_frame(0, 0));
    CreateVistalShell()->end_frame();
}

TEST_F(shell_start_up, trail_option_and_icon_drawer_work_outside_the_running_state)
{
    CreateVistalShell()->set_option(shell_option_trails, 0, 0);
    EXPECT_EQ(settings.tail_enable, 0);
    CreateVistalShell()->set_option(shell_option_trails, 5, 0);
    EXPECT_EQ(settings.tail_enable, 5);
    // A made-up address that is compared and never followed: installing it, and shutting down with
    // it installed, must not call through it. It is cleared at the end because the global would
    // carry it into later tests.
    auto* drawer = reinterpret_cast<icon_drawer*>(0x1000);
    EXPECT_EQ(CreateVistalShell()->set_icon_drawer(drawer), 0u);
    EXPECT_EQ(installed_icon_drawer, drawer);
    the_shell.shutdown();
    EXPECT_EQ(installed_icon_drawer, drawer) << "shutdown leaves the icon drawer";
    CreateVistalShell()->set_icon_drawer(nullptr);
    EXPECT_EQ(installed_icon_drawer, nullptr);
}

}  // namespace
