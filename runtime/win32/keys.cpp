// keys.cpp - the Windows window's keys: virtual keys and typed characters turned into
// the PC key codes of the key layer's table.
//
// Windows reports a key twice over: WM_KEYDOWN with its virtual key, then (after
// TranslateMessage) WM_CHAR with the character it types, and WM_KEYUP with the virtual key
// alone. Keys that type a character reach the key layer as that character, on the character
// message; their release is matched to the character the same key typed. Keys that type
// nothing (cursor and function keys, Shift, Ctrl, Alt) go by their virtual key.
#include "runtime/win32/win32.h"

#include "runtime/input/input.h"
#include "runtime/window/window.h"

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int VIRTUAL_KEYS = 256;        // virtual key codes are bytes
constexpr LPARAM KEY_WAS_DOWN = 1 << 30; // lParam bit: the key was already down (a repeat)
constexpr LPARAM KEY_EXTENDED = 1 << 24; // lParam bit: the right-hand twin of Ctrl or Alt

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A key that types no character, by its virtual key.
struct VirtualKeyMap {
    int virtual_key; // VK_*
    int32_t code;    // KeyCode from the key layer's table
};

// ---------------------------------------------------------------------------------------------
// Globals (window thread only)
// ---------------------------------------------------------------------------------------------

// The character each virtual key typed when it went down, 0 for none yet: its release is
// reported as that character.
static int32_t typed_by[VIRTUAL_KEYS] = {};
// The virtual key of the last WM_KEYDOWN, to which the WM_CHAR after it belongs.
static int last_down_key = 0;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Cursor, editing and function keys; the keypad's twins (Num Lock off) give the same codes.
static int32_t virtual_key_code(int virtual_key) {
    static const VirtualKeyMap map[] = {
        {VK_LEFT, KEY_LEFT},     {VK_UP, KEY_UP},         {VK_RIGHT, KEY_RIGHT},
        {VK_DOWN, KEY_DOWN},     {VK_PRIOR, KEY_PAGE_UP}, {VK_NEXT, KEY_PAGE_DOWN},
        {VK_HOME, KEY_HOME},     {VK_END, KEY_END},       {VK_INSERT, KEY_INSERT},
        {VK_DELETE, KEY_DELETE},
    };
    if (virtual_key >= VK_F1 && virtual_key <= VK_F12) return KEY_F[virtual_key - VK_F1];
    for (const VirtualKeyMap& m : map)
        if (m.virtual_key == virtual_key) return m.code;
    return 0;
}

// Shift, Ctrl and Alt by side: Windows names the side of Shift by the key's scan code, and the
// right Ctrl and Alt by the extended bit.
static int32_t modifier_code(int virtual_key, LPARAM l) {
    bool right = (l & KEY_EXTENDED) != 0;
    switch (virtual_key) {
    case VK_SHIFT: {
        UINT scan = (static_cast<UINT>(l) >> 16) & 0xFF;
        return MapVirtualKeyA(scan, MAPVK_VSC_TO_VK_EX) == VK_RSHIFT ? KEY_RIGHT_SHIFT
                                                                     : KEY_LEFT_SHIFT;
    }
    case VK_CONTROL:
        return right ? KEY_RIGHT_CTRL : KEY_LEFT_CTRL;
    case VK_MENU:
        return right ? KEY_RIGHT_ALT : KEY_LEFT_ALT;
    default:
        return 0;
    }
}

// Shift, Ctrl and Alt as KEY_MOD_* bits, from the keyboard state of the message being handled.
static int held_modifiers() {
    int modifiers = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) modifiers |= KEY_MOD_SHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000) modifiers |= KEY_MOD_CTRL;
    if (GetKeyState(VK_MENU) & 0x8000) modifiers |= KEY_MOD_ALT;
    return modifiers;
}

bool win32_key_message(unsigned message, uintptr_t w, intptr_t l) {
    int virtual_key = static_cast<int>(w & 0xFF);
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    if (down || up) {
        if (down) last_down_key = virtual_key;
        int32_t code = modifier_code(virtual_key, l);
        if (code != 0) {
            if (up)
                key_release(code);
            else if ((l & KEY_WAS_DOWN) == 0) // held modifiers repeat: one press is enough
                key_press(code);
            return true;
        }
        code = virtual_key_code(virtual_key);
        if (code != 0) {
            if (down)
                key_press(code);
            else
                key_release(code);
            return true;
        }
        if (up && typed_by[virtual_key] != 0) {
            window_key_char(static_cast<uint8_t>(typed_by[virtual_key]), false, held_modifiers());
            return true;
        }
        return false;
    }
    // WM_CHAR and WM_SYSCHAR (Alt held): the character of the key that went down last.
    uint8_t character = static_cast<uint8_t>(w & 0xFF);
    if (last_down_key > 0 && last_down_key < VIRTUAL_KEYS) typed_by[last_down_key] = character;
    window_key_char(character, true, held_modifiers());
    return true;
}
