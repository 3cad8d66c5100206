// frame.h - the frame's base: the flags the threads share, wake-ups, the statement protocol,
// errors and their boxes, and the event check.
//
// Every other folder of the runtime builds on this one (only the operating-system layer lies
// below it). The threads talk only through the flags below. Each is a std::atomic so that a
// store on one thread is seen by the others without a data race; every transition that matters
// to another thread is one-way (0 to nonzero), except `paused`, which only the key layer
// changes, and the capture hand-over flags (auto_display, capture_pause), whose handshakes are
// described in screen.h and window.h.
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t CONVENTIONAL_MEMORY_SIZE = 1114099; // one MiB plus 65,523 bytes
// Error numbers raised in more than one place (messages in runtime_error_message).
constexpr int32_t ERROR_RETURN_WITHOUT_GOSUB = 3;
constexpr int32_t ERROR_ILLEGAL_CALL = 5;
constexpr int32_t ERROR_OUT_OF_MEMORY = 7;
constexpr int32_t ERROR_SUBSCRIPT = 9;
constexpr int32_t ERROR_DIVISION_BY_ZERO = 11;
constexpr int32_t ERROR_TYPE_MISMATCH = 13;
constexpr int32_t ERROR_BAD_FILE_NUMBER = 52;
constexpr int32_t ERROR_FILE_NOT_FOUND = 53;
constexpr int32_t ERROR_FILE_ALREADY_OPEN = 55;
constexpr int32_t ERROR_INPUT_PAST_END = 62;
constexpr int32_t ERROR_BAD_FILE_NAME = 64;
constexpr int32_t ERROR_TOO_MANY_FILES = 67;
constexpr int32_t ERROR_PERMISSION_DENIED = 70;
constexpr int32_t ERROR_STACK_SPACE = 256;      // critical
constexpr int32_t CRITICAL_OUT_OF_MEMORY = 257; // critical, "Critical Error #1"
constexpr int32_t ERROR_INVALID_HANDLE = 258;
constexpr int32_t CRITICAL_RANGE_FIRST = 300; // ordinary errors reported with OK only
constexpr int32_t CRITICAL_RANGE_LAST = 313;

// ---------------------------------------------------------------------------------------------
// Globals: the frame flags (all 0 at start-up)
// ---------------------------------------------------------------------------------------------

extern std::atomic<int32_t> pending_event;          // hint: the program thread should run its check
extern std::atomic<uint32_t> pending_error;         // error of the current statement; 0 none
extern std::atomic<int32_t> retry_statement;        // the check asks for the statement again
extern std::atomic<uint32_t> error_line;            // source line of the error being reported
extern std::atomic<uint8_t> paused;                 // bit 0: paused by the Pause key
extern std::atomic<uint8_t> stop_requested;         // the program asks to end (never cleared)
extern std::atomic<int32_t> close_requested;        // bit 0: the user closed the window
extern std::atomic<uint8_t> exit_in_progress;       // the housekeeping thread is ending the process
extern std::atomic<int32_t> threads_stopped;        // bit 0 program parked, bit 1 timer finished
extern std::atomic<int32_t> capture_thread_started; // set just before housekeeping starts
extern std::atomic<int32_t> auto_display;  // 1 automatic, 0 on request, -1 switching (starts 1)
extern std::atomic<int32_t> capture_pause; // 0 run, 1 pause asked, 2 pause granted
extern std::atomic<int32_t> previous_frame_valid; // the newest frame may be the next one\'s base
// Counts what the program did that shows or lasts: drawing, a page, palette, colour or cursor
// changed, a frame asked for, a file deleted. Only the program thread bumps it (wrapping is
// harmless); the key queries compare it from one poll to the next to tell a loop that does
// nothing but wait for a key from one that works between its polls.
extern std::atomic<uint32_t> program_output_serial;

// ---------------------------------------------------------------------------------------------
// Globals: emulated memory and the box hook
// ---------------------------------------------------------------------------------------------

// Emulated PC memory: BIOS data area (keyboard buffer, status bytes, tick count) and the low
// string segment at offset 1,280. Zero-filled at start-up.
extern uint8_t conventional_memory[CONVENTIONAL_MEMORY_SIZE];

// Shows a message box; replaceable so that tests can capture and answer boxes. Defaults to
// platform_message_box. Returns BOX_RESULT_*.
extern int (*runtime_message_box)(const char* text, const char* caption, unsigned style);

// ---------------------------------------------------------------------------------------------
// Wake-ups: waiting threads sleep until something they wait for may have changed
// ---------------------------------------------------------------------------------------------
//
// Whoever changes what another thread may be waiting for (a key press or release, a pause or
// its end, a close, stop or exit request, a parked or finished thread) calls runtime_wake
// after the change. A waiter takes a mark before it looks at its condition and sleeps only
// while nothing has woken since the mark, so a change made after the look is never missed:
//
//     for (;;) {
//         uint32_t mark = runtime_wake_mark();
//         if (condition()) break;
//         runtime_wait_wake(mark, -1);
//     }

// The count of wakes so far, to be taken before looking at the condition waited for.
uint32_t runtime_wake_mark();

// Wakes every thread waiting in runtime_wait_wake or runtime_wait_until. Any thread; cheap
// (one atomic increment and one system call) and never blocks.
void runtime_wake();

// Sleeps until runtime_wake has been called since mark was taken (at once when it already
// has), or timeout_ms milliseconds have passed; no limit when timeout_ms is negative. A signal
// may end the sleep early, so callers look at their condition again.
void runtime_wait_wake(uint32_t mark, int64_t timeout_ms);

// Sleeps until condition() holds (true) or timeout_ms milliseconds have passed (false); no
// limit when negative. condition is read on the calling thread, at the start and after every
// wake, and must only read state whose changes are followed by runtime_wake.
bool runtime_wait_until(bool (*condition)(), int64_t timeout_ms);

// ---------------------------------------------------------------------------------------------
// Statement protocol
// ---------------------------------------------------------------------------------------------

// What a statement body's wrapper returns; nothing else makes one.
struct StatementEnd {};

// The wrapper every statement of a routine is emitted in. With nothing pending it costs one
// relaxed load and one branch; the event check itself re-reads the real conditions.
//
//     RT_STATEMENT(16, x = runtime_check_index(i - 1, 9));
//
// The body runs in a lambda of its own, so no jump can leave it past the event check: a
// break, continue or goto does not compile, nor does a return (the lambda must give a
// StatementEnd). Leave a loop or routine with a condition set in the body and a plain
// statement after it. Inlined, the lambda costs nothing.
#define RT_STATEMENT(line, ...)                                                                    \
    do {                                                                                           \
        [&]() -> StatementEnd {                                                                    \
            __VA_ARGS__;                                                                           \
            return StatementEnd{};                                                                 \
        }();                                                                                       \
    } while (__builtin_expect(pending_event.load(std::memory_order_relaxed) != 0, 0) &&            \
             (runtime_event_check(line), retry_statement.load(std::memory_order_relaxed) != 0))

// Notes that the program did something that shows or lasts (see program_output_serial).
// Program thread; one relaxed load and store, cheap enough for every pixel.
inline void runtime_note_output() {
    program_output_serial.store(program_output_serial.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
}

// A condition counts as true when an error is pending after its evaluation.
#define RT_CONDITION(expr) ((expr) || pending_error.load(std::memory_order_relaxed) != 0)

// The per-statement event check: holds while paused, parks when the process is ending,
// reports a pending error, serves event traps.
void runtime_event_check(int32_t line);

// Raises error number. Critical numbers show their box and end the process at once on the
// calling thread; ordinary ones are recorded for the next event check (the first error of a
// statement wins; 0 or below becomes 5).
void runtime_error(int32_t number);

// True while an error of the current statement is pending. Program thread: a relaxed load of
// its own flag.
inline bool runtime_error_pending() {
    return pending_error.load(std::memory_order_relaxed) != 0;
}

// True when number is one of the critical errors.
bool runtime_error_is_critical(int32_t number);

// The message of an ordinary error number, "Unprintable error" when it has none.
const char* runtime_error_message(int32_t number);

// Builds the box text and caption of the report of error e on line n (buffers of 512 bytes).
void runtime_error_format(uint32_t e, uint32_t n, char* text, char* caption);

// Shows the report of pending_error at error_line. Returns only when the user continues.
void runtime_error_report();

// Stops the program thread for good.
[[noreturn]] void runtime_park();

// Gives armed event traps their turn (none are armed in this system).
void runtime_trap_dispatch();

// SIGFPE handler: raises critical error 11.
void runtime_on_fpe(int signal_number);

// Routine entry of the main routine: extended precision and the SIGFPE handler on the first
// entry in the process.
void runtime_routine_entry();
