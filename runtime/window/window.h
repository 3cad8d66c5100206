// window.h - the window: frame capture, the frame ring, OpenGL presentation and toolkit hooks.
//
// frame_ring has one producer (capture, on the housekeeping or the program thread) and one
// consumer (the window thread). The producer writes a slot whole and then publishes it with a
// release store of latest_frame; the consumer reads latest_frame with acquire.
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t FRAME_RING_SLOTS = 64; // slots 1 to 64; 0 stands for no frame
constexpr int32_t WINDOW_EVENT_CLOSE = 1;
constexpr int32_t WINDOW_EVENT_KEY = 2;
constexpr int FRAME_RING_CORRUPT_EXIT = 9090;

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
extern std::atomic<int32_t> previous_frame_valid;     // newest frame may be the next one's base
extern std::atomic<int32_t> capture_pause;            // 0 run, 1 pause asked, 2 pause granted
extern std::atomic<int32_t> capture_ticks;            // housekeeping capture turns; bit 3 blinks
extern std::atomic<int32_t> capture_done;             // set at every end of frame_capture
// Window thread only. Whole-number scale of the window, 1 to 8: out of full screen the window
// is the frame's size times it. Chosen once by window_open.
extern int window_scale;
// Window thread only. The window covers the screen (Alt+Enter); the frame is then drawn at the
// largest whole-number scale that fits, centred on black.
extern bool window_full_screen;

// ---------------------------------------------------------------------------------------------
// Frame capture
// ---------------------------------------------------------------------------------------------

void frame_ring_reset(); // start-up step 1: every slot free
void frame_capture();
// Program thread side of the capture_pause handshake around structural screen changes.
void frame_pause_capture();
void frame_resume_capture();
// The text cursor's scan lines for start line s and end line e in a cell fh lines high:
// first to last, 0 at the top. False when that shape draws nothing.
bool frame_cursor_lines(int32_t s, int32_t e, int32_t fh, int32_t* first, int32_t* last);

// ---------------------------------------------------------------------------------------------
// Window (window thread)
// ---------------------------------------------------------------------------------------------

// Sets what the graphics libraries read from the environment before any thread exists
// (setenv is not safe beside another thread's getenv). Call first in the process.
void window_prepare();

[[noreturn]] void window_open(int argc, char** argv);
void window_register_callbacks();
int32_t window_runtime_event(int32_t kind, int32_t a, int32_t b);
void window_display();
void window_reshape(int width, int height);
// How long the window thread may sleep before window_display must run again although no new
// frame and no X event came: -1 as long as it likes, else that many milliseconds (while a
// reshape's second draw is owed, a resize is awaited, or a frame drawn during a pause waits
// for the pause to end).
int window_redraw_wait_ms();
// Any thread: a frame has been published; wakes the window thread to draw it.
void window_frame_published();
// Tells the window manager the window's only size is width x height (no sizing border).
void window_fix_size(int32_t width, int32_t height);
// Window thread: Alt+Enter. Switches window_full_screen and makes the window cover the screen,
// or gives it back its size, the newest frame's size times window_scale.
void window_toggle_full_screen();
// Window thread, X side of the switch: cover lifts the size hints and asks the window manager
// for its full-screen state, or, with no manager offering one, moves and sizes the window over
// the whole screen. Otherwise the window returns to where it was, width x height, with the
// size hints fixed at that size again.
void window_cover_screen(bool cover, int32_t width, int32_t height);
// The scale the environment and the X server ask for: HALLWAY_DASH_SCALE when it is a whole
// number from 1 to 8 (other values are ignored, with one line on standard error), else 3 from
// an Xft.dpi resource of 240, 2 from 144, else 1. xft_dpi is that resource, null when unset.
int window_pick_scale(const char* variable, const char* xft_dpi);
