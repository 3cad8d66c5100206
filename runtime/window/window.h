// window.h - the window front end: the freeglut window, OpenGL presentation of the frames
// capture publishes (screen.h's frame_ring), its key callbacks and X11 hooks; on Windows a
// Win32 window with WGL in the *_win32.cpp files instead, presentation and the record shared.
//
// The window thread is the frame ring's consumer: it reads latest_frame with acquire and marks
// older frames seen so that capture may reuse them.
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
// Globals
// ---------------------------------------------------------------------------------------------

// The window as a front end: frames from capture, X11 message boxes and lock keys from the
// operating-system layer, nothing to give back (the X server takes the window back).
extern const FrontEnd window_front_end;
// Window thread only. Whole-number scale of the window, 1 to 8: out of full screen the window
// is the frame's size times it, or times the largest smaller scale that fits the screen's work
// area (window_fitting_scale). Chosen once by window_open.
extern int window_scale;
// Window thread only. The window covers the screen (Alt+Enter); the frame is then drawn at the
// largest whole-number scale that fits, centred on black.
extern bool window_full_screen;

// ---------------------------------------------------------------------------------------------
// Window (window thread)
// ---------------------------------------------------------------------------------------------

// Sets what the graphics libraries read from the environment before any thread exists
// (setenv is not safe beside another thread's getenv). Call first in the process.
void window_prepare();

// Start-up's last step on the main thread: makes the window, hooks it and runs the toolkit for
// good. freeglut's fatal errors end the process with 1.
[[noreturn]] void window_open(int argc, char** argv);

// Registers the runtime's callbacks (drawing, keys, mouse, reshape) on freeglut's current
// window.
void window_register_callbacks();

// freeglut's modifier bits (GLUT_ACTIVE_*) as the key layer's KEY_MOD_* bits.
int window_key_modifiers(int toolkit_modifiers);

// A character key from freeglut's callbacks, with the KEY_MOD_* bits held around it: with Ctrl
// held the toolkit's control characters 1 to 26 become their letters again (Ctrl+J's line feed
// becomes Enter, 13) and 127 becomes Delete; then a press or release of that code.
void window_key_char(uint8_t code, bool pressed, int modifiers);

// A special key from freeglut's callbacks (function, arrow, editing and modifier keys) as a
// press or release of its PC key code; keys the table does not name are ignored.
void window_key_special(int toolkit_key, bool pressed);

// window_open's parts, for a test that turns the event loop by hand. window_create makes the
// 1024 x 552 window titled "Untitled", hooks it, picks the window scale and registers the
// callbacks (freeglut's fatal errors end the process with 1). Each turn of the loop runs
// window_dispatch_events, which lets freeglut handle what X has queued and then reports the
// close, Pause and Break events the hooks held back, and sleeps only when window_may_sleep
// says so: it flushes the output, reads what has come meanwhile and reports the events the
// hooks held back from that too, and is true when nothing is left queued for freeglut.
void window_create(int argc, char** argv);
void window_dispatch_events();
bool window_may_sleep();

// The runtime's side of the window's own events: WINDOW_EVENT_CLOSE asks the program to end,
// WINDOW_EVENT_KEY with the Pause or Break code a presses (b > 0) or releases it. 0 when
// taken, -1 for any other kind or key.
int32_t window_runtime_event(int32_t kind, int32_t a, int32_t b);

// Draws the newest frame at the largest whole-number scale that fits the window, centred on
// black (first asking, at most twice, for the window size that fits the frame at
// window_fitting_scale) and marks older frames seen so that capture may reuse them.
void window_display();

// Records the window's new size; the newest frame is drawn again at the next redraw.
void window_reshape(int width, int height);
// How long the window thread may sleep before window_display must run again although no new
// frame and no X event came: -1 as long as it likes, else that many milliseconds (while a
// reshape's second draw is owed, a resize is awaited, or a frame drawn during a pause waits
// for the pause to end).
int window_redraw_wait_ms();
// The record's frame_published (any thread): a frame has been published; wakes the window
// thread to draw it.
void window_frame_published();
// True when window's property named property, a list of atoms (a window's _NET_WM_STATE, the
// root's _NET_SUPPORTED), holds the atom named atom on display; false when the property is
// missing or of another type. Any thread with its own display connection.
bool window_x_atom_listed(_XDisplay* display, unsigned long window, const char* property,
                          const char* atom);
// Tells the window manager the window's only size is width x height (no sizing border).
void window_fix_size(int32_t width, int32_t height);
// Window thread: Alt+Enter. Switches window_full_screen and makes the window cover the screen,
// or gives it back its size, the newest frame's size times its fitting scale.
void window_toggle_full_screen();
// Window thread, X side of the switch: cover lifts the size hints and asks the window manager
// for its full-screen state, or, with no manager offering one, moves and sizes the window over
// the whole screen. Otherwise the window returns to where it was, width x height, with the
// size hints fixed at that size again.
void window_cover_screen(bool cover, int32_t width, int32_t height);
// The scale at which the window shows a width x height frame: the largest, up to window_scale,
// at which the window fits the screen's work area (where a window manager keeps its panels
// out), and at least 1.
int window_fitting_scale(int32_t width, int32_t height);
// The scale the environment and the screen ask for: HALLWAY_DASH_SCALE when it is a whole
// number from 1 to 8 (other values are ignored, with one line on standard error), else 3 from
// 240 dots per inch, 2 from 144, else 1. dpi_text is the screen's dots per inch as text (the X
// server's Xft.dpi resource, or the monitor's DPI on Windows), null when unknown.
int window_pick_scale(const char* variable, const char* dpi_text);
// The toolkit's side of presentation (window thread). Asks for a client area of width x
// height, fixed at that size (window_reshape reports it once it is there) ...
void window_request_size(int32_t width, int32_t height);
// ... asks for window_display to run again soon ...
void window_request_redraw();
// ... and shows the frame just drawn (swaps the buffers).
void window_swap();
// Windows: one keyboard message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR or
// WM_SYSCHAR with its wParam and lParam) as presses and releases of PC key codes: keys that
// type a character as that character (released as the character the key typed), cursor,
// editing, function and modifier keys by their virtual key. False for a key it does not know,
// which the window then leaves to Windows.
bool window_win32_key(unsigned message, uintptr_t w, intptr_t l);
