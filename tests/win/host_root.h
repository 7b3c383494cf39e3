// The reference host library pointed at a folder of the test's own. The
// test holds its own reference to engine.dll, so the module's load of it
// gets the same copy with the same root.
#pragma once

#include <windows.h>

#include "platform/function_cast.h"
#include "tests/support/temp_folder.h"

class host_root {
public:
    host_root()
    {
        engine_ = LoadLibraryA("engine.dll");
        if (engine_)
            set_root_ = function_cast<set_root_function>(GetProcAddress(engine_, "engine_set_root_folder"));
        if (set_root_)
            set_root_(folder.path().c_str());
    }
    ~host_root()
    {
        if (set_root_)
            set_root_(nullptr);
        if (engine_)
            FreeLibrary(engine_);
    }
    host_root(const host_root&) = delete;
    host_root& operator=(const host_root&) = delete;

    bool ready() const { return set_root_ != nullptr; }
    HMODULE engine() const { return engine_; }

    temp_folder folder;

private:
    typedef void(__cdecl* set_root_function)(const char*);
    HMODULE engine_ = nullptr;
    set_root_function set_root_ = nullptr;
};
