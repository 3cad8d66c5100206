// display_web.cpp - what start-up asks before it chooses a front end, in the browser: the page
// is the display, and there is no terminal.
#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

bool platform_display_opens() {
    return true;
}

bool platform_is_terminal(int) {
    return false;
}
