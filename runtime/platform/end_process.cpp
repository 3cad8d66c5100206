// end_process.cpp - ending the process at once, on Linux.
#include "runtime/platform/platform.h"

#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_end_process(int code) {
    _exit(code);
}
