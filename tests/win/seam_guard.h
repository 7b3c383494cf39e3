// Test control of the module's Win32 seams: every seam is restored after the
// test, message boxes are recorded instead of shown, and module loading can
// redirect one library name to another.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_seams.h"

struct seam_record {
    std::vector<std::string> message_texts;
    std::vector<std::string> message_captions;
    std::vector<HWND> message_owners;
    std::vector<UINT> message_types;
    std::vector<std::string> loaded_names;
    int freed = 0;
    std::string redirect_from;
    std::string redirect_to;
    uint64_t physical_memory = 0;  // 0: the real value
};

extern seam_record seams_seen;

class seam_guard {
public:
    seam_guard();
    ~seam_guard();
};
