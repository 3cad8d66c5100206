// keys_linux.cpp - the freeglut window's X key events as PC key codes for the key layer: each
// physical key remembered under the code it went down as, the server's repeats told from fresh
// presses (Alt+Enter), and every key let go when the window loses the keyboard.
#include "runtime/window/window.h"

#include "runtime/input/input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int X_KEYCODES = 256; // X key codes are 8 to 255

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A keysym of a key that types no character and the PC key code it stands for.
struct SpecialKeyMap {
    unsigned long keysym; // XK_*
    int32_t code;         // from the key layer's table of scan codes, or a character
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The keypad's keys stand for their twins while Num Lock is off. Shift+Tab arrives as its own
// keysym and is Tab to the key layer, which gives the back-tab from its Shift column. With
// Shift down the Alt keys give Meta on common layouts. The rest (Num Lock, Super, Begin...) are
// ignored: the lock keys reach the program through the poll.
static const SpecialKeyMap SPECIAL_KEYS[] = {
    {XK_Left, KEY_LEFT},
    {XK_KP_Left, KEY_LEFT},
    {XK_Up, KEY_UP},
    {XK_KP_Up, KEY_UP},
    {XK_Right, KEY_RIGHT},
    {XK_KP_Right, KEY_RIGHT},
    {XK_Down, KEY_DOWN},
    {XK_KP_Down, KEY_DOWN},
    {XK_Prior, KEY_PAGE_UP},
    {XK_KP_Prior, KEY_PAGE_UP},
    {XK_Next, KEY_PAGE_DOWN},
    {XK_KP_Next, KEY_PAGE_DOWN},
    {XK_Home, KEY_HOME},
    {XK_KP_Home, KEY_HOME},
    {XK_End, KEY_END},
    {XK_KP_End, KEY_END},
    {XK_Insert, KEY_INSERT},
    {XK_KP_Insert, KEY_INSERT},
    {XK_KP_Delete, KEY_DELETE},
    {XK_ISO_Left_Tab, 9},
    {XK_Shift_L, KEY_LEFT_SHIFT},
    {XK_Shift_R, KEY_RIGHT_SHIFT},
    {XK_Control_L, KEY_LEFT_CTRL},
    {XK_Control_R, KEY_RIGHT_CTRL},
    {XK_Alt_L, KEY_LEFT_ALT},
    {XK_Alt_R, KEY_RIGHT_ALT},
    {XK_Meta_L, KEY_LEFT_ALT},
    {XK_Meta_R, KEY_RIGHT_ALT},
};

// Window thread only. The code each physical key (by X key code) went down as, 0 while it is
// up. Set by a fresh press, cleared by the key's release and when the window loses the
// keyboard; a key is down here exactly while the key layer holds its press from this window.
static int32_t pressed_as[X_KEYCODES];

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int window_key_modifiers(unsigned x_state) {
    return ((x_state & ShiftMask) != 0 ? KEY_MOD_SHIFT : 0) |
           ((x_state & ControlMask) != 0 ? KEY_MOD_CTRL : 0) |
           ((x_state & Mod1Mask) != 0 ? KEY_MOD_ALT : 0);
}

static int32_t special_key_code(unsigned long keysym) {
    if (keysym >= XK_F1 && keysym <= XK_F12) return KEY_F[keysym - XK_F1];
    for (const SpecialKeyMap& m : SPECIAL_KEYS) {
        if (m.keysym == keysym) return m.code;
    }
    return 0;
}

// Enter, Backspace, Tab and Escape type control characters of their own, which with Ctrl held
// read like a letter's (Ctrl+M, Ctrl+H, Ctrl+I, Ctrl+[): the keysym tells them apart, and they
// stay themselves for the key layer, whose Ctrl column gives what Ctrl makes of them.
static bool types_own_control_character(unsigned long keysym) {
    return keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_BackSpace ||
           keysym == XK_Tab || keysym == XK_Escape;
}

// The code the stroke stands for with its modifiers as they are now; 0 for none.
static int32_t stroke_code(const WindowKeyStroke& stroke) {
    if (stroke.character >= 0 && types_own_control_character(stroke.keysym))
        return stroke.character;
    if (stroke.character >= 0)
        return window_key_char_code(static_cast<uint8_t>(stroke.character), stroke.modifiers);
    return special_key_code(stroke.keysym);
}

// A release with nothing remembered (the key went down before the window had the keyboard)
// is still passed on: the key layer queues every release.
bool window_key_stroke(const WindowKeyStroke& stroke) {
    int32_t& down_as = pressed_as[stroke.keycode];
    if (!stroke.pressed) {
        int32_t code = down_as != 0 ? down_as : stroke_code(stroke);
        down_as = 0;
        if (code != 0) key_release(code);
        return false;
    }
    bool fresh = down_as == 0;
    int32_t code = fresh ? stroke_code(stroke) : down_as;
    if (code == 0) return false;
    down_as = code;
    key_press(code);
    return fresh && stroke.character == 13 && (stroke.modifiers & KEY_MOD_ALT) != 0;
}

void window_keys_lost() {
    for (int32_t& code : pressed_as) code = 0;
    key_release_all();
}

// Alt+Enter switches full screen here; the key layer still sees it and keeps it from the
// program. Only the first byte of a key's text counts: the key layer takes characters 0 to 255.
void window_key_x(Display* display, unsigned keycode, unsigned state, bool pressed) {
    XKeyEvent event = {};
    event.type = pressed ? KeyPress : KeyRelease;
    event.display = display;
    event.keycode = keycode;
    event.state = state;
    char text[8];
    KeySym keysym = NoSymbol;
    int length = XLookupString(&event, text, sizeof text, &keysym, nullptr);
    WindowKeyStroke stroke = {static_cast<uint8_t>(keycode), pressed,
                              length > 0 ? static_cast<int32_t>(static_cast<uint8_t>(text[0])) : -1,
                              keysym, window_key_modifiers(state)};
    if (window_key_stroke(stroke)) window_toggle_full_screen(window_glut_toolkit);
}
