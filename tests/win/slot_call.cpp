// The two hosts' calling conventions. On i686 a member function is thiscall:
// `this` in ecx, arguments on the stack, popped by the callee, so a wrong
// argument count leaves the stack pointer off. On x86-64 `this` goes in rcx
// and the arguments in rdx, r8, r9 (floats in xmm1-xmm3 by position), the rest
// on the stack; the half of each position the callee must not read holds
// poison, as do the upper 32 bits of every 32-bit argument, so a callee that
// reads an argument of another type or from another position sees garbage.
#include "tests/win/slot_call.h"

#include <cstdio>

namespace {

uint64_t reduce_result(uint64_t value, char result)
{
    switch (result) {
    case 'v':
        return 0;
    case 'b':
        return value & 0xFF;
    case 'i':
        return value & 0xFFFFFFFFu;
    default:
        return value;
    }
}

}  // namespace

#if defined(__i386__)

extern "C" uint32_t call_slot_checked(void* self, uint32_t slot, const uint32_t* args, uint32_t count,
                                      int32_t* stack_delta, float* float_result);

slot_call_outcome call_slot(void* self, uint32_t slot, const slot_signature& signature,
                            std::initializer_list<uint64_t> arguments)
{
    uint32_t words[16] = {};
    uint32_t i = 0;
    for (uint64_t value : arguments)
        words[i++] = static_cast<uint32_t>(value);
    const uint32_t count = static_cast<uint32_t>(std::strlen(signature.arguments));
    int32_t delta = 12345;
    float float_result = 0;
    const bool returns_float = signature.result == 'f';
    slot_call_outcome outcome;
    outcome.result = reduce_result(
        call_slot_checked(self, slot, words, count, &delta, returns_float ? &float_result : nullptr),
        signature.result);
    if (returns_float)
        outcome.result = float_argument(float_result);
    if (delta != 0) {
        char text[96];
        std::snprintf(text, sizeof(text), "slot %u left the stack off by %d bytes", slot, int(delta));
        outcome.fault = text;
    }
    return outcome;
}

#elif defined(__x86_64__)

namespace {

struct slot_call_report {
    int64_t stack_delta;
    uint32_t changed_registers;
    uint32_t float_result;  // xmm0's low half
};

const uint64_t poison_high = 0xDEADBEEF00000000ull;
const uint64_t poison_word = 0xBAADF00DDEADBEEFull;
const uint64_t poison_vector = 0x7FC0DEAD7FC0BEEFull;  // two quiet NaNs

}  // namespace

extern "C" uint64_t call_slot_win64(void* self, uint32_t slot, const uint64_t* words, const uint64_t* vector_words,
                                    uint32_t count, slot_call_report* report);

slot_call_outcome call_slot(void* self, uint32_t slot, const slot_signature& signature,
                            std::initializer_list<uint64_t> arguments)
{
    uint64_t values[16] = {};
    uint32_t i = 0;
    for (uint64_t value : arguments)
        values[i++] = value;
    const uint32_t count = static_cast<uint32_t>(std::strlen(signature.arguments));

    uint64_t words[16];
    uint64_t vector_words[3] = {poison_vector, poison_vector, poison_vector};
    for (uint32_t position = 0; position < 16; ++position)
        words[position] = poison_word;
    for (uint32_t position = 0; position < count; ++position) {
        const uint64_t value = values[position];
        switch (signature.arguments[position]) {
        case 'p':
            words[position] = value;
            break;
        case 'b':
            words[position] = poison_high | (value ? 1u : 0u);
            break;
        case 'f':
            if (position < 3)
                vector_words[position] = poison_high | (value & 0xFFFFFFFFu);
            else
                words[position] = poison_high | (value & 0xFFFFFFFFu);
            break;
        default:
            words[position] = poison_high | (value & 0xFFFFFFFFu);
            break;
        }
    }

    slot_call_report report = {12345, 0, 0};
    slot_call_outcome outcome;
    outcome.result =
        reduce_result(call_slot_win64(self, slot, words, vector_words, count, &report), signature.result);
    if (signature.result == 'f')
        outcome.result = report.float_result;
    if (report.stack_delta != 0 || report.changed_registers != 0) {
        char text[128];
        std::snprintf(text, sizeof(text), "slot %u left rsp off by %lld bytes and changed preserved registers %#x",
                      slot, static_cast<long long>(report.stack_delta), report.changed_registers);
        outcome.fault = text;
    }
    return outcome;
}

#else
#error "no slot calling convention for this architecture"
#endif
