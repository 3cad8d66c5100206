// terminal_keys_fuzz.cpp - random terminal bytes through the key decoder and into the key layer.
//
// Input: the bytes a terminal sends, cut into reads at every byte 0xFE (which also marks a
// read after which nothing came in time). Each decode must take at least one byte and no more
// than it was given; a read's leftover must be a proper tail; every key the program receives
// must be a known code; pasted keys must all come out once the program takes them.
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/terminal/terminal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint8_t READ_END = 0xFE;
constexpr int MOST_PASSES = 100000; // a paste of the whole input drains well within this

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void check(bool condition) {
    if (!condition) abort();
}

static void quiet_keyboard(PlatformKeyState* out) {
    std::memset(out, 0, sizeof *out);
}

// The program's side: takes every waiting event and BIOS entry, then waits for the next key as
// a prompt does, which lets the key after a pasted Enter go.
static void take_all() {
    while (key_take_event() != 0) {
    }
    uint8_t character, scan;
    while (key_take_bios_entry(&character, &scan)) {
    }
    key_program_waits.fetch_add(1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        key_platform_state = quiet_keyboard;
        key_sync_at_startup();
        ready = true;
    }
    for (size_t i = 0; i < size;) {
        TerminalKey key;
        size_t used = terminal_decode_key(data + i, size - i, true, &key);
        check(used >= 1 && used <= size - i);
        check(key.code == TERMINAL_NO_KEY || key.code == TERMINAL_PASTE_START ||
              key.code == TERMINAL_PASTE_END || key.code == TERMINAL_SUSPEND || key.code > 0);
        i += used;
    }
    TerminalInput input = {};
    std::vector<uint8_t> held;
    for (size_t i = 0; i <= size; ++i) {
        bool end = i == size || data[i] == READ_END;
        if (!end) {
            held.push_back(data[i]);
            continue;
        }
        size_t at = terminal_feed_keys(held.data(), held.size(), true, &input);
        check(at == held.size()); // nothing more comes: every byte is decoded
        held.clear();
        take_all();
    }
    for (int pass = 0; pass < MOST_PASSES && terminal_pass_keys(&input); ++pass) take_all();
    check(input.waiting.empty());
    take_all();
    return 0;
}
