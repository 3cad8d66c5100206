// variables_linux.cpp - the process's environment variables, on Linux.
#include "runtime/platform/platform.h"

#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_set_variable_default(const char* name, const char* value) {
    setenv(name, value, 0);
}
