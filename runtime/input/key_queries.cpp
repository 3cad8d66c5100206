// key_queries.cpp - INKEY$ and the key-hit function, read on the program thread.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// A program that polls again this soon after its last poll came back empty, and has shown or
// kept nothing since (program_output_serial unchanged), did no work in between: it is only
// waiting for a key. A loop that draws on every pass runs at full speed however short the pass.
constexpr uint64_t QUICK_GAP_US = 20;
// After this many such polls in a row, each further empty poll waits for the key layer.
constexpr uint32_t IDLE_AFTER_POLLS = 8;
// The longest of those waits: a loop that also watches the clock (a key or a time-out) sees
// the time within a couple of milliseconds.
constexpr int64_t IDLE_WAIT_MS = 2;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

std::atomic<uint32_t> key_idle_waits{0};    // see input.h: empty polls that waited
std::atomic<uint32_t> key_program_waits{0}; // see input.h: the program's waits for keys or time

// Each polling thread keeps its own count and times.
// Empty polls in a row, each quick after the one before.
static thread_local uint32_t quick_empty_polls = 0;
// platform_clock_us when the last empty poll returned; 0 after a poll that found something.
static thread_local uint64_t last_empty_poll_us = 0;
// program_output_serial when the last empty poll returned.
static thread_local uint32_t output_at_last_poll = 0;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Counts an empty poll. Once the program does nothing but poll, waits until the key layer
// wakes (a key press or release, a pause, the end of the program) or IDLE_WAIT_MS has passed;
// true when it waited. mark was taken before the poll looked.
static bool wait_if_only_polling(uint32_t mark) {
    uint32_t output = program_output_serial.load(std::memory_order_relaxed);
    if (output != output_at_last_poll) {
        // The program showed or kept something since its last poll: it works between its
        // polls, so neither this gap nor the next needs timing.
        output_at_last_poll = output;
        quick_empty_polls = 0;
        last_empty_poll_us = 0;
        return false;
    }
    uint64_t now = platform_clock_us();
    bool quick = last_empty_poll_us != 0 && now - last_empty_poll_us < QUICK_GAP_US;
    quick_empty_polls = quick ? quick_empty_polls + 1 : 0;
    bool wait = quick_empty_polls >= IDLE_AFTER_POLLS;
    if (wait) {
        key_idle_waits.fetch_add(1, std::memory_order_relaxed);
        key_program_waits.fetch_add(1);
        runtime_wait_wake(mark, IDLE_WAIT_MS);
        now = platform_clock_us();
    }
    last_empty_poll_us = now;
    return wait;
}

// Gives up the rest of the time slice. On a busy machine another process may run for a while
// before the poll comes back; that time is not the program's work, so it does not count in the
// gap between two polls.
static void give_up_time_slice() {
    if (last_empty_poll_us == 0) {
        platform_sleep_ms(0);
        return;
    }
    uint64_t before = platform_clock_us();
    platform_sleep_ms(0);
    last_empty_poll_us += platform_clock_us() - before;
}

// One poll of a key buffer through look (true when it took an entry). A poll that waited
// looks once more, so the key that ended the wait is the answer of this very poll.
template <typename Look> static bool poll_keys(Look look) {
    uint32_t mark = runtime_wake_mark();
    if (look() || (wait_if_only_polling(mark) && look())) {
        quick_empty_polls = 0;
        last_empty_poll_us = 0;
        return true;
    }
    return false;
}

// INKEY$. A key with character 0 and scan 0 (the NUL key) gives one zero character; any other
// zero character is an extended key and carries its scan code as the second character. Each
// poll gives up the rest of the time slice, except when the program only polls: the poll's
// wait gives the processor up then.
StringDesc* key_read_inkey() {
    if (pending_error.load() != 0) return string_new(0, 1);
    if (quick_empty_polls < IDLE_AFTER_POLLS) give_up_time_slice();
    StringDesc* s = string_new(2, 1);
    uint8_t character = 0;
    uint8_t scan = 0;
    if (!poll_keys([&] { return key_take_bios_entry(&character, &scan); })) {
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
    int32_t event = 0;
    poll_keys([&] { return (event = key_take_event()) != 0; });
    return event;
}
