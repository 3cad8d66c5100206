// input.h - keyboard and pacing: key codes, key events, the BIOS key buffer, INKEY$, the
// key-hit function, the rate limit, SLEEP and display control.
//
// Key events arrive on the window thread (toolkit callbacks and hooks) and on the housekeeping
// thread (lock-key polling); the program thread reads them. Every operation on the shared key
// state (held_keys, key_event_queue, bios_key_buffer, the status bytes) holds key_mutex.
#pragma once

#include <atomic>
#include <cstdint>

struct StringDesc;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t KEY_PAUSE = 100019;
constexpr int32_t KEY_NUM_LOCK = 100300;
constexpr int32_t KEY_CAPS_LOCK = 100301;
constexpr int32_t KEY_SCROLL_LOCK = 100302;
constexpr int32_t KEY_RIGHT_SHIFT = 100303;
constexpr int32_t KEY_LEFT_SHIFT = 100304;
constexpr int32_t KEY_RIGHT_CTRL = 100305;
constexpr int32_t KEY_LEFT_CTRL = 100306;
constexpr int32_t KEY_RIGHT_ALT = 100307;
constexpr int32_t KEY_LEFT_ALT = 100308;
constexpr int32_t KEY_SYSREQ = 100317;
constexpr int32_t KEY_BREAK = 100318;
constexpr int32_t KEY_SCROLL_LOCK_ON = 200011;
constexpr int32_t KEY_INSERT_MODE_ON = 200012;
constexpr int32_t KEY_NUL = 200013;
constexpr int32_t KEY_INSERT = 0x5200;
constexpr int32_t KEY_DELETE = 0x5300;
constexpr int32_t KEY_EVENT_QUEUE_SIZE = 8192;
// Offsets in conventional_memory of the BIOS keyboard data.
constexpr uint32_t BIOS_KEY_STATUS_1 = 0x417;
constexpr uint32_t BIOS_KEY_STATUS_2 = 0x418;
constexpr uint32_t BIOS_KEY_HEAD = 0x41A;
constexpr uint32_t BIOS_KEY_TAIL = 0x41C;
constexpr uint32_t BIOS_KEY_STATUS_3 = 0x496;
constexpr uint32_t BIOS_TICKS = 0x46C;
// Toolkit modifier bits, as the toolkit reports them.
constexpr int KEY_MOD_SHIFT = 1;
constexpr int KEY_MOD_CTRL = 2;
constexpr int KEY_MOD_ALT = 4;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One row of key_table: what a key puts into the BIOS buffer under each modifier.
struct KeyTableRow {
    int32_t scan;        // PC scan code
    int32_t plain;       // 0 nothing; 1-255 character (scan = row's scan); >= 256 0 + v / 256
    int32_t with_shift;
    int32_t with_ctrl;
    int32_t with_alt;
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

extern std::atomic<int32_t> key_press_seen;  // set by every key_press; cleared by SLEEP
extern std::atomic<int32_t> auto_display;    // 1 automatic, 0 on request, -1 switching
extern double limit_last_ms;                 // start of the current rate-limit period
// The toolkit's modifier state (KEY_MOD_* bits), read by key_char_event. The window sets it
// to the toolkit's query; tests set their own.
extern int (*key_toolkit_modifiers)();

// ---------------------------------------------------------------------------------------------
// Key events (window and housekeeping threads)
// ---------------------------------------------------------------------------------------------

void key_char_event(uint8_t code, bool pressed);
void key_special_event(int toolkit_key, bool pressed);
void key_press(int32_t code);
void key_release(int32_t code);
bool key_is_held(int32_t code);
void key_hold(int32_t code);
void key_unhold(int32_t code);
void key_update_status_bytes();
void key_sync_at_startup();
void key_poll_lock_states();
const KeyTableRow* key_table_row(int32_t row);  // rows 0-255 characters, 256 + scan

// ---------------------------------------------------------------------------------------------
// Keyboard queries (program thread)
// ---------------------------------------------------------------------------------------------

StringDesc* key_read_inkey();  // INKEY$: a new temporary of 0, 1 or 2 characters
int32_t key_hit();             // oldest event: +code press, -code release, 0 none

// ---------------------------------------------------------------------------------------------
// Pacing and display control (program thread)
// ---------------------------------------------------------------------------------------------

void runtime_limit_rate(double rate);
void runtime_sleep(int32_t seconds, int32_t given);
void frame_display();
void frame_auto_display();
