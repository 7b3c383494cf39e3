/*
 * Chooses the fixed text for a failure and leaves showing it to the caller. Both functions are
 * free of state and return pointers to string literals, so the result must not be freed or written
 * to.
 */
#include "shell/device_messages.h"

#include "device/device_error.h"

// The Chinese texts are GBK bytes, as the message box expects them.
const char* start_up_message_text(uint32_t error, bool english, bool remote_session)
{
    switch (error) {
    case device_error_no_direct3d:
        // A hex escape swallows every hex digit after it, so the literals are closed and reopened
        // before "Direct3D" and "9.0c", whose first characters would otherwise join the last byte.
        // Keep these breaks when editing the text.
        return english ? "Initializing Direct3D 9 failed. Please make sure that the latest version of DirectX is "
                         "correctly installed on your system."
                       : "\xB3\xF5\xCA\xBC\xBB\xAF"
                         "Direct3D\xCA\xA7\xB0\xDC, \xC7\xEB\xC8\xB7\xC8\xCF\xC4\xFA\xD2\xD1\xBE\xAD\xD5\xFD\xC8\xB7"
                         "\xB0\xB2\xD7\xB0\xC1\xCB"
                         "9.0c\xBB\xF2\xD2\xD4\xC9\xCF\xB0\xE6\xB1\xBE\xB5\xC4"
                         "DirectX";
    case device_error_no_usable_adapter:
        // Only this error looks at remote_session; the other codes give the same text in either
        // kind of session.
        if (remote_session)
            return english ? "Direct3D does not work over a remote session."
                           : "Direct3D\xCE\xDE\xB7\xA8\xD4\xDA\xD4\xB6\xB3\xCC\xD7\xC0\xC3\xE6\xC4\xA3\xCA\xBD\xCF\xC2"
                             "\xCA\xB9\xD3\xC3";
        return english ? "Could not find any compatible Direct3D devices. Please make sure that the correct graphics "
                         "driver is installed on your system, and Direct3D hardware acceleration is enabled."
                       : "Direct3D\xCD\xBC\xD0\xCE\xBC\xD3\xCB\xD9\xB2\xBB\xBF\xC9\xD3\xC3, \xC7\xEB\xC8\xB7\xC8\xCF"
                         "\xC4\xFA\xB0\xB2\xD7\xB0\xC1\xCB\xD5\xFD\xC8\xB7\xB5\xC4\xCF\xD4\xBF\xA8\xC7\xFD\xB6\xAF"
                         "\xB2\xA2\xC7\xD2\xCE\xB4\xBD\xAB"
                         "Direct3D\xCD\xBC\xD0\xCE\xBC\xD3\xCB\xD9\xB9\xA6\xC4\xDC\xB9\xD8\xB1\xD5";
    case device_error_out_of_video_memory:
        return english ? "Insufficient video memory for the game to start."
                       : "\xCF\xD4\xB4\xE6\xB2\xBB\xD7\xE3, \xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7";
    default:
        // Null is an ordinary answer here, so the caller has to test for it before showing a box.
        return nullptr;
    }
}

// Never null, unlike start_up_message_text. False picks the English text and true the GBK bytes,
// so callers pass the setting as it is, without inverting it.
const char* driver_error_message_text(bool english_message)
{
    if (!english_message)
        return "Sorry, the graphics driver has encountered an internal error and the game will be shutdown. Try to "
               "restart the game to solve the problem.";
    return "\xB6\xD4\xB2\xBB\xC6\xF0, \xCD\xBC\xD0\xCE\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xD3\xF6\xB5\xBD\xC1\xCB"
           "\xD2\xBB\xB8\xF6\xD2\xE2\xCD\xE2\xB4\xED\xCE\xF3, \xD3\xCE\xCF\xB7\xBC\xB4\xBD\xAB\xB1\xBB\xB9\xD8"
           "\xB1\xD5. \xC7\xEB\xB3\xA2\xCA\xD4\xD6\xD8\xD0\xC2\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7\xD2\xD4\xBD\xE2"
           "\xBE\xF6\xCE\xCA\xCC\xE2";
}
