// A performance counter the test moves by hand, one tick a millisecond,
// for the clock seams of platform/win32_seams.h.
#pragma once

#include <windows.h>

inline LARGE_INTEGER scripted_counter;

inline BOOL WINAPI scripted_query_counter(LARGE_INTEGER* count)
{
    *count = scripted_counter;
    return TRUE;
}

inline BOOL WINAPI scripted_query_frequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000;
    return TRUE;
}
