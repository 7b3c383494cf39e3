#include <gtest/gtest.h>

#include <string>

#include "device/device_error.h"
#include "shell/device_messages.h"

namespace {

TEST(start_up_messages, texts_by_error_language_and_session)
{
    struct message_case {
        uint32_t error;
        bool english, remote;
        const char* starts_with;  // null: no message
    };
    const message_case cases[] = {
        {device_error_no_direct3d, true, false, "Initializing Direct3D 9 failed."},
        {device_error_no_direct3d, false, true, "\xB3\xF5\xCA\xBC\xBB\xAF" "Direct3D"},
        {device_error_no_usable_adapter, true, false, "Could not find any compatible Direct3D devices."},
        {device_error_no_usable_adapter, true, true, "Direct3D does not work over a remote session."},
        {device_error_no_usable_adapter, false, false, "Direct3D\xCD\xBC\xD0\xCE"},
        {device_error_no_usable_adapter, false, true, "Direct3D\xCE\xDE\xB7\xA8"},
        {device_error_out_of_video_memory, true, false, "Insufficient video memory for the game to start."},
        {device_error_out_of_video_memory, false, false, "\xCF\xD4\xB4\xE6\xB2\xBB\xD7\xE3"},
        {device_error_other, true, false, nullptr},
        {device_error_invalid_call, false, false, nullptr},
        {device_error_device_lost, true, false, nullptr},
        {99, true, false, nullptr},
    };
    for (const message_case& c : cases) {
        const char* text = start_up_message_text(c.error, c.english, c.remote);
        if (!c.starts_with) {
            EXPECT_EQ(text, nullptr) << "error " << c.error;
            continue;
        }
        ASSERT_NE(text, nullptr) << "error " << c.error;
        EXPECT_EQ(std::string(text).rfind(c.starts_with, 0), 0u) << "error " << c.error << ": " << text;
    }
}

TEST(start_up_messages, chinese_texts_are_whole_gbk_strings)
{
    EXPECT_STREQ(start_up_message_text(device_error_out_of_video_memory, false, false),
                 "\xCF\xD4\xB4\xE6\xB2\xBB\xD7\xE3, \xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7");
    EXPECT_STREQ(start_up_message_text(device_error_no_usable_adapter, false, true),
                 "Direct3D\xCE\xDE\xB7\xA8\xD4\xDA\xD4\xB6\xB3\xCC\xD7\xC0\xC3\xE6\xC4\xA3\xCA\xBD\xCF\xC2\xCA\xB9\xD3\xC3");
}

}  // namespace

namespace {

TEST(driver_error_message, language_follows_the_setting_the_other_way_round)
{
    EXPECT_EQ(std::string(driver_error_message_text(false)).rfind("Sorry, the graphics driver", 0), 0u);
    EXPECT_EQ(std::string(driver_error_message_text(true)).rfind("\xB6\xD4\xB2\xBB\xC6\xF0, ", 0), 0u);
}

}  // namespace
