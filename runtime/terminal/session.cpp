// session.cpp - the terminal from start to end: the choice at start-up, raw mode and the
// alternate screen, the key loop, the output thread, and the terminal given back on every way
// out of the process.
#include "runtime/terminal/terminal.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;
constexpr size_t INPUT_BUFFER = 512;
// How long the exit waits for a write of the output thread to finish before it restores the
// terminal anyway (a terminal that stopped reading must not keep the process alive).
constexpr int EXIT_WAIT_MS = 200;
// Alternate screen, no line wrap at the right edge, no cursor, a clear screen.
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: it ends any escape sequence a write cut short, so the rest is read as meant.
constexpr char RESTORE_SEQUENCE[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Signals after which the process ends: the terminal is restored, then the signal does what
// it did before.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGILL};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The terminal's settings as they were found; written once before any handler is installed
// and before settings_found is set, which the exit hook reads on any thread.
static struct termios found_settings;
static std::atomic<bool> settings_found{false};
// Set by the first restore; the output thread writes nothing afterwards.
static std::atomic<bool> restored{false};
// Set when the terminal has gone away (hang-up, end of input, a failed write).
static std::atomic<bool> terminal_lost{false};
// A write of the output thread and the restore at exit never interleave.
static std::mutex output_mutex;
// Set by SIGWINCH and SIGCONT for the output thread.
static std::atomic<int> resize_pending{1};
static std::atomic<int> resume_pending{0};
// COLORTERM says the terminal takes 24-bit colours; set before the output thread starts.
static bool true_colour = false;
// What each ending signal did before the terminal's handler took it; set before installing.
static struct sigaction earlier_actions[sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]];
// Never changes: the key loop sleeps on it for good once the terminal has gone.
static std::atomic<uint32_t> never_woken{0};

static void no_lock_keys(PlatformKeyState* out);
static void restore_at_exit();
const FrontEnd terminal_front_end = {
    nullptr,              // prepare: nothing before the threads
    terminal_take_page,   // take_page: the terminal shows pages itself
    nullptr,              // frame_published: no frames
    terminal_open,        // run
    terminal_message_box, // message_box
    no_lock_keys,         // lock_keys
    restore_at_exit,      // give_back
};

// ---------------------------------------------------------------------------------------------
// Functions: writing and restoring
// ---------------------------------------------------------------------------------------------

// Writes all of text; false when the terminal refuses (gone, or broken).
static bool write_all(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(OUTPUT_FD, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool terminal_gone() {
    return restored.load() || terminal_lost.load();
}

void terminal_restore() {
    if (restored.exchange(true)) return;
    write_all(RESTORE_SEQUENCE, sizeof RESTORE_SEQUENCE - 1);
    if (settings_found) tcsetattr(INPUT_FD, TCSANOW, &found_settings);
}

// The lock keys of the terminal's keyboard cannot be read; an X server's may belong to
// someone else. The program sees them all off.
static void no_lock_keys(PlatformKeyState* out) {
    std::memset(out, 0, sizeof *out);
}

// The exit hook: waits a little for a write in progress, so that the restore does not land in
// the middle of it, and keeps the output thread from writing again. Nothing to give back
// before terminal_open took the terminal.
static void restore_at_exit() {
    if (!settings_found.load()) return;
    bool held = false;
    for (int waited = 0; waited < EXIT_WAIT_MS && !(held = output_mutex.try_lock()); ++waited)
        platform_sleep_ms(1);
    terminal_restore();
    if (held) output_mutex.unlock();
}

static void write_output(const std::string& text) {
    if (text.empty() || terminal_lost.load()) return;
    std::lock_guard<std::mutex> hold(output_mutex);
    if (restored.load()) return;
    if (!write_all(text.data(), text.size())) terminal_lost.store(true);
}

// The raw settings: bytes one by one as typed, nothing echoed, no signals from keys (Ctrl+C
// arrives as a byte and becomes Ctrl+Break), no translation of output.
static bool enter_raw_mode() {
    struct termios raw = found_settings;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(INPUT_FD, TCSANOW, &raw) == 0;
}

// ---------------------------------------------------------------------------------------------
// Functions: signals
// ---------------------------------------------------------------------------------------------

static void wake_output_thread() {
    terminal_wake_word.fetch_add(1);
    platform_wake_all(&terminal_wake_word);
}

// The terminal has gone away: as when the window is closed.
static void on_hang_up(int) {
    terminal_lost.store(true);
    close_requested.fetch_or(1);
    runtime_wake();
}

// An interrupt sent from outside (the key itself arrives as a byte): as Ctrl+Break.
static void on_interrupt(int) {
    stop_requested.store(1);
    runtime_wake();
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

// Restores the terminal, gives the signal back what it did before and sends it again: it is
// delivered with that action once this handler returns, before a fault could happen again (and
// a fault signal sent from outside would not).
static void on_ending_signal(int signal_number) {
    int errno_before = errno;
    terminal_restore();
    for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i) {
        if (ENDING_SIGNALS[i] == signal_number)
            sigaction(signal_number, &earlier_actions[i], nullptr);
    }
    raise(signal_number);
    errno = errno_before;
}

static void install_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

static void install_signal_handlers() {
    for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i) {
        sigaction(ENDING_SIGNALS[i], nullptr, &earlier_actions[i]);
        install_handler(ENDING_SIGNALS[i], on_ending_signal);
    }
    install_handler(SIGHUP, on_hang_up);
    install_handler(SIGINT, on_interrupt);
    install_handler(SIGWINCH, on_resize);
    install_handler(SIGCONT, on_continue);
    signal(SIGPIPE, SIG_IGN); // a terminal gone makes writes fail instead
}

// ---------------------------------------------------------------------------------------------
// Functions: the output thread
// ---------------------------------------------------------------------------------------------

// The terminal's size; 0 x 0 when it cannot be read (the page is then drawn regardless).
static void terminal_size(int32_t* columns, int32_t* rows) {
    struct winsize size = {};
    if (ioctl(OUTPUT_FD, TIOCGWINSZ, &size) != 0) size = {};
    *columns = size.ws_col;
    *rows = size.ws_row;
}

// Sleeps until there is something to do; turns the newest page into cells and writes what
// changed, or, in a terminal too small for the page, one line asking for more room.
static void output_thread() {
    platform_thread_name("hd-terminal");
    TerminalPage page = {}, previous = {};
    bool have_previous = false;
    uint32_t count = 0;
    TerminalScreen screen = {};
    TerminalShown shown = {};
    int32_t columns = 0, rows = 0;
    bool asked_for_room = false;
    uint32_t box_drawn = 0; // terminal_box_serial when the screen was last drawn
    TerminalScreen composed = {};
    std::string out;
    for (;;) {
        uint32_t mark = terminal_wake_word.load();
        out.clear();
        bool redraw = false;
        if (resume_pending.exchange(0) != 0) {
            enter_raw_mode();
            out += ENTER_SEQUENCE;
            redraw = true;
        }
        if (resize_pending.exchange(0) != 0) {
            terminal_size(&columns, &rows);
            redraw = true;
        }
        bool fresh = terminal_newest_page(&page, &count);
        if (fresh) {
            terminal_page_cells(page, have_previous ? &previous : nullptr, &screen);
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
            screen.cells.assign(80 * 25, TerminalCell{' ', 0, 0, 0});
        }
        if ((fresh || redraw || box_changed) && screen.columns > 0) {
            composed = screen;
            terminal_box_paint(&composed);
            bool fits = columns == 0 || (columns >= screen.columns && rows >= screen.rows);
            if (!fits) {
                if (!asked_for_room || redraw || shown.columns != screen.columns ||
                    shown.rows != screen.rows) {
                    terminal_draw_too_small(composed, columns, &out);
                    shown = {};
                    shown.columns = screen.columns; // remembers which page the line is about
                    shown.rows = screen.rows;
                    asked_for_room = true;
                }
            } else {
                if (redraw || asked_for_room) shown = {};
                asked_for_room = false;
                terminal_draw(composed, true_colour, &shown, &out);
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
    terminal_box_abandon();
    for (;;) platform_wait_word(&never_woken, 0, -1);
}

// Reads standard input for good. A sequence cut off at the end of a read waits for the rest;
// when nothing more comes within ESCAPE_ALONE_MS, what is held is decoded as it stands (a
// lone Escape byte is then the Escape key).
[[noreturn]] static void key_loop() {
    uint8_t buffer[INPUT_BUFFER];
    size_t held = 0;
    for (;;) {
        struct pollfd p = {INPUT_FD, POLLIN, 0};
        int ready = poll(&p, 1, held > 0 ? ESCAPE_ALONE_MS : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) input_lost();
        bool final = ready == 0;
        if (!final) {
            ssize_t n = read(INPUT_FD, buffer + held, sizeof buffer - held);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) input_lost();
            held += static_cast<size_t>(n);
        }
        size_t at = terminal_feed_keys(buffer, held, final);
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
}

void terminal_open(int, char**) {
    if (tcgetattr(INPUT_FD, &found_settings) != 0) {
        fprintf(stderr, "The terminal's settings cannot be read: %s\n", strerror(errno));
        platform_exit(1);
    }
    settings_found.store(true);
    const char* colours = getenv("COLORTERM");
    true_colour = colours != nullptr &&
                  (std::strcmp(colours, "truecolor") == 0 || std::strcmp(colours, "24bit") == 0);
    install_signal_handlers();
    if (!enter_raw_mode()) {
        fprintf(stderr, "The terminal cannot be put in raw mode: %s\n", strerror(errno));
        platform_exit(1);
    }
    write_output(ENTER_SEQUENCE);
    platform_thread_start(output_thread);
    key_loop();
}
