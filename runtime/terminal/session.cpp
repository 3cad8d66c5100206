// session.cpp - the terminal from start to end: its front-end record, raw mode and the
// alternate screen, the key loop, the output thread, and the terminal given back on every way
// out of the process.
#include "runtime/terminal/terminal.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cerrno>
#include <csignal> // the signals' numbers; the operating-system layer handles them
#include <cstdio>
#include <cstring>
#include <iterator>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;
constexpr size_t INPUT_BUFFER = 512;
// How long giving the terminal back waits for the output thread to finish a write, and then
// for each of its two tries to write its sequence: a terminal that reads nothing must not
// keep the process alive.
constexpr int GIVE_BACK_WAIT_MS = 100;
constexpr int GIVE_BACK_WRITE_MS = 150;
// The output thread's wait for a terminal that takes no more bytes, between looks at whether
// it is still to write.
constexpr int OUTPUT_STALL_MS = 100;
// The key loop's look at whether the program took the last pasted key.
constexpr int PASTE_PASS_MS = 5;
// What a stop names its state: the terminal held by the game, lent back to the shell during a
// stop, or given back for good.
constexpr int TERMINAL_HELD = 0;
constexpr int TERMINAL_LENT = 1;
constexpr int TERMINAL_RETURNED = 2;
// Signals whose default action ends the process: the terminal is given back, then the signal
// does what it did before. The real-time signals are added at run time; SIGFPE stays with the
// program thread (a division by zero has its own box) and SIGPIPE is ignored (a write to a
// terminal gone fails instead).
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGQUIT, SIGSEGV, SIGBUS,    SIGABRT, SIGILL,
                                  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                  SIGXFSZ, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGIO,   SIGPWR};
// Signals raised by the thread itself on a fault, which the output thread keeps taking; and
// the stops from a background terminal, which must stop it where it is.
constexpr int OWN_THREAD_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL,  SIGABRT,
                                      SIGTRAP, SIGSYS, SIGTTOU, SIGTTIN};
constexpr size_t GIVE_BACK_LIMIT = 512; // bytes of the give-back sequence

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// TERMINAL_HELD, _LENT or _RETURNED; the output thread writes only while held.
static std::atomic<int> terminal_state{TERMINAL_HELD};
// Set once the give-back sequence went out whole for good.
static std::atomic<bool> restore_done{false};
// Set when the terminal has gone away (hang-up, end of input, a failed write).
static std::atomic<bool> terminal_lost{false};
// The thread id of the one thread writing to the terminal now, 0 for none: the output thread
// for each write, the give-back for its writes. A signal handler on the thread that holds it
// may write too: it runs between that thread's writes.
static std::atomic<int> output_writer{0};
// A descriptor of the terminal of its own, not blocking (the shell's shares none of its
// flags); OUTPUT_FD when none could be opened.
static int output_fd = OUTPUT_FD;
// The give-back sequence for the page shown (its rows decide where the cursor is left), in two
// slots: the output thread writes the one not in use and then makes it the one in use, so a
// signal handler always reads a whole sequence.
static char give_back_texts[2][GIVE_BACK_LIMIT];
static std::atomic<size_t> give_back_lengths[2];
static std::atomic<int> give_back_slot{0};
// Set by SIGWINCH and SIGCONT for the output thread (which also reads the size on every pass).
static std::atomic<int> resize_pending{1};
static std::atomic<int> resume_pending{0};
// Set by the output thread while the terminal is too small for the page: keys are dropped.
static std::atomic<bool> too_small{false};
// The terminal's escape sequences; set before the output thread starts, read by it only.
static TerminalCodes codes;
// How long a lone Escape byte waits for the rest of a sequence (ESCDELAY); set at open.
static int escape_delay_ms = ESCAPE_ALONE_MS;
// Set when SIGTSTP was not ignored at start: Ctrl+Z then stops the game.
static std::atomic<bool> stops_taken{false};
// Never changes: the key loop sleeps on it for good once the terminal has gone.
static std::atomic<uint32_t> never_woken{0};

static void no_lock_keys(PlatformKeyState* out);
const FrontEnd terminal_front_end = {
    terminal_prepare,     // prepare: SIGFPE kept off the threads to come
    terminal_take_page,   // take_page: the terminal shows pages itself
    nullptr,              // frame_published: no frames
    terminal_open,        // run
    terminal_message_box, // message_box
    no_lock_keys,         // lock_keys
    terminal_restore,     // give_back
};

// ---------------------------------------------------------------------------------------------
// Functions: before the threads
// ---------------------------------------------------------------------------------------------

// The lock keys of the terminal's keyboard cannot be read; an X server's may belong to
// someone else. The program sees them all off.
static void no_lock_keys(PlatformKeyState* out) {
    std::memset(out, 0, sizeof *out);
}

void terminal_prepare() {
    // A division by zero is the program thread's (it unblocks the signal for itself); sent
    // from outside, it must not land on the key loop, which would then never answer its box.
    platform_signal_block(SIGFPE);
}

// ---------------------------------------------------------------------------------------------
// Functions: writing and giving back (async-signal-safe where a handler calls them)
// ---------------------------------------------------------------------------------------------

// Waits up to wait_ms (for good when negative) to be the one writer. True when the caller may
// write; *owned then says whether it must release_output afterwards (not when it held it
// already, as a handler interrupting the writer does).
static bool claim_output(int wait_ms, bool* owned) {
    int me = platform_thread_id();
    *owned = false;
    if (output_writer.load() == me) return true;
    int64_t deadline = static_cast<int64_t>(platform_clock_ms()) + wait_ms;
    for (;;) {
        int none = 0;
        if (output_writer.compare_exchange_strong(none, me)) {
            *owned = true;
            return true;
        }
        if (wait_ms >= 0 && static_cast<int64_t>(platform_clock_ms()) >= deadline) return false;
        platform_sleep_ms(1);
    }
}

static void release_output(bool owned) {
    if (owned) output_writer.store(0);
}

// Writes all of text within ms, waiting for room between writes. True when all went out.
static bool write_within(const char* text, size_t length, int ms) {
    int64_t deadline = static_cast<int64_t>(platform_clock_ms()) + ms;
    while (length > 0) {
        int64_t n = platform_terminal_write(output_fd, text, length);
        if (n > 0) {
            text += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n == PLATFORM_TERMINAL_GONE) return false;
        int64_t left = deadline - static_cast<int64_t>(platform_clock_ms());
        if (left <= 0) return false;
        platform_terminal_wait_writable(output_fd, static_cast<int>(left));
    }
    return true;
}

// The settings first (they need no room in the terminal), then the sequence. A terminal that
// takes no more within the time holds only stale frames it has not read: they are dropped,
// which makes room for the sequence, written whole once more (its first byte cancels any
// sequence cut short). True when it went out whole.
static bool give_terminal_back() {
    bool owned = false;
    claim_output(GIVE_BACK_WAIT_MS, &owned);
    platform_terminal_restore(INPUT_FD);
    int slot = give_back_slot.load();
    const char* text = give_back_texts[slot];
    size_t length = give_back_lengths[slot].load();
    bool whole = write_within(text, length, GIVE_BACK_WRITE_MS);
    if (!whole) {
        platform_terminal_drop_output(OUTPUT_FD);
        whole = write_within(text, length, GIVE_BACK_WRITE_MS);
    }
    release_output(owned);
    return whole;
}

bool terminal_gone() {
    return terminal_state.load() == TERMINAL_RETURNED || terminal_lost.load();
}

void terminal_restore() {
    if (restore_done.load()) return;
    terminal_state.store(TERMINAL_RETURNED);
    if (give_terminal_back()) restore_done.store(true);
}

// Output thread: the give-back sequence for a page of page_rows rows, made the one in use.
static void prepare_give_back(int32_t page_rows) {
    std::string text;
    terminal_give_back_text(codes, page_rows, &text);
    if (text.size() > GIVE_BACK_LIMIT) text = "\x18" + codes.reset + codes.give_back;
    int slot = 1 - give_back_slot.load();
    size_t length = std::min(text.size(), GIVE_BACK_LIMIT);
    std::memcpy(give_back_texts[slot], text.data(), length);
    give_back_lengths[slot].store(length);
    give_back_slot.store(slot);
}

// Output thread: writes text a piece at a time while the terminal is held, never blocking in
// a write, so that giving the terminal back never waits for a terminal that reads nothing.
static void write_output(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        if (terminal_lost.load()) return;
        bool owned = false;
        claim_output(-1, &owned);
        if (terminal_state.load() != TERMINAL_HELD) {
            release_output(owned);
            return;
        }
        int64_t n = platform_terminal_write(output_fd, text.data() + at, text.size() - at);
        release_output(owned);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n == PLATFORM_TERMINAL_AGAIN) {
            platform_terminal_wait_writable(output_fd, OUTPUT_STALL_MS);
        } else {
            terminal_lost.store(true);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: signals
// ---------------------------------------------------------------------------------------------

static void wake_output_thread() {
    terminal_wake_word.fetch_add(1);
    platform_wake_all(&terminal_wake_word);
}

// The terminal has gone away: as when the window is closed; an open box is closed with it.
static void on_hang_up(int) {
    terminal_lost.store(true);
    close_requested.fetch_or(1);
    runtime_wake();
    terminal_box_abandon();
}

// An interrupt sent from outside (the key itself arrives as a byte): as Ctrl+Break, also
// while a box is open.
static void on_interrupt(int) {
    stop_requested.store(1);
    runtime_wake();
    terminal_box_abandon();
}

static void on_resize(int) {
    resize_pending.store(1);
    wake_output_thread();
}

// Back from a stop: whoever had the terminal meanwhile may have changed its settings.
static void on_continue(int) {
    resume_pending.store(1);
    wake_output_thread();
}

// A stop (SIGTSTP, Ctrl+Z): the terminal is lent back, the process stops as it would have,
// and once it goes on the output thread takes the terminal again and draws it whole.
static void on_stop(int) {
    int errno_before = errno;
    int held = TERMINAL_HELD;
    bool lent = terminal_state.compare_exchange_strong(held, TERMINAL_LENT);
    if (lent) give_terminal_back();
    platform_signal_handle(SIGTSTP, nullptr);
    platform_signal_raise(SIGTSTP);
    platform_signal_unblock(SIGTSTP); // the process stops here until SIGCONT
    platform_signal_handle(SIGTSTP, on_stop);
    if (lent) {
        resume_pending.store(1);
        wake_output_thread();
    }
    errno = errno_before;
}

void terminal_suspend() {
    if (stops_taken.load()) platform_signal_raise(SIGTSTP);
}

// Gives the terminal back, gives the signal back what it did before and sends it again: it is
// delivered with that action once this handler returns, before a fault could happen again (and
// a fault signal sent from outside would not).
static void on_ending_signal(int signal_number) {
    int errno_before = errno;
    terminal_restore();
    platform_signal_give_back(signal_number);
    platform_signal_raise(signal_number);
    errno = errno_before;
}

// The ending signals go to on_ending_signal, unless they were ignored when the game started.
static void install_signal_handlers() {
    for (int signal_number : ENDING_SIGNALS) platform_signal_take(signal_number, on_ending_signal);
    int first = 0, last = -1;
    platform_signal_realtime(&first, &last);
    for (int signal_number = first; signal_number <= last; ++signal_number)
        platform_signal_take(signal_number, on_ending_signal);
    platform_signal_handle(SIGHUP, on_hang_up);
    platform_signal_handle(SIGINT, on_interrupt);
    platform_signal_handle(SIGWINCH, on_resize);
    platform_signal_handle(SIGCONT, on_continue);
    if (platform_signal_take(SIGTSTP, on_stop)) stops_taken.store(true);
    platform_signal_ignore(SIGPIPE); // a terminal gone makes writes fail instead
}

// ---------------------------------------------------------------------------------------------
// Functions: the output thread
// ---------------------------------------------------------------------------------------------

// The signals from outside go to the other threads, so that no handler runs between this
// thread's looks at the terminal's state and its writes.
static void keep_signals_away() {
    platform_signals_block_all_but(OWN_THREAD_SIGNALS, std::size(OWN_THREAD_SIGNALS));
}

// Sleeps until there is something to do; turns the newest page into cells and writes what
// changed, or, in a terminal too small for the page, one line asking for more room.
static void output_thread() {
    platform_thread_name("hd-terminal");
    keep_signals_away();
    PageCopy page = {}, previous = {};
    bool have_previous = false;
    uint32_t count = 0;
    PageCells screen = {};
    TerminalShown shown = {};
    int32_t columns = 0, rows = 0;
    int32_t give_back_rows = 0; // the page rows the give-back sequence is made for
    uint32_t box_drawn = 0;     // terminal_box_serial when the screen was last drawn
    PageCells composed = {};
    std::string out;
    for (;;) {
        uint32_t mark = terminal_wake_word.load();
        out.clear();
        bool redraw = false;
        if (resume_pending.exchange(0) != 0) {
            int lent = TERMINAL_LENT;
            if (terminal_state.load() == TERMINAL_HELD ||
                terminal_state.compare_exchange_strong(lent, TERMINAL_HELD)) {
                platform_terminal_raw(INPUT_FD);
                out += codes.take + codes.clear;
                redraw = true;
            }
        }
        // The size is read on every pass, not only after SIGWINCH: while the game is stopped
        // the shell gets that signal, and a page drawn wider than the terminal wraps its rows
        // where the terminal has no rmam (tmux, screen). 0 x 0 when the size cannot be read:
        // the page is then drawn regardless.
        int32_t now_columns = 0, now_rows = 0;
        platform_terminal_size(OUTPUT_FD, &now_columns, &now_rows);
        if (resize_pending.exchange(0) != 0 || now_columns != columns || now_rows != rows) {
            columns = now_columns;
            rows = now_rows;
            redraw = true;
        }
        bool fresh = terminal_newest_page(&page, &count);
        if (fresh) {
            screen_page_cells(page, have_previous ? &previous : nullptr, &screen);
            std::swap(page, previous);
            have_previous = true;
        }
        uint32_t box_serial = terminal_box_serial.load();
        bool box_changed = box_serial != box_drawn;
        box_drawn = box_serial;
        if (box_changed && screen.columns == 0) {
            // A box before the first page: over the blank start-up screen.
            screen.columns = 80;
            screen.rows = 25;
            screen.cells.assign(80 * 25, ScreenCell{' ', 0, 0, 0});
        }
        if ((fresh || redraw || box_changed) && screen.columns > 0) {
            composed = screen;
            terminal_box_paint(&composed);
            if (!terminal_fits(screen, columns, rows)) {
                if (!too_small.load() || redraw || shown.columns != screen.columns ||
                    shown.rows != screen.rows) {
                    too_small.store(true);
                    terminal_draw_too_small(composed, columns, codes, &out);
                    shown = {};
                    shown.columns = screen.columns; // remembers which page the line is about
                    shown.rows = screen.rows;
                }
            } else {
                if (redraw || too_small.load()) shown = {};
                too_small.store(false);
                terminal_draw(composed, codes, &shown, &out);
            }
            if (screen.rows != give_back_rows) {
                give_back_rows = screen.rows;
                prepare_give_back(give_back_rows);
            }
        }
        write_output(out);
        platform_wait_word(&terminal_wake_word, mark, -1);
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: the key loop
// ---------------------------------------------------------------------------------------------

// The terminal is gone: the program ends as when its window is closed; this thread waits for
// the end.
[[noreturn]] static void input_lost() {
    on_hang_up(SIGHUP);
    for (;;) platform_wait_word(&never_woken, 0, -1);
}

// Reads standard input for good. A sequence cut off at the end of a read waits for the rest;
// when nothing more comes within the Escape delay, what is held is decoded as it stands (a
// lone Escape byte is then the Escape key). Pasted keys waiting for the program are looked
// at every few milliseconds.
[[noreturn]] static void key_loop() {
    uint8_t buffer[INPUT_BUFFER];
    size_t held = 0;
    TerminalInput input = {};
    for (;;) {
        input.dropping = too_small.load();
        bool waiting = terminal_pass_keys(&input);
        int timeout = held > 0 ? escape_delay_ms : waiting ? PASTE_PASS_MS : -1;
        int64_t n = platform_terminal_read(INPUT_FD, buffer + held, sizeof buffer - held, timeout);
        if (n == PLATFORM_TERMINAL_AGAIN) continue;
        if (n == PLATFORM_TERMINAL_GONE) input_lost();
        bool final = n == PLATFORM_TERMINAL_TIMED_OUT;
        if (!final) {
            held += static_cast<size_t>(n);
        } else if (held == 0) {
            continue;
        }
        input.dropping = too_small.load();
        size_t at = terminal_feed_keys(buffer, held, final, &input);
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
}

void terminal_open(int, char**) {
    const char* term = getenv("TERM");
    if (!terminal_read_codes(term, getenv("NO_COLOR"), getenv("COLORTERM"), &codes)) {
        fprintf(stderr,
                "The terminal (TERM=%s) cannot place the cursor: the game needs one that can, or "
                "an X display.\n",
                term != nullptr ? term : "");
        platform_exit(1);
    }
    escape_delay_ms = terminal_escape_delay(getenv(ESCAPE_DELAY_VARIABLE));
    if (!platform_terminal_save(INPUT_FD)) {
        fprintf(stderr, "The terminal's settings cannot be read: %s\n", strerror(errno));
        platform_exit(1);
    }
    output_fd = platform_terminal_open_output(OUTPUT_FD);
    prepare_give_back(0);
    install_signal_handlers();
    if (!platform_terminal_raw(INPUT_FD)) {
        fprintf(stderr, "The terminal cannot be put in raw mode: %s\n", strerror(errno));
        platform_exit(1);
    }
    write_output(codes.take + codes.clear);
    platform_thread_start(output_thread);
    key_loop();
}
