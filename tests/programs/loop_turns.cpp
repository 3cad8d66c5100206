// loop_turns.cpp - turns the window's event loop by hand, for end-to-end tests: a close or a
// Pause that arrives just before the loop's last read before a sleep must be reported by it.
//
// The loop reads the connection once more just before it sleeps. An event the hooks hold back
// on that read is no longer in Xlib's queue, so nothing else would report it before the loop
// slept on a still screen. Each event is sent here between the loop's two steps, from a
// connection of its own, and is on the game's connection before the second step runs: the
// moment that went wrong, every time. Prints "<event> reported" or "<event> lost" for each.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/window/window.h"

#include <cstdio>
#include <poll.h>

// Xlib last: its None and Bool macros would break the names above.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int WAIT_MS = 20000; // for the server, on a loaded machine

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Fills e as the window manager's WM_DELETE_WINDOW message to window.
static void make_close(Display* d, Window window, XEvent* e) {
    e->xclient.type = ClientMessage;
    e->xclient.window = window;
    e->xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e->xclient.format = 32;
    e->xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
}

// Fills e as a press of Pause in window.
static void make_pause(Display* d, Window window, XEvent* e) {
    e->xkey.type = KeyPress;
    e->xkey.window = window;
    e->xkey.root = DefaultRootWindow(d);
    e->xkey.same_screen = True;
    e->xkey.keycode = XKeysymToKeycode(d, XK_Pause);
}

// Sends window the event make fills, from a connection of its own, and returns once the
// server has taken it.
static bool send_from_outside(Window window, void (*make)(Display*, Window, XEvent*)) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    XEvent e = {};
    make(d, window, &e);
    bool sent = XSendEvent(d, window, False, 0, &e) != 0;
    XSync(d, False);
    XCloseDisplay(d);
    return sent;
}

// Turns the loop until it may sleep: freeglut has handled all the window's own events.
static bool settle() {
    uint64_t deadline = platform_clock_ms() + WAIT_MS;
    while (platform_clock_ms() < deadline) {
        window_dispatch_events();
        if (window_may_sleep()) return true;
    }
    return false;
}

// True once the connection has something to read, within WAIT_MS.
static bool readable(Display* d) {
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    return poll(&p, 1, WAIT_MS) == 1;
}

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    window_create(argc, argv);
    Display* game = glXGetCurrentDisplay();
    Window window = static_cast<Window>(glXGetCurrentDrawable());
    struct Case {
        const char* name;
        void (*make)(Display*, Window, XEvent*);
        bool (*reported)(); // the runtime has the event
    };
    const Case cases[] = {{"close", make_close, [] { return (close_requested.load() & 1) != 0; }},
                          {"Pause", make_pause, [] { return (paused.load() & 1) != 0; }}};
    for (const Case& c : cases) {
        if (!settle() || !send_from_outside(window, c.make) || !readable(game)) {
            printf("%s not sent\n", c.name);
            continue;
        }
        window_may_sleep();
        printf("%s %s\n", c.name, c.reported() ? "reported" : "lost");
    }
    fflush(stdout);
    platform_exit(0);
}
