// The exit codes of driver_failure_child when the module did not end it.
// 0 is not among them: that code is the module's own.
#pragma once

enum driver_failure_child_exit {
    driver_failure_child_bad_arguments = 10,
    driver_failure_child_no_host = 11,
    driver_failure_child_no_start = 12,
    driver_failure_child_no_frame = 13,
    driver_failure_child_returned = 14,
};
