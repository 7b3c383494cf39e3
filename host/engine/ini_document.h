// An INI file held in memory: [section] headers and key=value lines.
//
// Sections and keys are matched without regard to ASCII case; the first
// occurrence of a key in a section wins, repeated sections add to the first;
// lines starting with ';' or '#' are comments; spaces around names and values
// are dropped and a value wrapped in matching quotes loses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ini_document {
public:
    void parse(const char* text, size_t size);

    // The value of key in section, or null when either is missing.
    const std::string* find(const char* section, const char* key) const;

private:
    struct entry {
        std::string key;
        std::string value;
    };
    struct section_entries {
        std::string name;
        std::vector<entry> entries;
    };
    std::vector<section_entries> sections_;
};

// Decimal or 0x-hexadecimal with an optional sign and trailing text ignored,
// saturated to 32 bits; false when no digit starts the value.
bool parse_ini_int(const std::string& text, int32_t* value);

// A decimal float with trailing text ignored; false when none starts it.
bool parse_ini_float(const std::string& text, float* value);

// Copies text into buffer, cut to fit and always zero-terminated when the
// buffer has room for anything; returns the characters copied.
uint32_t copy_ini_string(const char* text, char* buffer, uint32_t buffer_size);
