// paths_win32.cpp - the executable's path and the working directory, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int platform_executable_path(char* buf, size_t size) {
    if (buf == nullptr || size < 2) return -1;
    DWORD capacity = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    DWORD n = GetModuleFileNameA(nullptr, buf, capacity);
    // A path that fills the buffer has been cut short (and older Windows leaves it unended).
    if (n == 0 || n >= capacity) return -1;
    buf[n] = 0;
    return static_cast<int>(n);
}

int platform_chdir(const char* path) {
    return SetCurrentDirectoryA(path) ? 0 : -1;
}
