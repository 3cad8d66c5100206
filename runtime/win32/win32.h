// win32.h - the Windows front end: a Win32 window drawn through WGL with the window folder's
// shared presentation, and Windows' keyboard messages as PC key codes.
//
// Split by concern as the terminal folder is: window.cpp the record, set-up, the window
// procedure and the message loop; screen_size.cpp the window's size, full screen, DPI and
// scale; keys.cpp the keyboard messages; lock_keys.cpp the lock keys for the housekeeping
// thread. Everything here runs on the window thread (the main thread once start-up has run the
// front end), apart from the record's frame_published, which capture calls from its own thread,
// and its lock_keys, which the housekeeping thread calls.
#pragma once

#include <windows.h>

#include <cstdint>

struct FrontEnd;
struct PlatformKeyState;
struct WindowToolkit;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Caption, system menu, minimise and maximise box, no sizing border; a top-level window that
// clips its siblings and children.
constexpr DWORD WIN32_WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WIN32_WINDOW_CLIPPING = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// What win32_key_message did with a message.
enum Win32KeyResult {
    WIN32_KEY_LEFT,       // not a key of the game's: Windows' own handling goes on
    WIN32_KEY_TAKEN,      // handled; Windows is not to see it
    WIN32_KEY_FULL_SCREEN // handled, and a fresh Alt+Enter: full screen is to switch
};

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// The Win32 side of the window.
struct Win32Window {
    HWND window;            // the game's top-level window; null until made
    HDC device;             // its device context (the class keeps one per window)
    HGLRC context;          // the OpenGL context, current on the window thread
    bool redraw_asked;      // window_display is owed at the next turn of the loop
    RECT place_before;      // the window's rectangle before it covered the screen
    bool scale_from_player; // a valid HALLWAY_DASH_SCALE chose the scale: DPI changes keep it
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The Win32 window as a front end: frames from capture, Windows message boxes, lock keys as
// the window thread last saw them, nothing to give back (Windows takes the window back).
extern const FrontEnd win32_front_end;
// What the Win32 window does for the shared presentation (window.cpp).
extern const WindowToolkit win32_toolkit;
// The window; window thread only (window.cpp).
extern Win32Window win32;

// ---------------------------------------------------------------------------------------------
// Functions: the window's size, full screen, DPI and scale (screen_size.cpp)
// ---------------------------------------------------------------------------------------------

// The toolkit's request_size: the window's client area becomes width x height, restored first
// when maximised (a maximised window would keep its size); its top-left corner stays.
void win32_request_size(int32_t width, int32_t height);
// The toolkit's cover_screen: covering, the window loses its frame and takes the whole monitor
// it stands on; back, the frame returns with the client area width x height where the window
// stood before.
void win32_cover_screen(bool cover, int32_t width, int32_t height);
// The toolkit's fitting_scale: the largest scale up to window_scale at which the whole window,
// frame and caption, fits the work area (the task bar kept clear) of its monitor; at least 1.
int win32_fitting_scale(int32_t width, int32_t height);
// The largest scale from most down to 2 at which the whole window (win32_outer_size of width x
// height at that scale) fits area; else 1.
int win32_scale_that_fits(int most, int32_t width, int32_t height, const RECT& area);
// The outer size of a window in WIN32_WINDOW_STYLE whose client area is width x height, its
// frame measured at the DPI of the window's monitor where Windows can, else the main one's.
SIZE win32_outer_size(int width, int height);
// Sets window_scale for the window's monitor, unless variable (HALLWAY_DASH_SCALE's value, null
// when unset) chooses one.
void win32_pick_scale(const char* variable);
// WM_DPICHANGED's parameters read: the monitor's new DPI (wParam) into *dpi and the rectangle
// Windows suggests for the window at it (lParam) into *place. False, changing nothing, when
// the message carries no usable rectangle.
bool win32_dpi_change(uintptr_t w, intptr_t l, unsigned* dpi, RECT* place);
// WM_DPICHANGED for the window: the new monitor's scale unless the player chose one, and the
// window moved and sized to the rectangle Windows suggests, so that it stays on the monitor
// that took it and keeps its place under the pointer.
void win32_on_dpi_changed(HWND w, uintptr_t wp, intptr_t lp);

// ---------------------------------------------------------------------------------------------
// Functions: keys (keys.cpp, lock_keys.cpp)
// ---------------------------------------------------------------------------------------------

// One message of the window's keyboard or focus as presses and releases of PC key codes,
// time being the message's time (GetMessageTime). Keys that type a character reach the key
// layer as that character, on WM_CHAR or WM_SYSCHAR; cursor, editing, function, Enter and
// modifier keys by their virtual key. Every key is released under the code it was pressed as,
// whatever was let go in between. AltGr (Windows sends a left Ctrl of the right Alt's time
// with it) is neither Ctrl nor Alt: a key typed with it is the character it types. Releasing
// either Shift looks at both Shifts' state (GetKeyState), as Windows sends no key-up for the
// first one let go while the other is held. Pause and Ctrl+Break go to the runtime's window
// event. Losing the keyboard (WM_KILLFOCUS, WM_ACTIVATE with WA_INACTIVE) releases every held
// key, and nothing counts as pressed afterwards that was not pressed in the window again.
Win32KeyResult win32_key_message(unsigned message, uintptr_t w, intptr_t l, long time);
// After the messages waiting in the queue: a left Ctrl held back to see whether the right Alt
// of AltGr came with it is pressed now.
void win32_key_messages_done();
// Window thread: the keyboard state as this thread's input now stands, for the housekeeping
// thread's lock_keys (GetKeyState answers only for the thread that reads the key messages).
void win32_take_key_snapshot();
// The record's lock_keys (any thread): the window thread's latest snapshot; before the window
// has taken one, Windows' answer for the calling thread.
void win32_lock_keys(PlatformKeyState* out);
