// keyboard_state.cpp - lock toggles and held modifier keys read from the X server.
#include "runtime/platform/platform.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Serialises polls: start-up and the housekeeping thread share one connection.
static std::mutex keyboard_mutex;
// The connection kept for repeated polls (about 30 a second); null until the first poll.
static Display* keyboard_display = nullptr;
// Set when no display could be opened, so that later polls do not try again and again.
static bool keyboard_display_failed = false;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The kept connection, opened on first use; null when there is no X server.
static Display* keyboard_connection() {
    if (keyboard_display == nullptr && !keyboard_display_failed) {
        keyboard_display = XOpenDisplay(nullptr);
        keyboard_display_failed = keyboard_display == nullptr;
    }
    return keyboard_display;
}

// The state of the named indicator ("Caps Lock", ...), or of the locked modifier mask when the
// keyboard map has no such indicator.
static bool indicator_on(Display* display, const char* name, unsigned lock_mask) {
    Atom atom = XInternAtom(display, name, True);
    Bool on = False;
    if (atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return on != False;
    XkbStateRec state;
    if (lock_mask == 0 || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & lock_mask) != 0;
}

// True when the key that produces keysym is down in keys (the XQueryKeymap bit vector).
static bool key_down(Display* display, const char keys[32], KeySym keysym) {
    KeyCode code = XKeysymToKeycode(display, keysym);
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

void platform_keyboard_state(PlatformKeyState* out) {
    memset(out, 0, sizeof *out);
    std::lock_guard<std::mutex> hold(keyboard_mutex);
    Display* display = keyboard_connection();
    if (display == nullptr) return;
    out->caps_on = indicator_on(display, "Caps Lock", LockMask);
    out->num_on = indicator_on(display, "Num Lock", XkbKeysymToModifiers(display, XK_Num_Lock));
    out->scroll_on = indicator_on(display, "Scroll Lock", 0);
    char keys[32];
    XQueryKeymap(display, keys);
    out->scroll_down = key_down(display, keys, XK_Scroll_Lock);
    out->left_shift = key_down(display, keys, XK_Shift_L);
    out->right_shift = key_down(display, keys, XK_Shift_R);
    out->left_ctrl = key_down(display, keys, XK_Control_L);
    out->right_ctrl = key_down(display, keys, XK_Control_R);
    out->left_alt = key_down(display, keys, XK_Alt_L);
    out->right_alt = key_down(display, keys, XK_Alt_R);
}
