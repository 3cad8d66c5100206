// characters.cpp - a character typed in the window as a press or release for the key layer,
// the same for every window toolkit.
#include "runtime/window/window.h"

#include "runtime/input/input.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// With Ctrl reported, the toolkit hands over control characters; the key layer wants the
// letter back (Ctrl+J arrives as a line feed and stands for Enter).
int32_t window_key_char_code(uint8_t code, int modifiers) {
    int32_t c = code;
    if ((modifiers & KEY_MOD_CTRL) != 0) {
        if (c == 10) {
            c = 13;
        } else if (c >= 1 && c <= 26) {
            c += (modifiers & KEY_MOD_SHIFT) != 0 ? 64 : 96;
        }
    }
    if (c == 127) c = KEY_DELETE;
    return c == 0 ? KEY_NUL : c;
}

void window_key_char(uint8_t code, bool pressed, int modifiers) {
    int32_t c = window_key_char_code(code, modifiers);
    if (pressed) {
        key_press(c);
    } else {
        key_release(c);
    }
}
