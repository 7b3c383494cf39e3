// The reference host's file objects, over the C library's files.
#pragma once

#include <cstddef>
#include <string>

#include "include/host_file.h"

// Opens path for reading; a file that begins with the packed-file magic is
// opened as a packed file, and one whose directory is damaged is refused.
host_file* open_host_file(const std::string& path);

// Creates (or truncates) path for writing.
host_output_file* create_host_output_file(const std::string& path);

// Reads path as an INI file; null when it cannot be read.
host_ini_file* open_host_ini_file(const std::string& path);

// The same reader over text held in memory.
host_ini_file* parse_host_ini_text(const char* text, size_t size);

// The largest INI file the reader takes.
constexpr long max_ini_file_size = 1 << 20;
