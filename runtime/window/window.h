// window.h - the window front ends: what every window toolkit shares (OpenGL presentation of
// the frames capture publishes, screen.h's frame_ring; the runtime's side of close, Pause and
// Break; typed characters; the choice of the window scale), and the freeglut window with its
// X11 hooks and keys (the *_linux.cpp files, last below). Windows' own window is the
// folder above, runtime/win32/.
//
// The window thread is the frame ring's consumer: it reads latest_frame with acquire and marks
// older frames seen so that capture may reuse them. A toolkit hands presentation what it does
// itself as a WindowToolkit record.
#pragma once

#include <atomic>
#include <cstdint>

struct FrontEnd;
struct _XDisplay; // Xlib's Display

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t WINDOW_EVENT_CLOSE = 1; // window_runtime_event: the window was closed
constexpr int32_t WINDOW_EVENT_KEY = 2;   // window_runtime_event: Pause or Break
constexpr const char* WINDOW_SCALE_VARIABLE = "HALLWAY_DASH_SCALE"; // the player's scale

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// What a window toolkit does for the shared presentation, handed to window_display and
// window_toggle_full_screen by the toolkit's own loop. Every field is set; all run on the
// window thread.
struct WindowToolkit {
    // Asks for a client area of width x height, fixed at that size (window_reshape reports it
    // once it is there).
    void (*request_size)(int32_t width, int32_t height);
    // Asks for window_display to run again soon.
    void (*request_redraw)();
    // Shows the frame just drawn (swaps the buffers).
    void (*swap)();
    // The scale at which the window shows a width x height frame: the largest, up to
    // window_scale, at which the window fits the screen's work area (where a window manager or
    // the task bar keeps its panels out), and at least 1.
    int (*fitting_scale)(int32_t width, int32_t height);
    // The toolkit's side of Alt+Enter: cover makes the window cover the screen; otherwise the
    // window returns to where it was, its client area width x height, fixed at that size.
    void (*cover_screen)(bool cover, int32_t width, int32_t height);
};

// The freeglut window's (Linux only):

// A size in pixels.
struct WindowPixels {
    int width;
    int height;
};

// The X side of the freeglut window, known once freeglut has made it.
struct WindowX {
    _XDisplay* display;   // freeglut's connection to the X server; null without one
    unsigned long window; // the game's top-level window
    unsigned long root;   // the screen's root window
};

// One key event of the freeglut window, as window_key_stroke takes it.
struct WindowKeyStroke {
    uint8_t keycode;      // the physical key, X's key code
    bool pressed;         // a press (fresh or repeated), else a release
    int32_t character;    // the character it types, 0 to 255, or -1 for none
    unsigned long keysym; // the key's symbol (XK_*), for a key that types no character
    int modifiers;        // KEY_MOD_* held around it
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The freeglut window as a front end (Linux): frames from capture, X11 message boxes and lock
// keys from the operating-system layer, nothing to give back (the X server takes the window
// back).
extern const FrontEnd window_front_end;
// Window thread only. Whole-number scale of the window, 1 to 8: out of full screen the window
// is the frame's size times it, or times the largest smaller scale that fits the screen's work
// area (the toolkit's fitting_scale). Chosen by the toolkit as it makes the window, and again
// where the toolkit follows a change of the monitor's DPI (Windows).
extern int window_scale;
// Window thread only. The window covers the screen (Alt+Enter); the frame is then drawn at the
// largest whole-number scale that fits, centred on black.
extern bool window_full_screen;

// The freeglut window's (Linux only):

// Window thread only. Filled by window_find_x as the window is made, fixed after.
extern WindowX window_x;
// Window thread only. The root window's size: the screen's, from set-up on, and from its
// ConfigureNotify events when the screen changes size (RANDR); Xlib's own record of it is not
// kept up to date.
extern WindowPixels window_screen_size;
// Window thread only. Set by the event filter when the root window's size changed, cleared by
// window_follow_screen_size once the window followed it.
extern bool window_screen_resized;
// What freeglut does for the shared presentation (window_linux.cpp).
extern const WindowToolkit window_glut_toolkit;

// ---------------------------------------------------------------------------------------------
// Shared by every toolkit: events, characters, scale (window thread)
// ---------------------------------------------------------------------------------------------

// The runtime's side of the window's own events: WINDOW_EVENT_CLOSE asks the program to end,
// WINDOW_EVENT_KEY with the Pause or Break code a presses (b > 0) or releases it. 0 when
// taken, -1 for any other kind or key.
int32_t window_runtime_event(int32_t kind, int32_t a, int32_t b);

// A character key from the toolkit, with the KEY_MOD_* bits held around it: with Ctrl held the
// toolkit's control characters 1 to 26 become their letters again (Ctrl+J's line feed becomes
// Enter, 13) and 127 becomes Delete; then a press or release of that code.
void window_key_char(uint8_t code, bool pressed, int modifiers);

// The PC key code window_key_char presses for the character code with modifiers held, never 0
// (the character 0 is KEY_NUL).
int32_t window_key_char_code(uint8_t code, int modifiers);

// The scale the environment and the screen ask for: HALLWAY_DASH_SCALE when it is a whole
// number from 1 to 8 (other values are ignored, with one line on standard error), else 3 from
// 240 dots per inch, 2 from 144, else 1. dpi_text is the screen's dots per inch as text (the X
// server's Xft.dpi resource, or the monitor's DPI on Windows), null when unknown.
int window_pick_scale(const char* variable, const char* dpi_text);

// True when variable (HALLWAY_DASH_SCALE's value, null when unset) is a scale window_pick_scale
// takes, a whole number from 1 to 8; false for an unset, empty or ignored value. Prints nothing.
bool window_scale_chosen(const char* variable);

// ---------------------------------------------------------------------------------------------
// Shared by every toolkit: presentation (window thread)
// ---------------------------------------------------------------------------------------------

// Draws the newest frame at the largest whole-number scale that fits the window, centred on
// black (first asking toolkit, at most twice, for the window size that fits the frame at its
// fitting scale) and marks older frames seen so that capture may reuse them; toolkit shows it.
void window_display(const WindowToolkit& toolkit);

// Records the window's new size; the newest frame is drawn again at the next redraw.
void window_reshape(int width, int height);
// How long the window thread may sleep before window_display must run again although no new
// frame and no window event came: -1 as long as it likes, else that many milliseconds (while a
// reshape's second draw is owed, a resize is awaited, or a frame drawn during a pause waits
// for the pause to end).
int window_redraw_wait_ms();
// Alt+Enter. Switches window_full_screen and has toolkit make the window cover the screen, or
// give it back its size, the newest frame's size times its fitting scale.
void window_toggle_full_screen(const WindowToolkit& toolkit);

// ---------------------------------------------------------------------------------------------
// The freeglut window (the *_linux.cpp files; Linux only; window thread)
// ---------------------------------------------------------------------------------------------

// window_linux.cpp: the window's making and its event loop.

// Sets what the graphics libraries read from the environment before any thread exists
// (setenv is not safe beside another thread's getenv). Call first in the process.
void window_prepare();

// Start-up's last step on the main thread: makes the window, hooks it and runs the toolkit for
// good. freeglut's fatal errors end the process with 1.
[[noreturn]] void window_open(int argc, char** argv);

// window_open's parts, for a test that turns the event loop by hand. window_create makes the
// 1024 x 552 window titled "Untitled", hooks it, picks the window scale and registers the
// callbacks (freeglut's fatal errors end the process with 1). Each turn of the loop runs
// window_dispatch_events, which lets freeglut handle what X has queued and then reports the
// close, key and focus events the hooks held back, and sleeps only when window_may_sleep
// says so: it flushes the output, reads what has come meanwhile and reports the events the
// hooks held back from that too, and is true when nothing is left queued for freeglut.
void window_create(int argc, char** argv);
void window_dispatch_events();
bool window_may_sleep();

// The record's frame_published (any thread): a frame has been published; wakes the window
// thread to draw it.
void window_frame_published();

// x_events_linux.cpp: the runtime's own X events, taken out of Xlib's stream.

// Finds freeglut's connection and window for window_x, without a request to the server;
// leaves window_x as it was when there is no GLX connection.
void window_find_x();

// Puts the event filters in front of Xlib's on window_x's connection: from then on the window
// manager's close message, the window's keys and the loss of its focus, and the root window's size
// changes are held for window_report_held_events instead of reaching freeglut. Asks the server to
// send a held key's repeats as presses alone. Nothing without a connection.
void window_install_x_hooks();

// Reports the held events to the runtime, oldest first (keys through window_key_x, the loss of
// the focus through window_keys_lost), then follows a change of screen size.
void window_report_held_events();

// True while events are held that window_report_held_events has not reported.
bool window_events_held();

// x_properties_linux.cpp: window properties.

// The first items, up to 4096, of window's property named property when it is a list of 32-bit
// items of the given type (Xlib hands them over as longs), and their number in count; null when
// the property is missing or of another type. The caller frees the list with XFree.
unsigned long* window_x_property_items(_XDisplay* display, unsigned long window,
                                       const char* property, unsigned long type,
                                       unsigned long* count);

// True when window's property named property, a list of atoms (a window's _NET_WM_STATE, the
// root's _NET_SUPPORTED), holds the atom named atom on display; false when the property is
// missing or of another type. Any thread with its own display connection.
bool window_x_atom_listed(_XDisplay* display, unsigned long window, const char* property,
                          const char* atom);

// True when a window manager that follows the desktop conventions runs on display's screen.
bool window_manager_running(_XDisplay* display);

// scale_linux.cpp: the window's size, its scale and the screen's work area.

// Reads the work area a window may take without covering a panel or dock: the current
// desktop's entry of the manager's _NET_WORKAREA, else the whole screen (window_screen_size).
void window_read_work_area();

// Sets window_scale from HALLWAY_DASH_SCALE and the X server's Xft.dpi resource
// (window_pick_scale).
void window_choose_scale();

// The toolkit's fitting_scale: the largest scale up to window_scale at which a width x height
// frame fits the work area last read (window_scale before it was read), at least 1.
int window_fitting_scale(int32_t width, int32_t height);

// Keeps the window at width x height: a window manager reading these size hints offers no
// sizing border (the maximise box stays the manager's business). Nothing without a window.
void window_fix_size(int32_t width, int32_t height);

// full_screen_linux.cpp: Alt+Enter's side in X.

// The toolkit's cover_screen: cover lifts the size hints and asks the window manager for its
// full-screen state, or, with no manager offering one, moves and sizes the window over the
// whole screen; otherwise the window returns to where it was, width x height, with the size
// hints fixed at that size again.
void window_cover_screen(bool cover, int32_t width, int32_t height);

// The screen changed size: the work area is read again, and a window covering the screen by
// itself covers the new size. Clears window_screen_resized.
void window_follow_screen_size();

// keys_linux.cpp: the window's X key events as PC key codes.

// X's modifier state bits (ShiftMask, ControlMask, Mod1Mask for Alt) as KEY_MOD_* bits.
int window_key_modifiers(unsigned x_state);

// A key event of the window for the key layer. A fresh press (of a key not down) goes down
// under the code the character or the keysym stands for (a keysym the table does not name is
// ignored); a press of a key already down is the server's repeat and presses the same code
// again; a release lets go of the code the key went down as, whatever the modifiers are now
// (a key that did not go down here, of the code it stands for now). True for a fresh press of Enter
// with Alt held: the caller switches full screen, once per press however long the key is held.
bool window_key_stroke(const WindowKeyStroke& stroke);

// The window lost the keyboard: every key still down is let go (key_release_all) and
// forgotten, so that none is released again when the window has the keyboard back.
void window_keys_lost();

// A KeyPress (pressed) or KeyRelease of X key code keycode on display with the modifier state
// state, translated as the server's keyboard map gives it (XLookupString) and handed to
// window_key_stroke; switches full screen when that asks for it.
void window_key_x(_XDisplay* display, unsigned keycode, unsigned state, bool pressed);
