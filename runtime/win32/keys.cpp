// keys.cpp - the Windows window's keys: virtual keys and typed characters turned into
// the PC key codes of the key layer's table.
//
// Windows reports a key twice over: WM_KEYDOWN with its virtual key, then (after
// TranslateMessage) WM_CHAR with the character it types, and WM_KEYUP with the virtual key
// alone. Keys that type a character reach the key layer as that character, on the character
// message; keys that type nothing (cursor and function keys, Enter, Shift, Ctrl, Alt) go by
// their virtual key. Each key remembers what it was pressed as, and its release is that, so a
// modifier let go first changes nothing of it.
#include "runtime/win32/win32.h"

#include "runtime/input/input.h"
#include "runtime/window/window.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int VIRTUAL_KEYS = 256;        // virtual key codes are bytes
constexpr LPARAM KEY_WAS_DOWN = 1 << 30; // lParam bit: the key was already down (a repeat)
constexpr LPARAM KEY_EXTENDED = 1 << 24; // lParam bit: the right-hand twin of Ctrl or Alt
constexpr int KEY_SCAN_SHIFT = 16;       // lParam bits 16-23: the key's scan code

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A key that types no character, by its virtual key.
struct VirtualKeyMap {
    int virtual_key; // VK_*
    int32_t code;    // KeyCode from the key layer's table
};

// A key down in the window, by its virtual key (Shift, Ctrl and Alt by side), as it was
// pressed in the key layer.
struct DownKey {
    bool down;         // pressed in the window and not released since
    bool typed;        // pressed as the character it typed (window_key_char), else as code
    uint8_t character; // typed: the character of its WM_CHAR
    int modifiers;     // typed: the KEY_MOD_* bits it typed it with
    int32_t code;      // not typed: the key code pressed; 0 for nothing (the Ctrl of AltGr)
};

// ---------------------------------------------------------------------------------------------
// Globals (window thread only)
// ---------------------------------------------------------------------------------------------

// Every key down in the window, by virtual key; all up while the window lacks the keyboard.
static DownKey down_keys[VIRTUAL_KEYS] = {};
// The virtual key of the last WM_KEYDOWN of a key that may type, to which the WM_CHAR after
// it belongs; 0 after a key that goes by its virtual key (its character is not wanted).
static int last_down_key = 0;
// A left Ctrl went down and is held back: Windows sends AltGr as a left Ctrl with the right
// Alt's time, so it is pressed only once the next message is not that right Alt.
static bool left_ctrl_waiting = false;
static long left_ctrl_time = 0; // the held-back left Ctrl's message time
// The right Alt is down as AltGr: it and its left Ctrl count as no modifier.
static bool alt_gr_down = false;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Cursor, editing and function keys, and Enter (also the keypad's); the keypad's twins (Num
// Lock off) give the same codes. Enter goes by its key because what it types depends on the
// modifiers Windows sees (a line feed with Ctrl, nothing with AltGr on some layouts); the key
// layer turns the one code into each.
static int32_t virtual_key_code(int virtual_key) {
    static const VirtualKeyMap map[] = {
        {VK_LEFT, KEY_LEFT},     {VK_UP, KEY_UP},         {VK_RIGHT, KEY_RIGHT},
        {VK_DOWN, KEY_DOWN},     {VK_PRIOR, KEY_PAGE_UP}, {VK_NEXT, KEY_PAGE_DOWN},
        {VK_HOME, KEY_HOME},     {VK_END, KEY_END},       {VK_INSERT, KEY_INSERT},
        {VK_DELETE, KEY_DELETE}, {VK_RETURN, 13},
    };
    if (virtual_key >= VK_F1 && virtual_key <= VK_F12) return KEY_F[virtual_key - VK_F1];
    for (const VirtualKeyMap& m : map)
        if (m.virtual_key == virtual_key) return m.code;
    return 0;
}

// The side's own virtual key of Shift, Ctrl and Alt: Windows names the side of Shift by the
// key's scan code, and the right Ctrl and Alt by the extended bit. Other keys stay.
static int sided_key(int virtual_key, LPARAM l) {
    bool right = (l & KEY_EXTENDED) != 0;
    switch (virtual_key) {
    case VK_SHIFT: {
        UINT scan = (static_cast<UINT>(l) >> KEY_SCAN_SHIFT) & 0xFF;
        return MapVirtualKeyA(scan, MAPVK_VSC_TO_VK_EX) == VK_RSHIFT ? VK_RSHIFT : VK_LSHIFT;
    }
    case VK_CONTROL:
        return right ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return right ? VK_RMENU : VK_LMENU;
    default:
        return virtual_key;
    }
}

// The key layer's code of a sided modifier key; 0 for any other key.
static int32_t modifier_code(int sided) {
    switch (sided) {
    case VK_LSHIFT:
        return KEY_LEFT_SHIFT;
    case VK_RSHIFT:
        return KEY_RIGHT_SHIFT;
    case VK_LCONTROL:
        return KEY_LEFT_CTRL;
    case VK_RCONTROL:
        return KEY_RIGHT_CTRL;
    case VK_LMENU:
        return KEY_LEFT_ALT;
    case VK_RMENU:
        return KEY_RIGHT_ALT;
    default:
        return 0;
    }
}

// True when key is down in the window as a modifier of the key layer (not the AltGr pair).
static bool modifier_down(int key) {
    return down_keys[key].down && down_keys[key].code != 0;
}

// Shift, Ctrl and Alt as KEY_MOD_* bits, as the window's keys hold them: AltGr is none.
static int held_modifiers() {
    int modifiers = 0;
    if (modifier_down(VK_LSHIFT) || modifier_down(VK_RSHIFT)) modifiers |= KEY_MOD_SHIFT;
    if (modifier_down(VK_LCONTROL) || modifier_down(VK_RCONTROL)) modifiers |= KEY_MOD_CTRL;
    if (modifier_down(VK_LMENU) || modifier_down(VK_RMENU)) modifiers |= KEY_MOD_ALT;
    return modifiers;
}

// Presses code in the key layer and remembers it as what key was pressed as.
static void press_as_code(int key, int32_t code) {
    down_keys[key] = {true, false, 0, 0, code};
    if (code != 0) key_press(code);
}

// Releases key as what it was pressed as, once.
static void release_down_key(int key) {
    DownKey was = down_keys[key];
    down_keys[key] = {};
    if (!was.down) return;
    if (was.typed)
        window_key_char(was.character, false, was.modifiers);
    else if (was.code != 0)
        key_release(was.code);
}

// A key-up of a key not down in the window: one the key layer holds from elsewhere (start-up
// took the modifiers held then) is released; anything else was let go already.
static void release_unknown(int32_t code) {
    if (code != 0 && key_is_held(code)) key_release(code);
}

// The held-back left Ctrl is a Ctrl of its own after all: pressed now.
static void press_waiting_left_ctrl() {
    if (!left_ctrl_waiting) return;
    left_ctrl_waiting = false;
    press_as_code(VK_LCONTROL, KEY_LEFT_CTRL);
}

// The window lost the keyboard: its key-ups go to another window, so every key is let go here.
static void lose_keyboard() {
    left_ctrl_waiting = false;
    alt_gr_down = false;
    last_down_key = 0;
    for (DownKey& k : down_keys) k = {};
    key_release_all();
}

// Pause, and Ctrl+Pause, which Windows reports as VK_CANCEL: to the runtime's window event.
static bool pause_or_break(int virtual_key, bool down) {
    if (virtual_key != VK_PAUSE && virtual_key != VK_CANCEL) return false;
    window_runtime_event(WINDOW_EVENT_KEY, virtual_key == VK_PAUSE ? KEY_PAUSE : KEY_BREAK,
                         down ? 1 : -1);
    return true;
}

// Shift, Ctrl and Alt going down or up, by side.
static Win32KeyResult modifier_message(int key, bool down, LPARAM l, long time) {
    if (down) {
        if ((l & KEY_WAS_DOWN) != 0) return WIN32_KEY_TAKEN; // held modifiers repeat
        if (key == VK_LCONTROL) {
            left_ctrl_waiting = true;
            left_ctrl_time = time;
            return WIN32_KEY_TAKEN;
        }
        press_as_code(key, modifier_code(key));
        return WIN32_KEY_TAKEN;
    }
    if (key == VK_RMENU) alt_gr_down = false;
    if (down_keys[key].down)
        release_down_key(key);
    else if (!(key == VK_LCONTROL && alt_gr_down)) // the Ctrl of AltGr pressed nothing
        release_unknown(modifier_code(key));
    // Windows sends no key-up for the first Shift let go while the other is held: whichever
    // comes up, the other is released too when Windows says it is up.
    if (key == VK_LSHIFT || key == VK_RSHIFT) {
        int other = key == VK_LSHIFT ? VK_RSHIFT : VK_LSHIFT;
        if ((GetKeyState(other) & 0x8000) == 0) {
            if (down_keys[other].down)
                release_down_key(other);
            else
                release_unknown(modifier_code(other));
        }
    }
    return WIN32_KEY_TAKEN;
}

Win32KeyResult win32_key_message(unsigned message, uintptr_t w, intptr_t l, long time) {
    if (message == WM_KILLFOCUS || (message == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE)) {
        lose_keyboard();
        return WIN32_KEY_LEFT;
    }
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    bool character = message == WM_CHAR || message == WM_SYSCHAR;
    if (!down && !up && !character) return WIN32_KEY_LEFT;
    int key = down || up ? sided_key(static_cast<int>(w & 0xFF), l) : 0;
    if (left_ctrl_waiting) {
        if (down && key == VK_RMENU && time == left_ctrl_time) {
            left_ctrl_waiting = false;
            alt_gr_down = true;
            down_keys[VK_LCONTROL] = {true, false, 0, 0, 0};
            down_keys[VK_RMENU] = {true, false, 0, 0, 0};
            return WIN32_KEY_TAKEN;
        }
        press_waiting_left_ctrl();
    }
    if (character) {
        // The character of the key that went down last, unless that key goes by its own code.
        if (last_down_key == 0) return WIN32_KEY_TAKEN;
        uint8_t c = static_cast<uint8_t>(w & 0xFF);
        int modifiers = held_modifiers();
        DownKey& k = down_keys[last_down_key];
        // A repeat that types something else now (a modifier changed while it was held)
        // first lets go of what it typed before.
        if (k.character != c || k.modifiers != modifiers) release_down_key(last_down_key);
        k = {true, true, c, modifiers, 0};
        window_key_char(c, true, modifiers);
        return WIN32_KEY_TAKEN;
    }
    if (pause_or_break(key, down)) return WIN32_KEY_TAKEN;
    if (message == WM_SYSKEYDOWN && key == VK_F4) return WIN32_KEY_LEFT; // Alt+F4 closes
    if (modifier_code(key) != 0) return modifier_message(key, down, l, time);
    int32_t code = virtual_key_code(key);
    if (code != 0) {
        if (up) {
            if (down_keys[key].down)
                release_down_key(key);
            else
                release_unknown(code);
            return WIN32_KEY_TAKEN;
        }
        last_down_key = 0;
        bool fresh = (l & KEY_WAS_DOWN) == 0;
        // Alt+Enter switches full screen on its press only, not at each repeat of the held key.
        bool full_screen = code == 13 && fresh && (held_modifiers() & KEY_MOD_ALT) != 0;
        press_as_code(key, code);
        return full_screen ? WIN32_KEY_FULL_SCREEN : WIN32_KEY_TAKEN;
    }
    if (down) {
        last_down_key = key;
        return WIN32_KEY_LEFT;
    }
    if (!down_keys[key].down) return WIN32_KEY_LEFT;
    release_down_key(key);
    return WIN32_KEY_TAKEN;
}

void win32_key_messages_done() {
    press_waiting_left_ctrl();
}
