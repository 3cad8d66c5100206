// keyboard_state_win32.cpp - lock toggles and held modifier keys from GetKeyState.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The low bit of GetKeyState is the toggle, the high bit the key being down.
static bool toggled(int virtual_key) {
    return (GetKeyState(virtual_key) & 1) != 0;
}
static bool down(int virtual_key) {
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

void platform_keyboard_state(PlatformKeyState* out) {
    memset(out, 0, sizeof *out);
    out->scroll_on = toggled(VK_SCROLL);
    out->caps_on = toggled(VK_CAPITAL);
    out->num_on = toggled(VK_NUMLOCK);
    out->scroll_down = down(VK_SCROLL);
    out->left_shift = down(VK_LSHIFT);
    out->right_shift = down(VK_RSHIFT);
    out->left_ctrl = down(VK_LCONTROL);
    out->right_ctrl = down(VK_RCONTROL);
    out->left_alt = down(VK_LMENU);
    out->right_alt = down(VK_RMENU);
}
