// Turns an address found by GetProcAddress into the function type it really
// has. Going through void* keeps the compiler from warning about a cast it
// cannot check; the caller vouches for the type.
#pragma once

template <typename function, typename address>
function function_cast(address found)
{
    return reinterpret_cast<function>(reinterpret_cast<void*>(found));
}
