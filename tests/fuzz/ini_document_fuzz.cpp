/*
 * Parses the input as an ini document and, if it holds the one key looked for, puts its value
 * through the integer, float and string conversions.
 */
#include <string>

#include "host/engine/ini_document.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ini_document document;
    document.parse(reinterpret_cast<const char*>(data), size);
    if (const std::string* value = document.find("Client", "use_stateblock")) {
        int32_t number = 0;
        float real = 0.0f;
        // Eight bytes are few enough that longer values meet the buffer's limit.
        char buffer[8];
        parse_ini_int(*value, &number);
        parse_ini_float(*value, &real);
        copy_ini_string(value->c_str(), buffer, sizeof(buffer));
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    const std::string text =
        "; settings\r\n[Client]\r\nuse_stateblock = 0x10\r\nantialias=\"4\"\r\n[Other]\nuse_stateblock=-1.5e3\n";
    return {std::vector<uint8_t>(text.begin(), text.end())};
}
