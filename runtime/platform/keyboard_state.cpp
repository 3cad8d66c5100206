// keyboard_state.cpp - lock toggles and held modifier keys read from the X server.
#include "runtime/platform/platform.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_keyboard_state(PlatformKeyState* out) {
    memset(out, 0, sizeof *out);
}
