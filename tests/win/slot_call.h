// Calls a virtual slot by index the way a host built by another compiler
// does: from a description of the slot's arguments, not from the module's
// header, so a header that drifts from the interface shows up as a fault.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

// A slot as the host sees it: one character per argument ('p' a pointer or
// handle, 'i' a 32-bit integer, 'b' a bool, 'f' a float), and what it returns
// ('v' nothing, 'b' a bool, 'i' a 32-bit integer, 'p' a pointer, 'f' a float,
// given back as its bit pattern).
struct slot_signature {
    const char* arguments;
    char result;
};

struct slot_call_outcome {
    uint64_t result = 0;  // the result reduced to its declared width
    std::string fault;    // empty when the callee kept the calling convention
};

// Arguments are given as integers; a float argument as its bit pattern.
slot_call_outcome call_slot(void* self, uint32_t slot, const slot_signature& signature,
                            std::initializer_list<uint64_t> arguments);

inline float float_result(uint64_t bits)
{
    const uint32_t low = static_cast<uint32_t>(bits);
    float value;
    std::memcpy(&value, &low, sizeof(value));
    return value;
}

inline uint64_t float_argument(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

template <typename pointer>
uint64_t pointer_argument(pointer* value)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
}
