// key_events.cpp - key presses and releases: held keys, the event ring and the BIOS buffer.
#include "runtime/input/input.h"

std::atomic<int32_t> key_press_seen{0};
static int key_no_modifiers() {
    return 0;
}
int (*key_toolkit_modifiers)() = key_no_modifiers;

void key_char_event(uint8_t, bool) {}
void key_special_event(int, bool) {}
void key_press(int32_t) {}
void key_release(int32_t) {}
bool key_is_held(int32_t) {
    return false;
}
void key_hold(int32_t) {}
void key_unhold(int32_t) {}
void key_update_status_bytes() {}
void key_sync_at_startup() {}
void key_poll_lock_states() {}
