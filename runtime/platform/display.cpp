// display.cpp - what start-up asks before it chooses a front end, on Linux/X11: does an X
// display open, is a descriptor a terminal.
#include "runtime/platform/platform.h"

#include <unistd.h>

#include <X11/Xlib.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

bool platform_display_opens() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

bool platform_is_terminal(int fd) {
    return isatty(fd) == 1;
}
