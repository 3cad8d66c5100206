// lock_keys.cpp - the lock and modifier keys as the window thread last saw them, for the
// housekeeping thread's poll of the lock keys.
#include "runtime/win32/win32.h"

#include "runtime/platform/platform.h"

#include <atomic>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The keyboard state as the window thread last saw it, one bit per PlatformKeyState field in
// field order. GetKeyState answers for the calling thread's own input, which moves only as that
// thread reads key messages, so the window thread takes it and the housekeeping thread reads it.
// Written by the window thread only.
static std::atomic<uint32_t> key_snapshot{0};
// False until the window thread has taken key_snapshot once; lock_keys asks Windows directly
// before that.
static std::atomic<bool> key_snapshot_taken{false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void win32_take_key_snapshot() {
    PlatformKeyState s;
    platform_keyboard_state(&s);
    const bool fields[] = {s.scroll_on,   s.caps_on,   s.num_on,     s.scroll_down, s.left_shift,
                           s.right_shift, s.left_ctrl, s.right_ctrl, s.left_alt,    s.right_alt};
    uint32_t bits = 0;
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++)
        if (fields[i]) bits |= 1u << i;
    key_snapshot.store(bits, std::memory_order_relaxed);
    key_snapshot_taken.store(true, std::memory_order_release);
}

void win32_lock_keys(PlatformKeyState* out) {
    if (!key_snapshot_taken.load(std::memory_order_acquire)) {
        platform_keyboard_state(out);
        return;
    }
    uint32_t bits = key_snapshot.load(std::memory_order_relaxed);
    bool* fields[] = {&out->scroll_on,  &out->caps_on,     &out->num_on,    &out->scroll_down,
                      &out->left_shift, &out->right_shift, &out->left_ctrl, &out->right_ctrl,
                      &out->left_alt,   &out->right_alt};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++)
        *fields[i] = (bits >> i & 1u) != 0;
}
