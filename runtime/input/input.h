// input.h - keyboard and pacing: key codes, key events, the BIOS key buffer, INKEY$, the
// key-hit function, the rate limit and SLEEP.
//
// The key layer knows PC key codes only: each front end maps its own key events (a toolkit's
// callbacks, a terminal's bytes) to these codes through the table of scan codes below and calls
// key_press and key_release on its own thread; the housekeeping thread adds the lock keys it
// polls. The program thread reads them. Every operation on the shared key
// state (held_keys, key_event_queue, bios_key_buffer, the status bytes) holds key_mutex.
#pragma once

#include <atomic>
#include <cstdint>

struct StringDesc;
struct PlatformKeyState;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Key codes of the keys that have no character (the modifier and lock keys, Pause, SysRq and
// Break), of the markers held while Scroll Lock or insert mode is on, and of the character 0
// (KEY_NUL: a code of 0 would read as no key).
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
// The table of PC scan codes every front end maps its keys through: the keys that type no
// character, as their extended scan code times 256 (the BIOS buffer gets a zero character and
// that scan code). A front end names no scan code of its own.
constexpr int32_t KEY_HOME = 0x4700;
constexpr int32_t KEY_UP = 0x4800;
constexpr int32_t KEY_PAGE_UP = 0x4900;
constexpr int32_t KEY_LEFT = 0x4B00;
constexpr int32_t KEY_RIGHT = 0x4D00;
constexpr int32_t KEY_END = 0x4F00;
constexpr int32_t KEY_DOWN = 0x5000;
constexpr int32_t KEY_PAGE_DOWN = 0x5100;
constexpr int32_t KEY_INSERT = 0x5200;
constexpr int32_t KEY_DELETE = 0x5300;
constexpr int32_t KEY_F[12] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                               0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600}; // F1 to F12
constexpr int32_t KEY_EVENT_QUEUE_SIZE = 8192; // a full queue drops its oldest event
constexpr int32_t KEY_EXTENDED_ROW = 256;      // key_table_row of PC scan code s is this + s
// Offsets in conventional_memory of the BIOS keyboard data.
constexpr uint32_t BIOS_KEY_STATUS_1 = 0x417;
constexpr uint32_t BIOS_KEY_STATUS_2 = 0x418;
constexpr uint32_t BIOS_KEY_HEAD = 0x41A;
constexpr uint32_t BIOS_KEY_TAIL = 0x41C;
constexpr uint32_t BIOS_KEY_STATUS_3 = 0x496;
constexpr uint32_t BIOS_TICKS = 0x46C;
// Modifier bits, as the front ends report the modifier keys held around a key.
constexpr int KEY_MOD_SHIFT = 1;
constexpr int KEY_MOD_CTRL = 2;
constexpr int KEY_MOD_ALT = 4;
// The longest a key after a pasted Enter waits for the program to wait for a key again, for a
// program that polls without any wait.
constexpr uint64_t PASTE_PROMPT_WAIT_MS = 1000;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// What waits to be taken from the two key buffers.
struct KeyWaiting {
    int32_t events;       // key events (presses and releases)
    int32_t bios_entries; // BIOS buffer entries
};

// Where a front end that gives a pasted block one key at a time stands: a pasted key goes once
// the program has taken every key event of the one before it, and the key after a pasted Enter
// once the program waits for a key again. Zeroed: nothing pasted yet. Owned by the front end's
// thread that passes the keys.
struct KeyPasteGate {
    int32_t events_after_send; // key events waiting just after the last pasted key went
    bool after_pasted_enter;   // the last key given was a pasted Enter
    bool enter_taken;          // ... and the program has taken its key events since
    uint32_t waits_when_taken; // key_program_waits when that was first seen
    uint64_t taken_at_ms;      // platform_clock_ms then
};

// One row of key_table: what a key puts into the BIOS buffer under each modifier.
struct KeyTableRow {
    int32_t scan;       // PC scan code
    int32_t plain;      // 0 nothing; 1-255 character (scan = row's scan); >= 256 0 + v / 256
    int32_t with_shift; // the same encoding, with Shift held
    int32_t with_ctrl;  // the same encoding, with Ctrl held
    int32_t with_alt;   // the same encoding, with Alt held
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

extern std::atomic<int32_t> key_press_seen; // set by every key_press; cleared by SLEEP
extern double limit_last_ms;                // start of the current rate-limit period
// The lock and modifier state of the player's keyboard, read at start-up and by the lock poll:
// the chosen front end's (start-up sets it from the record's lock_keys); tests set their own.
// Starts as platform_keyboard_state.
extern void (*key_platform_state)(PlatformKeyState* out);
// Test instrumentation: when set, called with each event as it enters key_event_queue, on the
// thread that produced it and under key_mutex (it must not call back into the key layer).
// Null in the game. Atomic because a program may set it while key events are arriving.
extern std::atomic<void (*)(int32_t event)> key_event_observer;
// The clock of the rate limit and SLEEP, the sleep of the rate limit, and the wait of a slice
// of SLEEP (which ends early at a key press or the end of the program). Default to
// runtime_clock_ms, platform_sleep_ms and a wait on the runtime's wake-ups; tests set their own
// to make the cadence deterministic.
extern uint64_t (*pacing_clock_ms)();
extern void (*pacing_sleep_ms)(uint32_t ms);
extern void (*pacing_wait_ms)(uint32_t ms);
// Empty polls of INKEY$ and the key-hit function that waited because the program did nothing
// but poll (see key_read_inkey); any thread bumps it, figures and tests read it.
extern std::atomic<uint32_t> key_idle_waits;
// Bumped on the program thread each time it waits for a key or for time to pass: every pass of
// the rate limit, every SLEEP, every wait of a bare polling loop (key_idle_waits). A front end
// that gives a paste one key at a time reads it (any thread): a count that moved after the
// program took every key says the program is back at its loop, waiting for a key again, past
// any emptying of the buffers between two of its prompts.
extern std::atomic<uint32_t> key_program_waits;

// ---------------------------------------------------------------------------------------------
// Key events (front ends' and housekeeping threads; each takes key_mutex)
// ---------------------------------------------------------------------------------------------

// A press of code from any source: held, queued as an event, put into the BIOS buffer by
// key_table, the status bytes updated; Pause, Ctrl+Break and the like set paused,
// stop_requested or pending_event. Always sets key_press_seen and wakes waiting threads.
void key_press(int32_t code);

// A release of code: it leaves the held keys and the release is queued (always); wakes
// waiting threads.
void key_release(int32_t code);

// True when code (a key or a state marker) is held.
bool key_is_held(int32_t code);

// The window lost the keyboard (another window took the focus, the screen was locked): its
// releases go elsewhere, so every key still held is released here as if the player had let go,
// each release queued in the order the keys went down. The lock toggles (Caps Lock and Num Lock
// held while on) and the Scroll Lock and insert-mode markers stay: they are states, not keys,
// and the lock poll keeps them true. Wakes waiting threads when anything was released.
void key_release_all();

// Adds code to the held keys (once), or removes its first match, without an event or a
// status update.
void key_hold(int32_t code);
void key_unhold(int32_t code);

// Recomputes the three keyboard status bytes of the BIOS data area from the held keys.
void key_update_status_bytes();

// Start-up, before the other threads exist: takes the system's lock and modifier state into
// the held keys and status bytes without leaving any event for the program.
void key_sync_at_startup();

// Housekeeping: compares the system's lock and modifier state with the held keys and presses
// or releases what changed; wakes waiting threads only when a lock key changed.
void key_poll_lock_states();

// Row row of the key table: rows 0 to 255 by character, KEY_EXTENDED_ROW + scan code by key.
// A row outside the table reads as an empty row, so callers need no range check.
const KeyTableRow* key_table_row(int32_t row);

// ---------------------------------------------------------------------------------------------
// Keyboard queries (program thread)
// ---------------------------------------------------------------------------------------------

// INKEY$: the oldest BIOS buffer entry as a new temporary of 0, 1 or 2 characters (an extended
// key is a zero character and its scan code; the NUL key one zero character). May move string
// memory. Returns at once, except in a loop that does nothing but poll: once many empty polls
// follow each other within microseconds with nothing drawn, shown or kept in between
// (program_output_serial unchanged), each empty poll waits up to 2 ms for the key layer, so
// that the loop does not spin.
StringDesc* key_read_inkey();

// The key-hit function: the oldest key event, +code for a press, -code for a release, 0 when
// none. Reads even while an error is pending. Waits in a bare polling loop as INKEY$ does.
int32_t key_hit();

// The reading ends of the two buffers, each one step under key_mutex; the queries above are
// built on them. key_take_event gives the oldest event (0 none); key_take_bios_entry the oldest
// BIOS entry, false (nothing written) when the buffer is empty.
int32_t key_take_event();
bool key_take_bios_entry(uint8_t* character, uint8_t* scan);

// How many key events and BIOS buffer entries wait to be taken (any thread).
KeyWaiting key_waiting_counts();

// ---------------------------------------------------------------------------------------------
// Pasted keys (paste.cpp; the front end's thread that passes them)
// ---------------------------------------------------------------------------------------------

// True when the next key may go to the program now: a pasted key (pasted) or any key after a
// pasted Enter only once the program has taken every key event of the last pasted key (or,
// reading only the BIOS buffer, has emptied that buffer); the key after a pasted Enter only
// once the program, having taken the Enter, has gone on to wait for a key or for time
// (key_program_waits moved), or PASTE_PROMPT_WAIT_MS passed without that: a program that
// empties the key buffers before its next prompt would take it meanwhile. Typed keys go at
// once otherwise. Call it again (every few milliseconds) while it says no.
bool key_paste_may_pass(KeyPasteGate* gate, bool pasted);

// Notes that a key went to the program right after key_paste_may_pass allowed it: pasted, and
// whether it was Enter (13).
void key_paste_passed(KeyPasteGate* gate, bool pasted, bool enter);

// ---------------------------------------------------------------------------------------------
// Pacing (program thread)
// ---------------------------------------------------------------------------------------------

// The rate limit: returns once 1/rate seconds have passed since the previous pass, keeping the
// passes evenly spaced (a pass late by more than 16 ms restarts the cadence). Error 5 for a
// rate <= 0 or below one pass a minute. Nothing while an error is pending.
void runtime_limit_rate(double rate);

// SLEEP seconds: waits until any key press (the key stays in the buffers), the end of the
// program, or the duration (given 1 and positive) has passed; without one only a key or the
// end ends it. Runs the event check between slices. Nothing while an error is pending.
void runtime_sleep(int32_t seconds, int32_t given);
