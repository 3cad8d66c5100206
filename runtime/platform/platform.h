// platform.h - the operating-system services the runtime needs, behind one small layer.
//
// Everything the runtime asks of the machine goes through here: paths, sleeps, clocks,
// threads, the floating-point unit, the keyboard's lock states and message boxes. The Linux/X11
// implementation lives beside this header, one file per service (paths.cpp, files.cpp,
// waits.cpp, clocks.cpp, threads.cpp, exit.cpp, display.cpp, floating_point.cpp,
// keyboard_state.cpp, message_box.cpp), so that another operating system is another file of each,
// chosen in CMake; nothing else in the runtime includes a system header for these services.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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
// the path cannot be read or does not fit.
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

// Sleeps for ms milliseconds; 0 gives up the rest of the time slice.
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
// process sleeps).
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

// Sets the calling thread's floating-point unit to 64-bit mantissas, round to nearest even.
void platform_set_extended_precision();

// Installs handler for SIGFPE, which integer division by zero raises. The handler runs on a
// helper thread while the faulting thread waits, so it may show a box; it must end the
// process. Floating-point exceptions stay masked (a floating division by zero gives an
// infinity, as on the original). The calling thread takes SIGFPE from then on, even when
// the thread that started it had blocked it.
void platform_install_sigfpe(void (*handler)(int));

// Reads the keyboard's lock and modifier state from the X server; all off when no display can
// be opened.
void platform_keyboard_state(PlatformKeyState* out);

// Shows a modal message box on its own display connection, usable from any thread. text may
// hold line feeds. Returns BOX_RESULT_*; BOX_RESULT_FAILED when no display can be opened, in
// which case caption and text are written to standard error.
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

// True when an X display can be opened (it is closed again at once).
bool platform_display_opens();

// True when the file descriptor is a terminal.
bool platform_is_terminal(int fd);
