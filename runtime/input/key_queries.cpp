// key_queries.cpp - INKEY$ and the key-hit function, read on the program thread.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

// INKEY$. A key with character 0 and scan 0 (the NUL key) gives one zero character; any other
// zero character is an extended key and carries its scan code as the second character.
StringDesc* key_read_inkey() {
    if (pending_error.load() != 0) return string_new(0, 1);
    platform_sleep_ms(0);
    StringDesc* s = string_new(2, 1);
    uint8_t character = 0;
    uint8_t scan = 0;
    if (!key_take_bios_entry(&character, &scan)) {
        s->length = 0;
        return s;
    }
    s->data[0] = character;
    s->data[1] = scan;
    if (character != 0 || scan == 0) s->length = 1;
    return s;
}

// Does not look at pending_error: reading an event is not a statement that can fail.
int32_t key_hit() {
    return key_take_event();
}
