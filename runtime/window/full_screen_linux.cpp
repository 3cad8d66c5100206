// full_screen_linux.cpp - Alt+Enter's side in X: the freeglut window covers the screen through
// the window manager's full-screen state, or by itself where no manager offers one, and
// returns to its place and size.
#include "runtime/window/window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// _NET_WM_STATE client message actions.
constexpr long NET_WM_STATE_REMOVE = 0;
constexpr long NET_WM_STATE_ADD = 1;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Where the window stood before it covered the screen without a window manager's help.
struct WindowPlace {
    int x;
    int y;
    bool by_manager; // the manager's full-screen state covers the screen instead
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Window thread only. Set by window_cover_screen as the window covers the screen, read on the
// way back and when the screen changes size.
static WindowPlace place_before_cover = {0, 0, false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// True when the running window manager lists _NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED.
static bool manager_offers_full_screen(Display* d) {
    return window_x_atom_listed(d, DefaultRootWindow(d), "_NET_SUPPORTED",
                                "_NET_WM_STATE_FULLSCREEN");
}

static void send_full_screen_state(Display* d, long action) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_x.window;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1; // a normal application asks
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
}

// Done here rather than with glutFullScreen, whose request a window manager refuses while the
// fixed size hints stand, and which leaves the hints to nobody on the way back.
void window_cover_screen(bool cover, int32_t width, int32_t height) {
    Display* d = window_x.display;
    if (!d) return;
    Window w = window_x.window;
    if (cover) {
        // Fixed size hints would keep a manager from growing the window, or make it refuse.
        XSizeHints* hints = XAllocSizeHints();
        if (hints) {
            hints->flags = 0;
            XSetWMNormalHints(d, w, hints);
            XFree(hints);
        }
        place_before_cover.by_manager = manager_offers_full_screen(d);
        if (place_before_cover.by_manager) {
            send_full_screen_state(d, NET_WM_STATE_ADD);
        } else {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a)) {
                place_before_cover.x = a.x;
                place_before_cover.y = a.y;
            }
            XMoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(window_screen_size.width),
                              static_cast<unsigned>(window_screen_size.height));
            XRaiseWindow(d, w);
        }
    } else if (place_before_cover.by_manager) {
        send_full_screen_state(d, NET_WM_STATE_REMOVE);
        window_fix_size(width, height);
    } else {
        window_fix_size(width, height);
        XMoveResizeWindow(d, w, place_before_cover.x, place_before_cover.y,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    XFlush(d);
}

// A manager's full-screen state follows the screen without help.
void window_follow_screen_size() {
    window_screen_resized = false;
    Display* d = window_x.display;
    window_read_work_area();
    if (window_full_screen && !place_before_cover.by_manager) {
        XMoveResizeWindow(d, window_x.window, 0, 0, static_cast<unsigned>(window_screen_size.width),
                          static_cast<unsigned>(window_screen_size.height));
        XFlush(d);
    }
}
