// platform.h - the operating-system services the runtime needs, behind one small layer.
//
// Everything the runtime asks of the machine goes through here: paths, sleeps, clocks,
// threads, the floating-point unit, the keyboard's lock states and message boxes. The Linux/X11
// implementation lives beside this header, one file per service (paths.cpp, files.cpp,
// waits.cpp, clocks.cpp, threads.cpp, thread_start.cpp, end_process.cpp, display.cpp,
// floating_point.cpp, keyboard_state.cpp, message_box.cpp), Windows has a name_win32.cpp twin of
// each and the browser a name_web.cpp twin of most (files.cpp, clocks.cpp and thread_start.cpp
// serve it as they are), chosen in CMake; exit.cpp and precision.cpp serve all three. Nothing else
// in the runtime includes a system header for these services. The services only Linux's front ends
// use (the window's wake-up, the terminal device, signals, setting a process variable) are in
// name_linux.cpp files, which the Windows build leaves out; they are declared next, and what only
// the browser has last.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Message box styles, numbered like the classic Win32 flags so that callers read naturally.
constexpr unsigned BOX_OK = 0x0;             // one OK button
constexpr unsigned BOX_YESNO = 0x4;          // Yes and No buttons
constexpr unsigned BOX_SYSTEMMODAL = 0x1000; // stays above every other window

// What the file operations give instead of a descriptor or 0.
constexpr int PLATFORM_FILE_MISSING = -1; // nothing there, or not a regular file
constexpr int PLATFORM_FILE_DENIED = -2;  // there, but may not be read or deleted

// What the terminal device's reads and writes give instead of a count of bytes.
constexpr int64_t PLATFORM_TERMINAL_TIMED_OUT = 0; // nothing came within the time
constexpr int64_t PLATFORM_TERMINAL_AGAIN = -1; // nothing now (no room, or a signal cut it short)
constexpr int64_t PLATFORM_TERMINAL_GONE = -2;  // end of input, hang-up or another failure

// Message box results.
constexpr int BOX_RESULT_FAILED = 0; // the box could not be opened
constexpr int BOX_RESULT_OK = 1;
constexpr int BOX_RESULT_YES = 6;
constexpr int BOX_RESULT_NO = 7;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Keyboard state as the system sees it: lock toggles and which modifier keys are down.
struct PlatformKeyState {
    bool scroll_on;   // Scroll Lock toggled on
    bool caps_on;     // Caps Lock toggled on
    bool num_on;      // Num Lock toggled on
    bool scroll_down; // Scroll Lock key held
    bool left_shift;  // each modifier key held down
    bool right_shift;
    bool left_ctrl;
    bool right_ctrl;
    bool left_alt;
    bool right_alt;
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Writes the executable's full path, zero-terminated, into buf. Returns its length, or -1 when
// the path cannot be read or does not fit. On Windows the path is UTF-8, as every path the
// runtime hands this layer is there, so that a folder outside the ANSI code page keeps its
// name.
int platform_executable_path(char* buf, size_t size);

// Changes the working directory. Returns 0 on success, -1 on failure.
int platform_chdir(const char* path);

// Opens the regular file at path for reading, without waiting on it. Returns its descriptor;
// PLATFORM_FILE_DENIED when a file is there that may not be read, PLATFORM_FILE_MISSING for
// anything else (none there, a FIFO, a folder or a device of that name).
int platform_file_open_read(const char* path);
// Reads up to count bytes of file into buffer, finishing reads a signal cut short. Returns the
// bytes read: fewer than count at the end of the file or on a failure.
int64_t platform_file_read(int file, uint8_t* buffer, int64_t count);
// The size in bytes of the open file; -1 when it cannot be read.
int64_t platform_file_size(int file);
// Closes the open file.
void platform_file_close(int file);
// Deletes the file at path: 0 when done, PLATFORM_FILE_MISSING when there is none or it is a
// folder, PLATFORM_FILE_DENIED when it is there but stays (a folder the user may not write to,
// a read-only file system).
int platform_file_delete(const char* path);

// Sleeps for ms milliseconds; 0 gives up the rest of the time slice. Async-signal-safe.
void platform_sleep_ms(uint32_t ms);

// Sleeps while *word still holds expected, until platform_wake_all(word) is called, timeout_ms
// milliseconds have passed (no limit when negative), or a signal or a spurious wake-up cuts the
// sleep short: callers look again at what they wait for. Returns at once when *word no longer
// holds expected. The timeout is a span of real time, not a point on a clock, so it keeps its
// length even under tools that speed the process's clocks up.
void platform_wait_word(const std::atomic<uint32_t>* word, uint32_t expected, int64_t timeout_ms);

// Wakes every thread sleeping in platform_wait_word on word. Change *word first.
void platform_wake_all(const std::atomic<uint32_t>* word);

// Milliseconds of wall-clock time since the process started (monotonic; advances while the
// process sleeps). Async-signal-safe: it takes no lock.
uint64_t platform_clock_ms();

// The same clock in microseconds, for measuring short gaps.
uint64_t platform_clock_us();

// Calendar time in whole seconds since the epoch, or -1 when unavailable.
int64_t platform_calendar_time();

// Converts a calendar time to local hour, minute and second. Returns false on failure.
bool platform_local_time(int64_t t, int* hour, int* minute, int* second);

// Starts a detached thread running entry(). Returns false when the thread could not start.
bool platform_thread_start(void (*entry)());

// Names the calling thread (at most 15 characters) as tools such as top and /proc show it.
void platform_thread_name(const char* name);

// The calling thread's id: never 0, and no two live threads of the process share one.
// Async-signal-safe.
int platform_thread_id();

// Sets the calling thread's floating-point unit to 64-bit mantissas, round to nearest even.
void platform_set_extended_precision();

// Installs handler for integer division by zero (SIGFPE on Linux, the division exception on
// Windows). On Linux the handler runs on a helper thread while the faulting thread waits, and
// the calling thread takes SIGFPE from then on, even when the thread that started it had
// blocked it; on Windows it runs on the faulting thread itself. Either way it may show a box
// and must end the process. Floating-point exceptions stay masked (a floating division by zero
// gives an infinity, as on the original).
void platform_install_sigfpe(void (*handler)(int));

// Reads the keyboard's lock and modifier state from the system (the X server on Linux); all off
// when it cannot be read.
void platform_keyboard_state(PlatformKeyState* out);

// Shows a modal message box, usable from any thread (on Linux over a display connection of its
// own). text may hold line feeds. Returns BOX_RESULT_*; BOX_RESULT_FAILED when no box can be
// shown (no display), in which case caption and text are written to standard error.
int platform_message_box(const char* text, const char* caption, unsigned style);

// Ends the process at once with code, without running static destructors (other threads are
// still using the runtime's globals). The exit hook (the front end's give_back) runs first,
// then standard output and error are flushed.
[[noreturn]] void platform_exit(int code);

// Sets the one hook platform_exit runs before anything else, for what must be undone before
// the process ends (a terminal's settings); null for none. Any thread.
void platform_set_exit_hook(void (*hook)());
// platform_exit's last step, the operating system's own: ends the process with code at once,
// running nothing more of the process (no static destructors, no library detach code).
[[noreturn]] void platform_end_process(int code);

// True when the system's display can be opened (on Linux an X display, closed again at once).
bool platform_display_opens();

// True when the file descriptor is a terminal.
bool platform_is_terminal(int fd);

// ---------------------------------------------------------------------------------------------
// Functions: Linux only (the X window's and the terminal's), not built for Windows
// ---------------------------------------------------------------------------------------------

// A wake-up: a signal any thread gives and one thread takes, which that thread can sleep on
// beside one descriptor of its own. Makes one and returns its handle (never closed), -1 when
// none can be made. Safe during static initialisation.
int platform_wake_create();
// Gives the signal; given several times before a take, it is taken once. Any thread;
// async-signal-safe. Nothing for -1.
void platform_wake_signal(int wake);
// Takes the signal without waiting: true when it was given since the last take.
bool platform_wake_take(int wake);
// Sleeps until wake is given (it stays given, for platform_wake_take), other can be read, or
// timeout_ms milliseconds have passed (no limit when negative); -1 for either descriptor is
// left out. True only when the time ran out with neither ready; a signal may cut the sleep
// short, and the result is then false.
bool platform_wake_wait(int wake, int other, int timeout_ms);

// Sets the process variable name to value unless it is set already (a value the user set,
// even empty, is kept). Not safe beside another thread reading variables: call it before
// any thread starts.
void platform_set_variable_default(const char* name, const char* value);

// Runs handler when signal_number arrives (null: the signal's default action). Calls the
// signal cuts short start again; no other signal is blocked while handler runs.
// Async-signal-safe.
void platform_signal_handle(int signal_number, void (*handler)(int));
// As platform_signal_handle, unless the process ignores signal_number now (as a shell's
// nohup or a background job asks): then nothing changes. What it did before is kept for
// platform_signal_give_back. True when handler took it.
bool platform_signal_take(int signal_number, void (*handler)(int));
// Gives signal_number back what it did before platform_signal_take. Async-signal-safe.
void platform_signal_give_back(int signal_number);
// Ignores signal_number from now on.
void platform_signal_ignore(int signal_number);
// Sends signal_number to the calling thread. Async-signal-safe.
void platform_signal_raise(int signal_number);
// Blocks signal_number for the calling thread (it goes to another thread, or waits).
// Async-signal-safe.
void platform_signal_block(int signal_number);
// Unblocks signal_number for the calling thread; one waiting is delivered at once.
// Async-signal-safe.
void platform_signal_unblock(int signal_number);
// Blocks every signal but the count ones in kept for the calling thread.
void platform_signals_block_all_but(const int* kept, size_t count);
// The first and last real-time signal numbers the process may use.
void platform_signal_realtime(int* first, int* last);

// Reads the settings of the terminal on fd and keeps them for platform_terminal_raw and
// platform_terminal_restore (one set per process). False when they cannot be read, errno
// saying why.
bool platform_terminal_save(int fd);
// Puts the terminal on fd in raw mode, made from the kept settings: bytes one by one as typed,
// nothing echoed, no signals from keys (Ctrl+C arrives as a byte), no translation of output,
// 8-bit characters. False when it cannot, errno saying why.
bool platform_terminal_raw(int fd);
// Puts the kept settings back on fd at once; nothing when none were kept. Any thread;
// async-signal-safe.
void platform_terminal_restore(int fd);
// The terminal's size in character cells; 0 x 0 when it cannot be read.
void platform_terminal_size(int fd, int32_t* columns, int32_t* rows);
// Opens a descriptor of its own to the terminal on fd, for writes that never block (it shares
// none of fd's flags with the shell). Returns fd itself when none opens.
int platform_terminal_open_output(int fd);
// Throws away what was written to fd and not yet sent. Async-signal-safe.
void platform_terminal_drop_output(int fd);
// Writes up to count bytes to fd once, without waiting for room: the bytes written,
// PLATFORM_TERMINAL_AGAIN when it takes none now, PLATFORM_TERMINAL_GONE when the write failed.
// Async-signal-safe.
int64_t platform_terminal_write(int fd, const char* bytes, size_t count);
// Sleeps until fd takes bytes again or timeout_ms milliseconds have passed; a signal may cut
// it short. Async-signal-safe.
void platform_terminal_wait_writable(int fd, int timeout_ms);
// Waits up to timeout_ms milliseconds (for good when negative) for bytes on fd and reads up to
// size of them: their count; PLATFORM_TERMINAL_TIMED_OUT when none came in time,
// PLATFORM_TERMINAL_AGAIN when a signal cut the wait short (call again),
// PLATFORM_TERMINAL_GONE at the end of input or on a failure.
int64_t platform_terminal_read(int fd, uint8_t* buffer, size_t size, int timeout_ms);

// ---------------------------------------------------------------------------------------------
// Functions: Windows only, not built for Linux
// ---------------------------------------------------------------------------------------------

// A path of the runtime (UTF-8) as Windows' wide calls take it. Bytes that are not UTF-8 are
// read in the ANSI code page, as a program of the ANSI calls writes a path (the folder a chain
// hand-off carries). Empty for null.
std::wstring platform_wide_path(const char* path);

// ---------------------------------------------------------------------------------------------
// Functions: the browser only, not built for Linux or Windows
// ---------------------------------------------------------------------------------------------

// Notes the lock and modifier state the page's last key event carried, for
// platform_keyboard_state: bit i stands for the i-th field of PlatformKeyState (bit 0 Scroll
// Lock on, 1 Caps Lock on, 2 Num Lock on, 3 Scroll Lock held, 4 and 5 left and right Shift
// held, 6 and 7 Ctrl, 8 and 9 Alt). Any thread, the page's own included; never blocks.
void platform_keyboard_state_note(uint32_t bits);
