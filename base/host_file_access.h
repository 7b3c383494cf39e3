// The host's file functions, bound from engine.dll at start-up, and the two
// ways media read a file into memory.
#pragma once

#include <cstdint>

#include "include/host_file.h"

class ID3DXBuffer;

// Null until bind_host_file_functions succeeds and again after shut-down.
extern open_file_function g_OpenFile;
extern create_file_function g_CreateFile;
extern open_ini_file_function g_OpenIniFile;

// Files and items above this size are refused before anything is allocated.
constexpr uint32_t max_host_file_size = 0xFFFFFF;

// Reads the whole file into a new buffer of exactly its size. *out is
// written only on success; the caller keeps and closes the file.
bool read_file_to_buffer(host_file* file, ID3DXBuffer** out);

// The same for numbered item index of a packed file.
bool read_file_item_to_buffer(host_file* file, uint32_t index, ID3DXBuffer** out);

// Loads engine.dll and binds its three functions; false, with nothing left
// loaded, when the library or any function is missing.
bool bind_host_file_functions();

// Frees engine.dll and forgets its functions.
void unbind_host_file_functions();
