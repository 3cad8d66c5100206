// key_events.cpp - key presses and releases: held keys, the event ring and the BIOS buffer.
#include <mutex>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Head and tail of the BIOS buffer are offsets within the 0x400 area; entries sit at
// 0x41E..0x43D, so the indexes run 0x1E, 0x20, ... 0x3C and 0x3E wraps to 0x1E.
constexpr uint32_t BIOS_AREA = 0x400;
constexpr uint8_t BIOS_KEY_FIRST = 0x1E;
constexpr uint8_t BIOS_KEY_END = 0x3E;
constexpr int32_t LOCK_FIRST = KEY_NUM_LOCK; // modifier and lock keys: 100300 to 100308
constexpr int32_t LOCK_LAST = KEY_LEFT_ALT;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Which modifier pairs are held, each key of a pair counting.
struct HeldModifiers {
    bool shift; // either Shift key
    bool ctrl;  // either Ctrl key
    bool alt;   // either Alt key
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Guards held_keys, the event ring and its indexes, and the BIOS buffer and status bytes in
// conventional_memory. Window, housekeeping and program threads all take it; nothing that can
// block for long runs under it.
static std::mutex key_mutex;
// Keys held down plus the two state markers, in the order they went down.
static std::vector<int32_t> held_keys;
// The event ring: +code press, -code release. Empty when the two indexes are equal.
static int32_t key_event_queue[KEY_EVENT_QUEUE_SIZE];
static int32_t key_queue_write = 0; // next slot the producers fill
static int32_t key_queue_read = 0;  // oldest unread event

std::atomic<int32_t> key_press_seen{0}; // set by every key_press; cleared by SLEEP
void (*key_platform_state)(PlatformKeyState*) = platform_keyboard_state; // tests replace it
std::atomic<void (*)(int32_t)> key_event_observer{nullptr}; // test instrumentation only

// ---------------------------------------------------------------------------------------------
// Functions: held keys (callers hold key_mutex)
// ---------------------------------------------------------------------------------------------

static bool held_locked(int32_t code) {
    for (int32_t k : held_keys) {
        if (k == code) return true;
    }
    return false;
}

static void hold_locked(int32_t code) {
    if (!held_locked(code)) held_keys.push_back(code);
}

// Takes out the first match only and closes the gap, keeping the order of the rest.
static void unhold_locked(int32_t code) {
    for (size_t i = 0; i < held_keys.size(); ++i) {
        if (held_keys[i] == code) {
            held_keys.erase(held_keys.begin() + static_cast<long>(i));
            return;
        }
    }
}

static void toggle_locked(int32_t marker) {
    if (held_locked(marker)) {
        unhold_locked(marker);
    } else {
        hold_locked(marker);
    }
}

static HeldModifiers held_modifiers_locked() {
    return HeldModifiers{held_locked(KEY_LEFT_SHIFT) || held_locked(KEY_RIGHT_SHIFT),
                         held_locked(KEY_LEFT_CTRL) || held_locked(KEY_RIGHT_CTRL),
                         held_locked(KEY_LEFT_ALT) || held_locked(KEY_RIGHT_ALT)};
}

static uint8_t status_bit(int32_t code, int bit) {
    return held_locked(code) ? static_cast<uint8_t>(1u << bit) : 0;
}

static void update_status_locked() {
    HeldModifiers m = held_modifiers_locked();
    uint8_t s1 = status_bit(KEY_RIGHT_SHIFT, 0) | status_bit(KEY_LEFT_SHIFT, 1) | (m.ctrl ? 4 : 0) |
                 (m.alt ? 8 : 0) | status_bit(KEY_SCROLL_LOCK_ON, 4) | status_bit(KEY_NUM_LOCK, 5) |
                 status_bit(KEY_CAPS_LOCK, 6) | status_bit(KEY_INSERT_MODE_ON, 7);
    uint8_t s2 = status_bit(KEY_LEFT_CTRL, 0) | status_bit(KEY_LEFT_ALT, 1) |
                 status_bit(KEY_SYSREQ, 2) | status_bit(KEY_PAUSE, 3) |
                 status_bit(KEY_SCROLL_LOCK, 4) | status_bit(KEY_INSERT, 7);
    uint8_t s3 = status_bit(KEY_RIGHT_CTRL, 0) | status_bit(KEY_RIGHT_ALT, 1) | 0x10;
    conventional_memory[BIOS_KEY_STATUS_1] = s1;
    conventional_memory[BIOS_KEY_STATUS_2] = s2;
    conventional_memory[BIOS_KEY_STATUS_3] = s3;
}

// ---------------------------------------------------------------------------------------------
// Functions: the event ring and the BIOS buffer (callers hold key_mutex)
// ---------------------------------------------------------------------------------------------

// A full ring drops its oldest event by pushing the read index forward.
static void queue_event_locked(int32_t event) {
    int32_t next = (key_queue_write + 1) % KEY_EVENT_QUEUE_SIZE;
    if (next == key_queue_read) key_queue_read = (key_queue_read + 1) % KEY_EVENT_QUEUE_SIZE;
    key_event_queue[key_queue_write] = event;
    key_queue_write = next;
    void (*observer)(int32_t) = key_event_observer.load(std::memory_order_acquire);
    if (observer != nullptr) observer(event);
}

// Only the low byte of a head or tail word counts. A byte outside the entry range (the area is
// all zero until start-up sets it) reads as the first entry, so a stray value can never make
// the buffer write outside its 16 entries.
static uint8_t bios_index(uint32_t offset) {
    uint8_t v = conventional_memory[offset];
    if (v < BIOS_KEY_FIRST || v >= BIOS_KEY_END || (v & 1) != 0) return BIOS_KEY_FIRST;
    return v;
}

static uint8_t bios_advance(uint8_t index) {
    index = static_cast<uint8_t>(index + 2);
    return index == BIOS_KEY_END ? BIOS_KEY_FIRST : index;
}

// A full buffer (15 keys waiting) drops the new key.
static void bios_store_locked(uint8_t character, uint8_t scan) {
    uint8_t head = bios_index(BIOS_KEY_HEAD);
    uint8_t tail = bios_index(BIOS_KEY_TAIL);
    uint8_t next = bios_advance(tail);
    if (next == head) return;
    conventional_memory[BIOS_AREA + tail] = character;
    conventional_memory[BIOS_AREA + tail + 1] = scan;
    conventional_memory[BIOS_KEY_TAIL] = next;
}

static int32_t table_column(const KeyTableRow* row, HeldModifiers m) {
    int32_t v = row->plain;
    if (m.shift) v = row->with_shift;
    if (m.ctrl) v = row->with_ctrl;
    if (m.alt) v = row->with_alt;
    return v;
}

// Applies a column value: 0 stores nothing, 1-255 is the character with the row's scan code,
// 256 and above is an extended code (character 0, scan = v / 256).
static void bios_store_column_locked(const KeyTableRow* row, int32_t v) {
    if (v == 0) return;
    if (v <= 255) {
        bios_store_locked(static_cast<uint8_t>(v), static_cast<uint8_t>(row->scan));
    } else {
        bios_store_locked(0, static_cast<uint8_t>(v / 256));
    }
}

static void bios_fill_locked(int32_t code, bool insert_was_held) {
    int32_t c = code == KEY_NUL ? 0 : code;
    HeldModifiers m = held_modifiers_locked();
    if (c >= 0 && c <= 255) {
        const KeyTableRow* row = key_table_row(c);
        if (row->scan == 0) {
            bios_store_locked(static_cast<uint8_t>(c), 0);
        } else {
            bios_store_column_locked(row, table_column(row, m));
        }
    } else if (c >= 256 && c <= 0xFFFF) {
        const KeyTableRow* row = key_table_row(KEY_EXTENDED_ROW + c / 256);
        if (row->plain == 0) {
            bios_store_locked(0, static_cast<uint8_t>(c / 256));
            return;
        }
        // Auto-repeat presses Insert again without a release: insert mode flips once per hold.
        if (c == KEY_INSERT && !insert_was_held && !m.shift && !m.ctrl && !m.alt) {
            toggle_locked(KEY_INSERT_MODE_ON);
            update_status_locked();
        }
        bios_store_column_locked(row, table_column(row, m));
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: press and release (callers hold key_mutex)
// ---------------------------------------------------------------------------------------------

static bool either_ctrl_locked() {
    return held_locked(KEY_LEFT_CTRL) || held_locked(KEY_RIGHT_CTRL);
}

// Break, Pause, the resume after a pause and Alt+Enter are consumed: true when the key goes no
// further than held_keys.
static bool press_consumed_locked(int32_t code) {
    if (code == KEY_BREAK || (code == KEY_SCROLL_LOCK && either_ctrl_locked())) {
        stop_requested.store(1);
        return true;
    }
    if (code == KEY_PAUSE || (code == KEY_NUM_LOCK && either_ctrl_locked())) {
        paused.fetch_or(1);
        pending_event.store(1);
        return true;
    }
    if ((paused.load() & 1) != 0) {
        paused.fetch_and(static_cast<uint8_t>(~1u));
        return true;
    }
    return code == 13 && (held_locked(KEY_LEFT_ALT) || held_locked(KEY_RIGHT_ALT));
}

static void press_locked(int32_t code) {
    if (code == 0) code = KEY_NUL;
    bool insert_was_held = held_locked(KEY_INSERT);
    bool scroll_was_held = held_locked(KEY_SCROLL_LOCK);
    hold_locked(code);
    if (!press_consumed_locked(code)) {
        queue_event_locked(code);
        bios_fill_locked(code, insert_was_held);
        if (code >= LOCK_FIRST && code <= LOCK_LAST) {
            if (code == KEY_SCROLL_LOCK && !scroll_was_held) toggle_locked(KEY_SCROLL_LOCK_ON);
            update_status_locked();
        }
    }
    key_press_seen.store(1);
}

// Every release is queued, also of keys whose press was consumed.
static void release_locked(int32_t code) {
    if (code == 0) code = KEY_NUL;
    unhold_locked(code);
    queue_event_locked(-code);
    if (code == KEY_INSERT || (code >= LOCK_FIRST && code <= LOCK_LAST)) update_status_locked();
}

// ---------------------------------------------------------------------------------------------
// Functions: exported
// ---------------------------------------------------------------------------------------------

// The common press processing of every source (callbacks, window hook, start-up, lock poll).
// May set stop_requested, paused and pending_event; always sets key_press_seen. Wakes the
// program thread's waits.
void key_press(int32_t code) {
    {
        std::lock_guard<std::mutex> lock(key_mutex);
        press_locked(code);
    }
    runtime_wake();
}

// The common release processing: the key leaves held_keys and its release is always queued.
// Wakes the program thread's waits (the key-hit function reports releases).
void key_release(int32_t code) {
    {
        std::lock_guard<std::mutex> lock(key_mutex);
        release_locked(code);
    }
    runtime_wake();
}

// Released front to back, so the events come in the order the keys went down. Caps Lock and
// Num Lock stand in held_keys for "on", the two markers for their states: those stay.
void key_release_all() {
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(key_mutex);
        std::vector<int32_t> keys = held_keys;
        for (int32_t code : keys) {
            if (code == KEY_CAPS_LOCK || code == KEY_NUM_LOCK || code == KEY_SCROLL_LOCK_ON ||
                code == KEY_INSERT_MODE_ON)
                continue;
            release_locked(code);
            released = true;
        }
        if (released) update_status_locked();
    }
    if (released) runtime_wake();
}

// True when code (a key or a state marker) is in held_keys.
bool key_is_held(int32_t code) {
    std::lock_guard<std::mutex> lock(key_mutex);
    return held_locked(code);
}

// Adds code to held_keys (once) without an event or a status update.
void key_hold(int32_t code) {
    std::lock_guard<std::mutex> lock(key_mutex);
    hold_locked(code);
}

// Removes the first match of code from held_keys without an event or a status update.
void key_unhold(int32_t code) {
    std::lock_guard<std::mutex> lock(key_mutex);
    unhold_locked(code);
}

// Recomputes the three keyboard status bytes as a whole from held_keys.
void key_update_status_bytes() {
    std::lock_guard<std::mutex> lock(key_mutex);
    update_status_locked();
}

// Runs on the main thread before the other threads exist. The presses it makes are taken out
// of the event ring again so that the program sees none of them.
void key_sync_at_startup() {
    PlatformKeyState s{};
    key_platform_state(&s);
    std::lock_guard<std::mutex> lock(key_mutex);
    if (s.scroll_on) hold_locked(KEY_SCROLL_LOCK_ON);
    const struct {
        bool down;
        int32_t code;
    } downs[] = {{s.scroll_down, KEY_SCROLL_LOCK}, {s.left_shift, KEY_LEFT_SHIFT},
                 {s.right_shift, KEY_RIGHT_SHIFT}, {s.left_ctrl, KEY_LEFT_CTRL},
                 {s.right_ctrl, KEY_RIGHT_CTRL},   {s.left_alt, KEY_LEFT_ALT},
                 {s.right_alt, KEY_RIGHT_ALT}};
    for (const auto& d : downs) {
        if (d.down) press_locked(d.code);
    }
    if (s.caps_on) press_locked(KEY_CAPS_LOCK);
    if (s.num_on) press_locked(KEY_NUM_LOCK);
    update_status_locked();
    key_queue_read = key_queue_write;
    conventional_memory[BIOS_KEY_HEAD] = BIOS_KEY_FIRST;
    conventional_memory[BIOS_KEY_HEAD + 1] = 0;
    conventional_memory[BIOS_KEY_TAIL] = BIOS_KEY_FIRST;
    conventional_memory[BIOS_KEY_TAIL + 1] = 0;
}

// Caps Lock and Num Lock switch as a press when turned on and a release when turned off.
// True when the lock changed.
static bool poll_lock_locked(bool on, int32_t code) {
    if (on == held_locked(code)) return false;
    if (held_locked(code)) {
        release_locked(code);
    } else {
        press_locked(code);
    }
    update_status_locked();
    return true;
}

// The system state is read before key_mutex is taken: asking the X server can take a while.
// Wakes the program thread's waits only when a lock key changed.
void key_poll_lock_states() {
    PlatformKeyState s{};
    key_platform_state(&s);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(key_mutex);
        if (s.scroll_on != held_locked(KEY_SCROLL_LOCK_ON)) {
            toggle_locked(KEY_SCROLL_LOCK_ON);
            update_status_locked();
        }
        changed |= poll_lock_locked(s.caps_on, KEY_CAPS_LOCK);
        changed |= poll_lock_locked(s.num_on, KEY_NUM_LOCK);
    }
    if (changed) runtime_wake();
}

// ---------------------------------------------------------------------------------------------
// Functions: the reading side, used by key_queries.cpp on the program thread
// ---------------------------------------------------------------------------------------------

// Oldest event of the ring, 0 when empty.
int32_t key_take_event() {
    std::lock_guard<std::mutex> lock(key_mutex);
    if (key_queue_read == key_queue_write) return 0;
    int32_t event = key_event_queue[key_queue_read];
    key_queue_read = (key_queue_read + 1) % KEY_EVENT_QUEUE_SIZE;
    return event;
}

KeyWaiting key_waiting_counts() {
    std::lock_guard<std::mutex> lock(key_mutex);
    KeyWaiting waiting{};
    waiting.events =
        (key_queue_write - key_queue_read + KEY_EVENT_QUEUE_SIZE) % KEY_EVENT_QUEUE_SIZE;
    uint8_t head = bios_index(BIOS_KEY_HEAD), tail = bios_index(BIOS_KEY_TAIL);
    for (uint8_t at = head; at != tail && waiting.bios_entries < 256; at = bios_advance(at))
        ++waiting.bios_entries;
    return waiting;
}

// Oldest BIOS buffer entry; false (and nothing written) when the buffer is empty.
bool key_take_bios_entry(uint8_t* character, uint8_t* scan) {
    std::lock_guard<std::mutex> lock(key_mutex);
    uint8_t head = bios_index(BIOS_KEY_HEAD);
    if (head == bios_index(BIOS_KEY_TAIL)) return false;
    *character = conventional_memory[BIOS_AREA + head];
    *scan = conventional_memory[BIOS_AREA + head + 1];
    conventional_memory[BIOS_KEY_HEAD] = bios_advance(head);
    return true;
}
