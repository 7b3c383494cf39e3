// The message shown when no device can be created at start-up.
#pragma once

#include <cstdint>

// The text for a device_error code, in English or in Chinese (GBK bytes);
// null for the codes that show no message.
const char* start_up_message_text(uint32_t error, bool english, bool remote_session);
