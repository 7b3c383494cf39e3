/*
 * Checks the texts shown for device errors, byte for byte in GBK. utf8_to_gbk() turns each
 * expected text into GBK through Windows or iconv, and the tests compare the result with what
 * start_up_message_text() and driver_error_message_text() return. An empty conversion is treated
 * as a failed test, so a platform that cannot convert does not pass unnoticed.
 */
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "device/device_error.h"
#include "shell/device_messages.h"

namespace {

// The expected texts are spelled in UTF-8 here and converted by the
// platform, so that a wrong byte in the module's GBK tables cannot hide
// behind a copy of the same bytes. Empty when the conversion fails.
std::string utf8_to_gbk(const std::string& utf8)
{
#ifdef _WIN32
    // The first call only measures and the second fills the buffer. The flag makes malformed UTF-8
    // return 0 instead of being replaced. Lengths are passed explicitly, so no terminator is
    // counted.
    const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (wide_length <= 0)
        return std::string();
    std::wstring wide(size_t(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &wide[0], wide_length);
    BOOL lossy = FALSE;
    // lossy is set when a character has no form in code page 936 and a default character would
    // stand in for it; such a text counts as failed.
    const int length = WideCharToMultiByte(936, 0, wide.data(), wide_length, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy)
        return std::string();
    std::string gbk(size_t(length), '\0');
    WideCharToMultiByte(936, 0, wide.data(), wide_length, &gbk[0], length, nullptr, nullptr);
    return gbk;
#else
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == iconv_t(-1))
        return std::string();
    std::string in = utf8;
    // Twice the input is ample: a Chinese character of 3 bytes in UTF-8 takes 2 in GBK, and ASCII
    // stays at 1.
    std::string gbk(in.size() * 2, '\0');
    char* from = &in[0];
    size_t from_left = in.size();
    char* to = &gbk[0];
    size_t to_left = gbk.size();
    const size_t result = iconv(converter, &from, &from_left, &to, &to_left);
    // Closed before the result is examined, so the failure path releases it too.
    iconv_close(converter);
    if (result == size_t(-1) || from_left != 0)
        return std::string();
    // iconv lowered to_left by what it wrote. For 6 bytes of input the buffer is 12; if 4 are
    // written, 8 are left and the size becomes 4.
    gbk.resize(gbk.size() - to_left);
    return gbk;
#endif
}

TEST(device_messages, start_up_texts_by_error_language_and_session)
{
    // The remote flag changes the text for device_error_no_usable_adapter, while the English
    // device_error_no_direct3d rows expect the same text either way.
    struct message_case {
        uint32_t error;
        bool english, remote;
        const char* utf8;  // null: no message
    };
    const message_case cases[] = {
        {device_error_no_direct3d, true, false,
         "Initializing Direct3D 9 failed. Please make sure that the latest version of DirectX is correctly installed "
         "on your system."},
        {device_error_no_direct3d, true, true,
         "Initializing Direct3D 9 failed. Please make sure that the latest version of DirectX is correctly installed "
         "on your system."},
        {device_error_no_direct3d, false, false, "初始化Direct3D失败, 请确认您已经正确安装了9.0c或以上版本的DirectX"},
        {device_error_no_usable_adapter, true, false,
         "Could not find any compatible Direct3D devices. Please make sure that the correct graphics driver is "
         "installed on your system, and Direct3D hardware acceleration is enabled."},
        {device_error_no_usable_adapter, true, true, "Direct3D does not work over a remote session."},
        {device_error_no_usable_adapter, false, false,
         "Direct3D图形加速不可用, 请确认您安装了正确的显卡驱动并且未将Direct3D图形加速功能关闭"},
        {device_error_no_usable_adapter, false, true, "Direct3D无法在远程桌面模式下使用"},
        {device_error_out_of_video_memory, true, false, "Insufficient video memory for the game to start."},
        {device_error_out_of_video_memory, false, true, "显存不足, 无法启动游戏"},
        {device_error_other, true, false, nullptr},
        {device_error_other, false, false, nullptr},
        {device_error_invalid_call, false, false, nullptr},
        {device_error_device_lost, true, false, nullptr},
        {device_error_driver_internal_error, true, false, nullptr},
        {99, true, false, nullptr},
    };
    for (const message_case& c : cases) {
        const char* text = start_up_message_text(c.error, c.english, c.remote);
        const std::string what = "error " + std::to_string(c.error) + (c.english ? " English" : " Chinese") +
                                 (c.remote ? " remote" : "");
        if (!c.utf8) {
            EXPECT_EQ(text, nullptr) << what;
            continue;
        }
        // Fatal, because the comparison with a std::string below reads through the pointer.
        ASSERT_NE(text, nullptr) << what;
        const std::string want = utf8_to_gbk(c.utf8);
        ASSERT_FALSE(want.empty()) << what << ": no GBK form";
        EXPECT_EQ(text, want) << what;
    }
}

TEST(device_messages, the_driver_error_text_takes_the_setting_the_other_way_round)
{
    const std::string english =
        "Sorry, the graphics driver has encountered an internal error and the game will be shutdown. Try to restart "
        "the game to solve the problem.";
    const std::string chinese =
        utf8_to_gbk("对不起, 图形驱动程序遇到了一个意外错误, 游戏即将被关闭. 请尝试重新启动游戏以解决问题");
    ASSERT_FALSE(chinese.empty());
    // Here false selects English, the opposite of the english argument of start_up_message_text();
    // passing one function's flag to the other would swap the languages.
    EXPECT_EQ(driver_error_message_text(false), english) << "english_message 0";
    EXPECT_EQ(driver_error_message_text(true), chinese) << "english_message non-zero";
}

}  // namespace
