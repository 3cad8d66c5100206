// paths.cpp - the executable's path and the working directory, on Linux.
#include "runtime/platform/platform.h"

#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int platform_executable_path(char* buf, size_t size) {
    if (buf == nullptr || size < 2) return -1;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return -1; // may have been cut short
    buf[n] = 0;
    return static_cast<int>(n);
}

int platform_chdir(const char* path) {
    return chdir(path) == 0 ? 0 : -1;
}
