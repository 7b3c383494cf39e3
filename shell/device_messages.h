// The two messages the module shows: no device at start-up, and a driver
// failure at present.
#pragma once

#include <cstdint>

// The text for a device_error code, in English or in Chinese (GBK bytes);
// null for the codes that show no message.
const char* start_up_message_text(uint32_t error, bool english, bool remote_session);

// The driver-error text of a failed present. The setting selects the
// language the other way round from the start-up messages.
const char* driver_error_message_text(bool english_message);

// The process ends with this code after the driver-error message. Not 0:
// whatever started the game must not read a driver failure as a clean exit.
constexpr unsigned driver_failure_exit_code = 3;
