// window.h - the window: frame capture, the frame ring, OpenGL presentation and toolkit hooks.
//
// frame_ring has one producer (capture, on the housekeeping or the program thread) and one
// consumer (the window thread). The producer writes a slot whole and then publishes it with a
// release store of latest_frame; the consumer reads latest_frame with acquire.
#pragma once

#include <atomic>
#include <cstdint>

struct _XDisplay; // Xlib's Display

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t FRAME_RING_SLOTS = 64;      // slots 1 to 64; 0 stands for no frame
constexpr int32_t WINDOW_EVENT_CLOSE = 1;     // window_runtime_event: the window was closed
constexpr int32_t WINDOW_EVENT_KEY = 2;       // window_runtime_event: Pause or Break
constexpr int FRAME_RING_CORRUPT_EXIT = 9090; // exit code when capture finds the ring broken

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One captured frame.
struct DisplayFrame {
    uint32_t* pixels;           // width x height 0xAARRGGBB, top row first; null when free
    int32_t width;              // pixels
    int32_t height;             // pixels
    int32_t byte_size;          // width x height x 4
    std::atomic<uint8_t> seen;  // window thread: a newer frame exists; capture may reuse
    std::atomic<uint8_t> drawn; // window thread: this frame has been drawn
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

extern DisplayFrame frame_ring[FRAME_RING_SLOTS + 1]; // index 0 unused
extern std::atomic<int32_t> latest_frame;             // newest published slot; 0 none
extern std::atomic<int32_t> oldest_frame;             // oldest slot holding memory; 0 none yet
extern std::atomic<int32_t> capture_ticks;            // housekeeping capture turns; bit 3 blinks
extern std::atomic<int32_t> capture_done;             // set at every end of frame_capture
// Window thread only. Whole-number scale of the window, 1 to 8: out of full screen the window
// is the frame's size times it, or times the largest smaller scale that fits the screen's work
// area (window_fitting_scale). Chosen once by window_open.
extern int window_scale;
// Window thread only. The window covers the screen (Alt+Enter); the frame is then drawn at the
// largest whole-number scale that fits, centred on black.
extern bool window_full_screen;

// ---------------------------------------------------------------------------------------------
// Frame capture
// ---------------------------------------------------------------------------------------------

void frame_ring_reset(); // at start-up: every slot free

// The slot after slot in the ring (FRAME_RING_SLOTS is followed by 1).
inline int32_t frame_ring_next(int32_t slot) {
    return slot >= FRAME_RING_SLOTS ? 1 : slot + 1;
}

// The window thread's side of the ring (or a test's or benchmark's playing it): marks every
// slot from oldest_frame up to, not including, latest as seen, so that capture may free or
// reuse them. The slot being drawn is latest or newer, so it is never among them.
void frame_ring_mark_seen_before(int32_t latest);

// Captures display_image into a new frame of frame_ring when it changed (or always, for 4-byte
// pages), grants a requested capture pause, ends a switch to display on request and sets
// capture_done. Runs on the housekeeping thread, or on the program thread while display is on
// request; never on both at once. Holds screen_mutex while it reads the page.
void frame_capture();
// The text cursor's scan lines for start line s and end line e in a cell fh lines high:
// first to last, 0 at the top. False when that shape draws nothing.
bool frame_cursor_lines(int32_t s, int32_t e, int32_t fh, int32_t* first, int32_t* last);

// ---------------------------------------------------------------------------------------------
// Display on request (program thread)
// ---------------------------------------------------------------------------------------------

// The display-now statement: from automatic display switches to display on request (the
// housekeeping thread's next capture shows the current page); on request captures at once.
void frame_display();
// Back to automatic display: the housekeeping thread captures again from its next turn.
void frame_auto_display();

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
// Any thread: a frame has been published; wakes the window thread to draw it.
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
// The scale the environment and the X server ask for: HALLWAY_DASH_SCALE when it is a whole
// number from 1 to 8 (other values are ignored, with one line on standard error), else 3 from
// an Xft.dpi resource of 240, 2 from 144, else 1. xft_dpi is that resource, null when unset.
int window_pick_scale(const char* variable, const char* xft_dpi);
