// keyboard_state_web.cpp - lock toggles and held modifier keys in the browser, as the page's
// key events last reported them (a page cannot ask the keyboard itself).
#include "runtime/platform/platform.h"

#include <atomic>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The last state the page noted, one bit per PlatformKeyState field in its order. Written by
// the page's thread at every key event, read by start-up and the lock poll.
static std::atomic<uint32_t> noted_state{0};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The record's fields in order, so that one loop packs and unpacks them.
static bool* state_fields(PlatformKeyState* state, int* count) {
    static_assert(sizeof(PlatformKeyState) == 10 * sizeof(bool), "ten flags, nothing else");
    *count = static_cast<int>(sizeof(PlatformKeyState) / sizeof(bool));
    return &state->scroll_on;
}

void platform_keyboard_state_note(const PlatformKeyState* state) {
    PlatformKeyState copy = *state;
    int count = 0;
    bool* fields = state_fields(&copy, &count);
    uint32_t bits = 0;
    for (int i = 0; i < count; i++) bits |= fields[i] ? 1u << i : 0u;
    noted_state.store(bits);
}

void platform_keyboard_state(PlatformKeyState* out) {
    memset(out, 0, sizeof *out);
    uint32_t bits = noted_state.load();
    int count = 0;
    bool* fields = state_fields(out, &count);
    for (int i = 0; i < count; i++) fields[i] = (bits >> i & 1u) != 0;
}
