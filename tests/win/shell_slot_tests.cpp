// The host's view of the module: vistal3.dll loaded by name, its shell found
// through the one export, and every slot called by index with the argument
// count the interface fixes, checking results and the stack.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "include/shell.h"
#include "platform/function_cast.h"

extern "C" uint32_t call_slot_checked(void* self, uint32_t slot, const uint32_t* args, uint32_t count,
                                      int32_t* stack_delta);

namespace {

const uint32_t slot_argument_counts[42] = {
    0, 4, 4, 0, 3, 9, 5, 7, 1, 4,  // 0-9
    1, 0, 2, 2, 3, 5, 5, 3, 2, 4,  // 10-19
    7, 3, 4, 4, 2, 7, 2, 0, 5, 3,  // 20-29
    1, 1, 3, 3, 3, 4, 1, 1, 2, 1,  // 30-39
    1, 3,                          // 40-41
};

class shell_slots : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module = LoadLibraryA("vistal3.dll");
        ASSERT_NE(module, nullptr);
        create = function_cast<create_vistal_shell_function>(GetProcAddress(module, "CreateVistalShell"));
        ASSERT_NE(create, nullptr);
    }

    // Calls a slot with zero arguments except those given, and checks the stack.
    static uint32_t call(uint32_t slot, std::initializer_list<uint32_t> leading = {})
    {
        uint32_t args[9] = {};
        uint32_t i = 0;
        for (uint32_t value : leading)
            args[i++] = value;
        int32_t delta = 12345;
        const uint32_t result = call_slot_checked(create(), slot, args, slot_argument_counts[slot], &delta);
        EXPECT_EQ(delta, 0) << "slot " << slot << " left the stack off by " << delta << " bytes";
        return result;
    }

    static HMODULE module;
    static create_vistal_shell_function create;
};

HMODULE shell_slots::module = nullptr;
create_vistal_shell_function shell_slots::create = nullptr;

TEST_F(shell_slots, the_export_is_undecorated_and_returns_one_object)
{
    shell_t* first = create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(create(), first);
    first->shutdown();
    EXPECT_EQ(create(), first) << "the same object after shutdown";
    EXPECT_EQ(GetProcAddress(module, "_CreateVistalShell"), nullptr);
}

TEST_F(shell_slots, constant_slots_return_their_values)
{
    EXPECT_EQ(call(3), 0u);
    EXPECT_EQ(call(7, {1, 2, 3, 4, 5, 6, 7}), 0u);
    EXPECT_EQ(call(17, {1, 2, 3}), 0u);
    EXPECT_EQ(call(25) & 0xFF, 1u);
    EXPECT_EQ(call(31, {9}), 0u);
    EXPECT_EQ(call(37, {9}), 0u);
    EXPECT_EQ(call(41, {1, 2, 3}), 1u);
    for (uint32_t slot : {8u, 10u, 11u, 18u, 24u, 28u, 39u})
        call(slot, {1, 2, 3, 4, 5});

    uint32_t written = 0;
    EXPECT_EQ(call(22, {0, 0, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&written))}) & 0xFF, 1u);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(call(22) & 0xFF, 1u) << "a null pointer is not written";
}

TEST_F(shell_slots, options_outside_the_running_state)
{
    display_mode_option mode = {7, 8, 9};
    EXPECT_EQ(call(33, {13, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mode))}), 0u);
    EXPECT_EQ(mode.fullscreen, 7);
    EXPECT_EQ(call(33, {5, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mode))}), 0u);
    EXPECT_EQ(mode.width, 8) << "other options leave the record alone";
    EXPECT_EQ(call(34, {13, 0}), 0u);
    EXPECT_EQ(call(34, {100, 0}), 0u);
    EXPECT_EQ(call(34, {100, 5}), 0u);
    EXPECT_EQ(call(34, {77, 5}), 0u);
    EXPECT_EQ(call(30, {0x1234}), 0u);
    EXPECT_EQ(call(30, {0}), 0u);
}

TEST_F(shell_slots, every_other_slot_is_safe_outside_the_running_state)
{
    for (uint32_t slot : {2u, 4u, 9u, 12u, 14u, 15u, 16u, 26u, 32u, 35u, 36u, 38u})
        EXPECT_EQ(call(slot), 0u) << "slot " << slot << " reports failure";
    for (uint32_t slot : {5u, 6u, 13u, 19u, 20u, 21u, 23u, 27u, 29u, 40u})
        call(slot);
    call(0);
    call(0);
}

TEST_F(shell_slots, initialize_and_shutdown_through_their_slots_repeat)
{
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "shell_slot_tests";
    RegisterClassA(&window_class);
    HWND window = CreateWindowA("shell_slot_tests", "slots", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(call(1, {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)), 320, 240, 0}) & 0xFF, 1u);
        display_mode_option mode = {};
        EXPECT_EQ(call(33, {13, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mode))}), 0u);
        EXPECT_EQ(mode.fullscreen, 0);
        EXPECT_EQ(mode.width, 320);
        EXPECT_EQ(mode.height, 240);
        call(0);
        EXPECT_EQ(GetModuleHandleA("engine.dll"), nullptr) << "shutdown frees the host library";
    }
    DestroyWindow(window);
}

}  // namespace
