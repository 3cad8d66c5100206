// xvfb.h - end-to-end test support: a private X server, child processes, and reading and
// driving a top-level window the way a user and a window manager would.
//
// Typical use in an end-to-end test:
//
//     XvfbServer server;
//     ASSERT_TRUE(xvfb_start(&server));              // sets DISPLAY for this process and children
//     ChildProcess child;
//     ASSERT_TRUE(child_start(&child, {HD_TESTS_BINARY_DIR "/window_program", "keys"}));
//     unsigned long win = x_find_window("Untitled", 10000);   // 0 when not found in time
//     ASSERT_TRUE(wait_until([&] { return x_window_size_is(win, 640, 400); }, 10000));
//     ASSERT_TRUE(x_send_keys(win, {"a"}));
//     ASSERT_TRUE(x_send_close(win));
//     EXPECT_TRUE(child_wait(&child, 10000));        // false: still running at the deadline
//     EXPECT_EQ(child.exit_code, 0);
//     xvfb_stop(&server);                            // also done by the destructors
//
// Every wait takes a deadline in milliseconds and polls; nothing sleeps for a fixed time.
// There is no window manager on the server: x_send_close plays its part for WM_DELETE_WINDOW,
// and x_send_keys gives the window the input focus itself before typing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct _XDisplay; // Xlib's Display

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A private Xvfb server (no TCP listener).
struct XvfbServer {
    std::string screen = "1280x1024x24"; // screen 0's geometry, read by xvfb_start
    pid_t pid = -1;                      // Xvfb's process id; -1 when not running
    int display_number = -1;             // N of ":N"
    std::string display_name;            // ":N", also put into DISPLAY by xvfb_start
    ~XvfbServer();                       // stops the server when the test forgot to
};

// A child process whose standard output and error go to temporary files.
struct ChildProcess {
    pid_t pid = -1;          // -1 before start; stays set after the child was reaped
    bool exited = false;     // the child ended and was reaped
    int exit_code = -1;      // exit status; 128 + signal number when killed by a signal
    std::string stdout_path; // temporary files holding the child's output
    std::string stderr_path;
    ~ChildProcess(); // kills a child still running and removes the files
};

// A window's place and size as the server reports them: x, y, width, height.
using WindowGeometry = std::array<int, 4>;

// Every place and size the server gives a window from x_watch_start on (its ConfigureNotify
// events, which come in the order the server made the changes), on a connection of its own.
struct WindowWatch {
    _XDisplay* display = nullptr;           // the watch's connection; null before start
    unsigned long window = 0;               // the window watched
    std::vector<WindowGeometry> geometries; // the first at start, then each that differs
    ~WindowWatch();                         // closes the connection
};

// ---------------------------------------------------------------------------------------------
// The server
// ---------------------------------------------------------------------------------------------

// Starts Xvfb with -displayfd, waits (up to 10 s) until it reports its display number, and
// sets DISPLAY to it for this process and every child started afterwards. Also sets
// LP_NUM_THREADS=0: Mesa's software renderer then draws on the calling thread, which keeps
// ThreadSanitizer from reporting races inside Mesa's own (uninstrumented) worker threads.
// False on failure.
bool xvfb_start(XvfbServer* server);

// Stops the server (SIGTERM, then SIGKILL after 5 s) and reaps it. Safe to call twice.
void xvfb_stop(XvfbServer* server);

// Changes the size of the running server's screen through RANDR, as `xrandr --fb` does after
// the output has been given up (Xvfb's only output cannot show a smaller screen): the root
// window takes the new size. True when it has it.
bool xvfb_set_screen_size(int width, int height);

// ---------------------------------------------------------------------------------------------
// Child processes
// ---------------------------------------------------------------------------------------------

// Starts argv[0] with the given arguments (argv[0] is a path, not searched in PATH), with
// standard input from /dev/null. False when the process could not be started.
bool child_start(ChildProcess* child, const std::vector<std::string>& argv);

// Waits up to timeout_ms for the child to end. True when it ended (exit_code is then set).
bool child_wait(ChildProcess* child, int timeout_ms);

// True while the child has not ended (reaps it when it has).
bool child_running(ChildProcess* child);

// Kills the child (SIGKILL) when it still runs, and reaps it.
void child_kill(ChildProcess* child);

// Everything the child has written so far to standard output / standard error.
std::string child_stdout(const ChildProcess* child);
std::string child_stderr(const ChildProcess* child);

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

// Calls condition every few milliseconds until it returns true (result true) or timeout_ms
// has passed (result false).
bool wait_until(const std::function<bool()>& condition, int timeout_ms);

// ---------------------------------------------------------------------------------------------
// Windows (each call uses its own short-lived connection to DISPLAY)
// ---------------------------------------------------------------------------------------------

// The id of a mapped top-level window whose WM_NAME is title, polled until timeout_ms;
// 0 when none appeared. Unless place is false, the window is moved to (0, 0), fully on the
// screen, as a window manager would place it (x_grab_window can only read a window that is
// entirely visible).
unsigned long x_find_window(const char* title, int timeout_ms, bool place = true);

// The window's current size. False when the window does not exist (any more).
bool x_window_size(unsigned long window, int* width, int* height);

// Where the window's top-left corner is on the screen. False when it does not exist.
bool x_window_position(unsigned long window, int* x, int* y);

// Moves the window's top-left corner to (x, y) as a user dragging it would (there is no manager
// to refuse). True once the server has done it.
bool x_move_window(unsigned long window, int x, int y);

// Starts watching the window's geometry; its current one is the first recorded. False when the
// window does not exist.
bool x_watch_start(WindowWatch* watch, unsigned long window);

// Takes the geometry changes that arrived since the last call into watch->geometries, and
// returns the newest.
WindowGeometry x_watch_read(WindowWatch* watch);

// The window's WM_CLASS: the instance and class names docks and task bars match it by. False
// when the window has none.
bool x_window_class(unsigned long window, std::string* instance, std::string* name);

// Resizes the window to width x height as a user dragging its border would (there is no
// manager to refuse), then watches its ConfigureNotify events until it is back at the size
// it had before, or timeout_ms has passed. sizes receives every size the window took, in
// order. True when the window took the new size and then returned to its old one.
bool x_resize_and_watch_return(unsigned long window, int width, int height, int timeout_ms,
                               std::vector<std::pair<int, int>>* sizes);

// True when the window exists and is exactly width x height.
bool x_window_size_is(unsigned long window, int width, int height);

// The WM_NORMAL_HINTS minimum and maximum size the window asks a window manager for. False
// when the window has no such hints.
bool x_window_size_hints(unsigned long window, int* min_width, int* min_height, int* max_width,
                         int* max_height);

// The window's contents as 0xRRGGBB, width x height, top row first. False on failure.
bool x_grab_window(unsigned long window, std::vector<uint32_t>* pixels, int* width, int* height);

// Paints the whole window in one colour (0xRRGGBB) behind its program's back, as another
// client may: the window shows it until its program draws again. True when the paint is done.
bool x_fill_window(unsigned long window, uint32_t rgb);

// Sends the window a WM_PROTOCOLS / WM_DELETE_WINDOW client message, as a window manager
// does when the user clicks the close button.
bool x_send_close(unsigned long window);

// Sends the window a client message of type message_type (an atom's name) in format (8, 16 or
// 32) whose first item is the atom named first_item, as a window manager or another client
// may: x_send_close's message is WM_PROTOCOLS, 32, WM_DELETE_WINDOW. True once it is sent.
bool x_send_client_message(unsigned long window, const char* message_type, int format,
                           const char* first_item);

// The same message over display, a connection the caller keeps open (so that a measurement
// does not count opening one); returns once it has been flushed to the server.
bool x_send_close_on(_XDisplay* display, unsigned long window);

// Gives the window the input focus and types the keys with xdotool, one argument per key in
// xdotool's key syntax (e.g. "a", "Return", "Pause", "ctrl+Break"). True when xdotool
// succeeded.
bool x_send_keys(unsigned long window, const std::vector<std::string>& keys);

// Moves the pointer to (x, y) in the window and clicks the left button there (press and
// release) with xdotool. True when xdotool succeeded.
bool x_click(unsigned long window, int x, int y);

// Presses (down true) or releases one key with xdotool keydown / keyup, after focusing the
// window.
bool x_send_key_edge(unsigned long window, const std::string& key, bool down);

// Holds key (xdotool's key syntax, no modifiers) down on the window, which has the focus, until
// the window has been sent presses presses of it: the first and then the server's repeats, as
// a player's held key gives them. They are counted on a connection of the caller's own that
// watches the window's key presses. Then lets go. True when all came before timeout_ms.
bool x_hold_key_for_presses(unsigned long window, const std::string& key, int presses,
                            int timeout_ms);

// Runs xdotool with args as they stand, its keys going through the server as a keyboard's do
// (XTEST) to whichever window has the focus, past the grabs of a window manager. True when
// xdotool succeeded.
bool x_xdotool(const std::vector<std::string>& args);

// Gives the window the input focus, as x_send_keys does before typing. True once it has it.
bool x_focus_window(unsigned long window);

// The window that has the input focus now; 0 for none (or the root).
unsigned long x_focused_window();

// ---------------------------------------------------------------------------------------------
// A window manager
// ---------------------------------------------------------------------------------------------

// True when a child of the root window whose WM_CLASS class is class_name is mapped: a window
// manager's own popup, such as the one openbox shows while Alt+Tab cycles.
bool x_class_window_viewable(const char* class_name);

// Starts openbox as manager and waits (up to timeout_ms) until it manages the windows mapped
// from then on. False when it did not in time.
bool x_start_manager(ChildProcess* manager, int timeout_ms);

// Starts a second, small X client as other (xev, whose window is titled "Event Tester") for a
// window manager's Alt+Tab to switch to; its window's id once it is mapped, 0 when it was not
// within timeout_ms.
unsigned long x_start_other_client(ChildProcess* other, int timeout_ms);

// Alt+Tab under openbox as a player does it: from is made active through the manager (as a
// click would), Alt goes down there, Tab makes openbox take the keyboard and show its switcher,
// and Alt is let go (to openbox) once the switcher shows; a Tab that reached from instead is
// tried again, Alt let go first. True once to has the focus, within timeout_ms.
bool x_alt_tab(unsigned long from, unsigned long to, int timeout_ms);
