// keys.cpp - the page's key events as PC key codes for the key layer: typed characters as the
// window takes them, the keys that type none by the browser's name for them.
#include "runtime/web/web.h"

#include "runtime/input/input.h"
#include "runtime/window/window.h"

#include <emscripten/emscripten.h>

#include <deque>
#include <string>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// By the KeyboardEvent's code where the side matters (Shift, Ctrl, Alt), else by its key, so
// that the keypad's cursor keys (Num Lock off) give the same codes as the cursor block. Enter,
// Backspace, Tab and Escape are the key layer's rows of their control characters. "Cancel" is
// Ctrl+Pause, as a PC keyboard gives Break. The lock keys are left to the lock poll.
const WebKeyName web_key_names[] = {
    {"ArrowLeft", KEY_LEFT},
    {"ArrowUp", KEY_UP},
    {"ArrowRight", KEY_RIGHT},
    {"ArrowDown", KEY_DOWN},
    {"PageUp", KEY_PAGE_UP},
    {"PageDown", KEY_PAGE_DOWN},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"Insert", KEY_INSERT},
    {"Delete", KEY_DELETE},
    {"F1", KEY_F[0]},
    {"F2", KEY_F[1]},
    {"F3", KEY_F[2]},
    {"F4", KEY_F[3]},
    {"F5", KEY_F[4]},
    {"F6", KEY_F[5]},
    {"F7", KEY_F[6]},
    {"F8", KEY_F[7]},
    {"F9", KEY_F[8]},
    {"F10", KEY_F[9]},
    {"F11", KEY_F[10]},
    {"F12", KEY_F[11]},
    {"ShiftLeft", KEY_LEFT_SHIFT},
    {"ShiftRight", KEY_RIGHT_SHIFT},
    {"ControlLeft", KEY_LEFT_CTRL},
    {"ControlRight", KEY_RIGHT_CTRL},
    {"AltLeft", KEY_LEFT_ALT},
    {"AltRight", KEY_RIGHT_ALT},
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
    {"Escape", 27},
    {"Pause", KEY_PAUSE},
    {"Cancel", KEY_BREAK},
    {nullptr, 0},
};

// Events taken from the ring that wait behind a pasted key the program has not taken yet,
// oldest first, and where the paste stands. The front end's worker's only.
static std::deque<WebEvent> held_events;
static KeyPasteGate paste_gate = {};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE const char* web_key_name_list() {
    // Built on the first call, from the page's thread only.
    static const std::string list = [] {
        std::string text;
        for (const WebKeyName* k = web_key_names; k->name != nullptr; k++) {
            text += k->name;
            text += '\0';
        }
        return text + '\0';
    }();
    return list.data();
}

// The number of named keys, for the index check.
static int32_t key_name_count() {
    int32_t count = 0;
    while (web_key_names[count].name != nullptr) count++;
    return count;
}

// The browser tells Enter, Backspace, Tab and Escape apart from the control characters they
// type, so they go to the key layer as they are: with Ctrl held, Enter stays Enter (the key
// table gives Ctrl+Enter's line feed), where the window's character handling would take a
// control character for a letter typed with Ctrl.
static void take_named_key(int32_t index, bool pressed) {
    static const int32_t count = key_name_count();
    if (index < 0 || index >= count) return;
    int32_t code = web_key_names[index].code;
    if (window_runtime_event(WINDOW_EVENT_KEY, code, pressed ? 1 : -1) == 0) return;
    if (pressed)
        key_press(code);
    else
        key_release(code);
}

void web_take_event(const WebEvent& event) {
    switch (event.kind) {
    case WEB_EVENT_CHARACTER:
        if (event.a >= 1 && event.a <= 255)
            window_key_char(static_cast<uint8_t>(event.a), event.b != 0, event.modifiers);
        break;
    case WEB_EVENT_NAMED_KEY:
        take_named_key(event.a, event.b != 0);
        break;
    case WEB_EVENT_FOCUS_LOST:
        key_release_all();
        break;
    case WEB_EVENT_CLOSE:
        window_runtime_event(WINDOW_EVENT_CLOSE, 0, 0);
        break;
    case WEB_EVENT_PASTED_KEY:
        // A line end is 13, which the window's character handling takes for Enter.
        if (event.a >= 1 && event.a <= 255) {
            window_key_char(static_cast<uint8_t>(event.a), true, 0);
            window_key_char(static_cast<uint8_t>(event.a), false, 0);
        }
        break;
    default:
        break;
    }
}

// What does not wait behind a paste: the page going away or losing the keyboard, and Pause and
// Break, which must reach a program busy with the pasted lines (as Ctrl+C in the terminal).
static bool goes_at_once(const WebEvent& event) {
    if (event.kind == WEB_EVENT_FOCUS_LOST || event.kind == WEB_EVENT_CLOSE) return true;
    if (event.kind != WEB_EVENT_NAMED_KEY) return false;
    static const int32_t count = key_name_count();
    if (event.a < 0 || event.a >= count) return false;
    int32_t code = web_key_names[event.a].code;
    return code == KEY_PAUSE || code == KEY_BREAK;
}

// Gives the held events their turn: each pasted key once the program took the one before it,
// the events after a pasted Enter once the program is back at its prompt. True while some wait.
static bool pass_held_events() {
    while (!held_events.empty()) {
        const WebEvent event = held_events.front();
        bool pasted = event.kind == WEB_EVENT_PASTED_KEY;
        if (!key_paste_may_pass(&paste_gate, pasted)) return true;
        held_events.pop_front();
        web_take_event(event);
        if (pasted || event.kind == WEB_EVENT_CHARACTER || event.kind == WEB_EVENT_NAMED_KEY)
            key_paste_passed(&paste_gate, pasted, pasted && event.a == 13);
        if (pasted && !held_events.empty()) return true; // the next after the program's pass
    }
    return false;
}

bool web_take_waiting_events() {
    uint32_t tail = web_ring_tail.load(std::memory_order_relaxed);
    uint32_t head = web_ring_head.load(std::memory_order_acquire);
    for (; tail != head; tail++) {
        WebEvent event = web_ring[tail % WEB_EVENT_RING_SIZE];
        web_ring_tail.store(tail + 1, std::memory_order_release);
        if (goes_at_once(event) || (held_events.empty() && event.kind != WEB_EVENT_PASTED_KEY &&
                                    !paste_gate.after_pasted_enter))
            web_take_event(event);
        else
            held_events.push_back(event);
    }
    return pass_held_events();
}
