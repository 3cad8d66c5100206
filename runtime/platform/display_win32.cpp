// display_win32.cpp - what start-up asks before it chooses a front end, on Windows: the
// desktop is always there, and whether a descriptor is a console.
#include "runtime/platform/platform.h"

#include <io.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// A Windows desktop always has a display for the window.
bool platform_display_opens() {
    return true;
}

bool platform_is_terminal(int fd) {
    return _isatty(fd) != 0;
}
