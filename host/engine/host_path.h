// Where a name the module asks for lies under the host's root folder.
#pragma once

#include <string>

// Joins root and name (either slash separates folders). Refuses, with an
// empty result, names that could reach outside the root: empty names,
// absolute paths, drive letters and ".." components. Data files name other
// files, so a name is outside input.
std::string resolve_host_path(const std::string& root, const char* name);
