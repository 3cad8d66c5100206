// keys.cpp - the terminal's bytes and escape sequences as the key presses of a PC keyboard.
#include "runtime/terminal/terminal.h"

#include "runtime/input/input.h"
#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint8_t ESC = 27;
constexpr uint8_t CTRL_C = 3;
constexpr uint8_t CTRL_Z = 26;
constexpr uint8_t DEL = 127;
constexpr int32_t ENTER_KEY = 13;          // Enter's key code: its character
constexpr int PASTE_START_PARAMETER = 200; // CSI 200 ~ and CSI 201 ~ frame a pasted block
constexpr int PASTE_END_PARAMETER = 201;
constexpr size_t X10_MOUSE_REPORT = 6;  // CSI M and three bytes: button, column, row
constexpr size_t LONGEST_SEQUENCE = 32; // a longer "sequence" is noise and is dropped whole
// The signs a US keyboard types with Shift held; the window reports Shift going down for them.
constexpr const char* SHIFTED_SIGNS = "~!@#$%^&*()_+{}|:\"<>?";

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A modifier bit and the key that stands for it.
struct ModifierKey {
    int bit;      // KEY_MOD_*
    int32_t code; // the left key of the pair
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// In the order they go down.
static const ModifierKey MODIFIER_KEYS[] = {
    {KEY_MOD_SHIFT, KEY_LEFT_SHIFT}, {KEY_MOD_CTRL, KEY_LEFT_CTRL}, {KEY_MOD_ALT, KEY_LEFT_ALT}};

// ---------------------------------------------------------------------------------------------
// Functions: plain bytes
// ---------------------------------------------------------------------------------------------

static bool shifted_sign(uint8_t c) {
    for (const char* s = SHIFTED_SIGNS; *s != '\0'; ++s) {
        if (static_cast<uint8_t>(*s) == c) return true;
    }
    return false;
}

// A byte below 128 other than Escape. Control bytes are Ctrl held with the key that types
// them; the window's character callback turns those of the letters back into small letters.
static TerminalKey byte_key(uint8_t c) {
    switch (c) {
    case 0:
        return {KEY_NUL, KEY_MOD_CTRL};
    case CTRL_C:
        return {KEY_BREAK, KEY_MOD_CTRL};
    case CTRL_Z:
        return {TERMINAL_SUSPEND, 0};
    case 8:
    case DEL:
        return {8, 0};
    case 9:
    case 13:
        return {c, 0};
    case 10:
        // Enter, as a terminal that sends a line feed for it (or a line discipline that turns
        // its CR into one) hands it over; as Ctrl+Enter every command would go unanswered.
        return {13, 0};
    default:
        break;
    }
    if (c <= 26) return {c + 96, KEY_MOD_CTRL};
    if (c < 32) return {c, KEY_MOD_CTRL};
    if ((c >= 'A' && c <= 'Z') || shifted_sign(c)) return {c, KEY_MOD_SHIFT};
    return {c, 0};
}

// A character of more than one byte. Like the window, which is given Latin-1 characters, the
// key is the character's code when it is below 256; other characters stand for no key.
static size_t utf8_key(const uint8_t* b, size_t n, bool final, TerminalKey* key) {
    uint8_t lead = b[0];
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1) return 1; // a stray continuation byte
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) return final ? i : 0;
        if ((b[i] & 0xC0) != 0x80) return i; // broken: drop what came so far
    }
    uint32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) point = (point << 6) | (b[i] & 0x3F);
    if (point >= 0xA0 && point <= 0xFF) *key = {static_cast<int32_t>(point), 0};
    return length;
}

// ---------------------------------------------------------------------------------------------
// Functions: escape sequences
// ---------------------------------------------------------------------------------------------

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4.
static int sequence_modifiers(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    int modifiers = 0;
    if (bits & 1) modifiers |= KEY_MOD_SHIFT;
    if (bits & 2) modifiers |= KEY_MOD_ALT;
    if (bits & 4) modifiers |= KEY_MOD_CTRL;
    return modifiers;
}

// The key of a sequence's final letter (after CSI or SS3), TERMINAL_NO_KEY for others.
static int32_t letter_key(uint8_t final) {
    switch (final) {
    case 'A':
        return KEY_UP;
    case 'B':
        return KEY_DOWN;
    case 'C':
        return KEY_RIGHT;
    case 'D':
        return KEY_LEFT;
    case 'H':
        return KEY_HOME;
    case 'F':
        return KEY_END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return KEY_F[final - 'P'];
    default:
        return TERMINAL_NO_KEY;
    }
}

// The key of "CSI n ~".
static int32_t tilde_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return KEY_HOME;
    case 2:
        return KEY_INSERT;
    case 3:
        return KEY_DELETE;
    case 4:
    case 8:
        return KEY_END;
    case 5:
        return KEY_PAGE_UP;
    case 6:
        return KEY_PAGE_DOWN;
    default:
        break;
    }
    if (n >= 11 && n <= 15) return KEY_F[n - 11];
    if (n >= 17 && n <= 21) return KEY_F[n - 12];
    if (n == 23 || n == 24) return KEY_F[n - 13];
    return TERMINAL_NO_KEY;
}

// A sequence after CSI or SS3 that begins at b[start]: parameters and intermediates, then a
// final byte. Returns the bytes of the whole sequence, 0 when it is not finished yet.
static size_t parameterised(const uint8_t* b, size_t n, size_t start, bool csi, TerminalKey* key) {
    int parameters[2] = {0, 0};
    int count = 0;
    bool private_marker = false;
    for (size_t i = start; i < n; ++i) {
        if (i >= LONGEST_SEQUENCE) return i;
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            if (count < 2) parameters[count] = parameters[count] * 10 + (c - '0');
            if (parameters[0] > 9999 || parameters[1] > 9999) return i + 1; // noise
        } else if (c == ';') {
            ++count;
        } else if (c >= 0x3C && c <= 0x3F) {
            private_marker = true; // replies and private sequences: no key
        } else if (c >= 0x20 && c <= 0x2F) {
            private_marker = true; // intermediates: none of the keys have them
        } else if (c >= 0x40 && c <= 0x7E) {
            if (private_marker) return i + 1;
            int modifiers = sequence_modifiers(count >= 1 ? parameters[1] : 1);
            if (c == '~' && csi && parameters[0] == PASTE_START_PARAMETER) {
                *key = {TERMINAL_PASTE_START, 0};
                return i + 1;
            } else if (c == '~' && csi && parameters[0] == PASTE_END_PARAMETER) {
                *key = {TERMINAL_PASTE_END, 0};
                return i + 1;
            } else if (c == '~' && csi) {
                *key = {tilde_key(parameters[0]), modifiers};
            } else if (c == 'Z' && csi) {
                *key = {9, KEY_MOD_SHIFT}; // back tab
            } else {
                // SS3 puts a lone modifier where CSI puts "1;m" (none: no modifier).
                if (!csi && count == 0) modifiers = sequence_modifiers(parameters[0]);
                *key = {letter_key(c), modifiers};
            }
            return i + 1;
        } else {
            return i; // a byte no sequence holds: the sequence ends before it
        }
    }
    return 0;
}

static size_t escape_key(const uint8_t* b, size_t n, bool final, TerminalKey* key) {
    size_t used = 0;
    if (n >= 2 && b[1] == '[') {
        if (n >= 3 && b[2] == 'M') {
            // An X10 mouse report: its three bytes are no keys, whatever they are.
            if (n >= X10_MOUSE_REPORT) return X10_MOUSE_REPORT;
            if (final) return n;
            return 0;
        } else if (n >= 3 && b[2] == '[') {
            // The Linux console's F1 to F5: CSI [ A to CSI [ E.
            if (n >= 4) {
                if (b[3] >= 'A' && b[3] <= 'E') *key = {KEY_F[b[3] - 'A'], 0};
                return 4;
            }
        } else {
            used = parameterised(b, n, 2, true, key);
            if (used != 0) return used;
        }
    } else if (n >= 2 && b[1] == 'O') {
        used = parameterised(b, n, 2, false, key);
        if (used != 0) return used;
    } else if (n >= 2 && b[1] != ESC) {
        // Escape before a key: that key with Alt, as terminals send Meta.
        used = terminal_decode_key(b + 1, n - 1, final, key);
        if (used == 0) return 0;
        if (key->code != TERMINAL_NO_KEY) key->modifiers |= KEY_MOD_ALT;
        return used + 1;
    } else if (n >= 2) {
        *key = {ESC, 0}; // Escape twice: the first is a key of its own
        return 1;
    }
    if (!final) return 0;
    *key = {ESC, 0}; // nothing came to finish it: the Escape key itself
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Functions: exported
// ---------------------------------------------------------------------------------------------

size_t terminal_decode_key(const uint8_t* bytes, size_t length, bool final, TerminalKey* key) {
    *key = {TERMINAL_NO_KEY, 0};
    if (length == 0) return 0;
    uint8_t c = bytes[0];
    if (c == ESC) return escape_key(bytes, length, final, key);
    if (c >= 0x80) return utf8_key(bytes, length, final, key);
    *key = byte_key(c);
    return 1;
}

// From the first Enter among waiting[first ..] that has keys after it, those keys and the Enter
// are pasted: a line and more in one read is no one's typing.
static void mark_lines_pasted(TerminalInput* input, size_t first) {
    std::deque<TerminalKey>& keys = input->waiting;
    for (size_t i = first; i + 1 < keys.size(); ++i) {
        if (keys[i].code != ENTER_KEY) continue;
        for (size_t j = i; j < keys.size(); ++j) keys[j].pasted = true;
        return;
    }
}

size_t terminal_feed_keys(const uint8_t* bytes, size_t length, bool final, TerminalInput* input) {
    size_t first_new = input->waiting.size();
    size_t at = 0;
    while (at < length) {
        TerminalKey key;
        size_t used = terminal_decode_key(bytes + at, length - at, final, &key);
        if (used == 0) break;
        at += used;
        if (key.code == TERMINAL_PASTE_START || key.code == TERMINAL_PASTE_END) {
            input->pasting = key.code == TERMINAL_PASTE_START;
            continue;
        }
        if (key.code == TERMINAL_NO_KEY) continue;
        key.pasted = input->pasting;
        input->waiting.push_back(key);
    }
    mark_lines_pasted(input, first_new);
    terminal_pass_keys(input);
    return at;
}

// The key goes to an open box, or else to the program; Ctrl+Z suspends.
static void give_key(const TerminalKey& key) {
    if (key.code == TERMINAL_SUSPEND) {
        terminal_suspend();
        return;
    }
    if (!terminal_box_key(key)) terminal_send_key(key);
}

bool terminal_pass_keys(TerminalInput* input) {
    // Ctrl+C does not wait behind a paste.
    for (auto k = input->waiting.begin(); k != input->waiting.end();) {
        if (k->code != KEY_BREAK) {
            ++k;
            continue;
        }
        give_key(*k);
        k = input->waiting.erase(k);
    }
    while (!input->waiting.empty()) {
        TerminalKey key = input->waiting.front();
        if (input->dropping && key.code != TERMINAL_SUSPEND) {
            input->waiting.pop_front();
            continue;
        }
        if (!key_paste_may_pass(&input->gate, key.pasted)) return true;
        input->waiting.pop_front();
        give_key(key);
        key_paste_passed(&input->gate, key.pasted, key.code == ENTER_KEY);
        if (key.pasted && !input->waiting.empty()) return true; // the next after the program's pass
    }
    return false;
}

void terminal_send_key(const TerminalKey& key) {
    if (key.code == TERMINAL_NO_KEY) return;
    for (const ModifierKey& m : MODIFIER_KEYS) {
        if (key.modifiers & m.bit) key_press(m.code);
    }
    key_press(key.code);
    key_release(key.code);
    for (int i = static_cast<int>(sizeof MODIFIER_KEYS / sizeof MODIFIER_KEYS[0]) - 1; i >= 0;
         --i) {
        if (key.modifiers & MODIFIER_KEYS[i].bit) key_release(MODIFIER_KEYS[i].code);
    }
}
