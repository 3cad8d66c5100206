// keyboard_state_web.cpp - lock toggles and held modifier keys in the browser, as the page's
// key events last reported them (a page cannot ask the keyboard itself).
#include "runtime/platform/platform.h"

#include <atomic>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The last state the page noted, one bit per PlatformKeyState field in its order (see
// platform_keyboard_state_note). Written by the page's thread at every key event, read by
// start-up and the lock poll.
static std::atomic<uint32_t> noted_state{0};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_keyboard_state_note(uint32_t bits) {
    noted_state.store(bits);
}

void platform_keyboard_state(PlatformKeyState* out) {
    uint32_t bits = noted_state.load();
    auto bit = [bits](int i) { return (bits >> i & 1u) != 0; };
    out->scroll_on = bit(0);
    out->caps_on = bit(1);
    out->num_on = bit(2);
    out->scroll_down = bit(3);
    out->left_shift = bit(4);
    out->right_shift = bit(5);
    out->left_ctrl = bit(6);
    out->right_ctrl = bit(7);
    out->left_alt = bit(8);
    out->right_alt = bit(9);
}
