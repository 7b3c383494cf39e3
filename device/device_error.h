// Why device start-up or a frame's device call failed.
#pragma once

#include <cstdint>

enum device_error_code : uint32_t {
    device_error_other = 0,
    device_error_no_direct3d = 1,
    device_error_no_usable_adapter = 2,
    device_error_out_of_video_memory = 3,
    device_error_invalid_call = 4,
    device_error_device_lost = 5,
    device_error_device_not_reset = 6,
    device_error_driver_internal_error = 7,
};

extern uint32_t device_error;
