// The file objects that the host's engine.dll hands to the module. Their
// operations sit in fixed virtual slots because the host library is built
// separately; the slots the module never calls are kept as placeholders so
// that every later slot stays where the host put it.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VISTAL3_CDECL __cdecl
#else
#define VISTAL3_CDECL
#endif

// Returned by g_OpenFile: a readable file, possibly a packed file of items.
class host_file {
public:
    virtual uint32_t read(void* dest, uint32_t size) = 0;                   // 0
    virtual uint32_t reserved_1() = 0;                                       // 1
    virtual uint32_t reserved_2() = 0;                                       // 2
    virtual uint32_t reserved_3() = 0;                                       // 3
    virtual uint32_t reserved_4() = 0;                                       // 4
    virtual uint32_t get_size() = 0;                                         // 5
    virtual uint32_t reserved_6() = 0;                                       // 6
    virtual uint32_t is_packed() = 0;                                        // 7
    virtual uint32_t reserved_8() = 0;                                       // 8
    virtual uint32_t get_item_size(uint32_t index) = 0;                      // 9
    virtual uint32_t read_item(uint32_t index, void** dest) = 0;             // 10
    virtual uint32_t reserved_11() = 0;                                      // 11
    virtual void close() = 0;                                                // 12
};

// Returned by g_CreateFile: a file being written; close completes it.
class host_output_file {
public:
    virtual uint32_t reserved_0() = 0;                                       // 0
    virtual uint32_t write(const void* data, uint32_t size) = 0;             // 1
    virtual uint32_t reserved_2() = 0;                                       // 2
    virtual uint32_t reserved_3() = 0;                                       // 3
    virtual uint32_t reserved_4() = 0;                                       // 4
    virtual uint32_t reserved_5() = 0;                                       // 5
    virtual uint32_t reserved_6() = 0;                                       // 6
    virtual uint32_t reserved_7() = 0;                                       // 7
    virtual uint32_t reserved_8() = 0;                                       // 8
    virtual uint32_t reserved_9() = 0;                                       // 9
    virtual uint32_t reserved_10() = 0;                                      // 10
    virtual uint32_t reserved_11() = 0;                                      // 11
    virtual void close() = 0;                                                // 12
};

// Returned by g_OpenIniFile. Each look-up writes the value found, or the
// default when the key is missing; the results are informational only.
class host_ini_file {
public:
    virtual uint32_t reserved_0() = 0;                                       // 0
    virtual uint32_t reserved_1() = 0;                                       // 1
    virtual void close() = 0;                                                // 2
    virtual uint32_t reserved_3() = 0;                                       // 3
    virtual uint32_t reserved_4() = 0;                                       // 4
    virtual uint32_t reserved_5() = 0;                                       // 5
    virtual uint32_t reserved_6() = 0;                                       // 6
    virtual uint32_t reserved_7() = 0;                                       // 7
    virtual uint32_t reserved_8() = 0;                                       // 8
    virtual uint32_t get_string(const char* section, const char* key, const char* default_value,
                                char* buffer, uint32_t buffer_size) = 0;     // 9
    virtual uint32_t get_int(const char* section, const char* key, int32_t default_value,
                             int32_t* out) = 0;                              // 10
    virtual uint32_t reserved_11() = 0;                                      // 11
    virtual uint32_t reserved_12() = 0;                                      // 12
    virtual uint32_t reserved_13() = 0;                                      // 13
    virtual uint32_t get_float(const char* section, const char* key, float default_value,
                               float* out) = 0;                              // 14
};

// The three functions of engine.dll; the two zero arguments are reserved.
typedef host_file* (VISTAL3_CDECL* open_file_function)(const char* name, uint32_t, uint32_t);
typedef host_output_file* (VISTAL3_CDECL* create_file_function)(const char* name);
typedef host_ini_file* (VISTAL3_CDECL* open_ini_file_function)(const char* name, uint32_t, uint32_t);
