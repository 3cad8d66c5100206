// keys_linux.cpp - freeglut's key callbacks as PC key codes for the key layer, and Alt+Enter.
#include "runtime/window/window.h"

#include "runtime/input/input.h"

#include <GL/freeglut.h>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A toolkit special key and the PC key code it stands for.
struct SpecialKeyMap {
    int toolkit_key; // freeglut's GLUT_KEY_* value
    int32_t code;    // from the key layer's table of scan codes
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// F1 to F12 follow each other in freeglut's numbering; the rest are named one by one.
static const SpecialKeyMap SPECIAL_KEYS[] = {
    {GLUT_KEY_LEFT, KEY_LEFT},           {GLUT_KEY_UP, KEY_UP},
    {GLUT_KEY_RIGHT, KEY_RIGHT},         {GLUT_KEY_DOWN, KEY_DOWN},
    {GLUT_KEY_PAGE_UP, KEY_PAGE_UP},     {GLUT_KEY_PAGE_DOWN, KEY_PAGE_DOWN},
    {GLUT_KEY_HOME, KEY_HOME},           {GLUT_KEY_END, KEY_END},
    {GLUT_KEY_INSERT, KEY_INSERT},       {GLUT_KEY_SHIFT_L, KEY_LEFT_SHIFT},
    {GLUT_KEY_SHIFT_R, KEY_RIGHT_SHIFT}, {GLUT_KEY_CTRL_L, KEY_LEFT_CTRL},
    {GLUT_KEY_CTRL_R, KEY_RIGHT_CTRL},   {GLUT_KEY_ALT_L, KEY_LEFT_ALT},
    {GLUT_KEY_ALT_R, KEY_RIGHT_ALT},
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int window_key_modifiers(int toolkit_modifiers) {
    return ((toolkit_modifiers & GLUT_ACTIVE_SHIFT) != 0 ? KEY_MOD_SHIFT : 0) |
           ((toolkit_modifiers & GLUT_ACTIVE_CTRL) != 0 ? KEY_MOD_CTRL : 0) |
           ((toolkit_modifiers & GLUT_ACTIVE_ALT) != 0 ? KEY_MOD_ALT : 0);
}

static int32_t special_key_code(int toolkit_key) {
    if (toolkit_key >= GLUT_KEY_F1 && toolkit_key <= GLUT_KEY_F12)
        return KEY_F[toolkit_key - GLUT_KEY_F1];
    for (const SpecialKeyMap& m : SPECIAL_KEYS) {
        if (m.toolkit_key == toolkit_key) return m.code;
    }
    return 0;
}

// Special keys the table does not name (Num Lock, Delete's keypad twin, Super...) are ignored:
// the lock keys reach the program through the poll, Delete through the character callback.
void window_key_special(int toolkit_key, bool pressed) {
    int32_t code = special_key_code(toolkit_key);
    if (code == 0) return;
    if (pressed) {
        key_press(code);
    } else {
        key_release(code);
    }
}

// Alt+Enter switches full screen here; the key layer still sees it and keeps it from the program.
// The toolkit's modifier state is valid only inside keyboard callbacks, where it is asked for.
static void on_key_down(unsigned char code, int, int) {
    int modifiers = window_key_modifiers(glutGetModifiers());
    if (code == 13 && (modifiers & KEY_MOD_ALT) != 0)
        window_toggle_full_screen(window_glut_toolkit);
    window_key_char(code, true, modifiers);
}

static void on_key_up(unsigned char code, int, int) {
    window_key_char(code, false, window_key_modifiers(glutGetModifiers()));
}

static void on_special_down(int key, int, int) {
    window_key_special(key, true);
}

static void on_special_up(int key, int, int) {
    window_key_special(key, false);
}

void window_register_key_callbacks() {
    glutKeyboardFunc(on_key_down);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special_down);
    glutSpecialUpFunc(on_special_up);
}
