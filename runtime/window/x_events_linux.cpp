// x_events_linux.cpp - the X events the runtime takes for itself before freeglut sees them: the
// window manager's close message, the window's keys and the loss of its focus, and the screen's
// changes of size.
//
// Stock freeglut on X11 destroys the window when the window manager asks to close it and
// never reports the Pause key. The runtime wants neither: closing only asks the program to
// end, and Pause / Ctrl+Break reach the key layer. Its key callbacks tell neither the physical
// key nor a repeat from a fresh press, which a key released under the code it went down as and
// Alt+Enter held down both need. Those X events are therefore taken out of Xlib's event stream
// as they are read off the connection, before freeglut can see them, and handed on from our own
// event loop around glutMainLoopEvent, in the order they came.
#include "runtime/window/window.h"

#include "runtime/input/input.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>

#include <initializer_list>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Every key of the window goes through the list: room for a burst of typing, or a paste,
// that one read off the connection brings.
constexpr int HELD_EVENTS = 1024;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// What a held event is for.
enum HeldKind {
    HELD_RUNTIME,    // close, Pause or Break: for window_runtime_event
    HELD_KEY,        // any other key of the window: for window_key_x
    HELD_FOCUS_LOST, // the window lost the keyboard: for window_keys_lost
};

// A window event held back from freeglut, waiting for the event loop to report it.
struct HeldEvent {
    HeldKind kind;
    int32_t event;    // HELD_RUNTIME: WINDOW_EVENT_*
    int32_t key;      // HELD_RUNTIME: KEY_PAUSE or KEY_BREAK for WINDOW_EVENT_KEY
    int32_t edge;     // HELD_RUNTIME and HELD_KEY: +1 pressed, -1 released
    unsigned keycode; // HELD_KEY: X's key code
    unsigned state;   // HELD_KEY: X's modifier state around the key
};

// Xlib's conversion of one event type from the wire format.
typedef Bool (*WireConverter)(Display*, XEvent*, xEvent*);

// What the filters need besides window_x, known once they are installed.
struct XEventHooks {
    Atom wm_protocols;             // WM_PROTOCOLS, the type of the window manager's messages
    Atom wm_delete_window;         // WM_DELETE_WINDOW, the close button's message
    KeyCode pause_code;            // the server's key code of Pause
    KeyCode break_code;            // the server's key code of Break
    WireConverter wire[LASTEvent]; // Xlib's own converters of the filtered types
};

// ---------------------------------------------------------------------------------------------
// Globals (all used on the window thread only)
// ---------------------------------------------------------------------------------------------

WindowX window_x = {nullptr, 0, 0};        // filled by window_find_x
WindowPixels window_screen_size = {0, 0};  // from set-up and the root's ConfigureNotify
bool window_screen_resized = false;        // set by the filter, cleared by the window following it
static XEventHooks x_hooks = {};           // filled by window_install_x_hooks
static HeldEvent held_events[HELD_EVENTS]; // events taken from the stream, oldest first
static int held_count = 0;

// ---------------------------------------------------------------------------------------------
// Functions: filtering (inside Xlib)
// ---------------------------------------------------------------------------------------------

// Keeps an event for the event loop. A full list drops it: that many unreported events within
// one turn of the loop only happen when the loop is stuck anyway.
static void hold_event(const HeldEvent& event) {
    if (held_count < HELD_EVENTS) held_events[held_count++] = event;
}

// The key code of a Pause or Break key event, or 0 for any other key. Pause with Ctrl held
// is Break, as on a PC keyboard.
static int32_t break_or_pause(const XKeyEvent& key) {
    if (key.window != window_x.window) return 0;
    if (key.keycode == x_hooks.break_code && x_hooks.break_code != x_hooks.pause_code)
        return KEY_BREAK;
    if (key.keycode != x_hooks.pause_code) return 0;
    return (key.state & ControlMask) ? KEY_BREAK : KEY_PAUSE;
}

// True for the events the runtime takes instead of freeglut: the window manager's
// WM_DELETE_WINDOW message and every key of the window. Fills held with what to report.
static bool runtime_owned(const XEvent& event, HeldEvent* held) {
    *held = {HELD_RUNTIME, WINDOW_EVENT_CLOSE, 0, 0, 0, 0};
    if (event.type == ClientMessage) {
        const XClientMessageEvent& message = event.xclient;
        return message.window == window_x.window && message.message_type == x_hooks.wm_protocols &&
               message.format == 32 &&
               static_cast<Atom>(message.data.l[0]) == x_hooks.wm_delete_window;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return false;
    const XKeyEvent& key = event.xkey;
    if (key.window != window_x.window) return false;
    int32_t edge = event.type == KeyPress ? 1 : -1;
    int32_t runtime_key = break_or_pause(key);
    if (runtime_key != 0) {
        *held = {HELD_RUNTIME, WINDOW_EVENT_KEY, runtime_key, edge, 0, 0};
    } else {
        *held = {HELD_KEY, 0, 0, edge, key.keycode, key.state};
    }
    return true;
}

// freeglut takes any client message whose first item is WM_DELETE_WINDOW for the close
// button's, whatever its type or format, and destroys the window: such a message that is not
// the close button's must not reach it.
static bool close_lookalike(const XEvent& event) {
    return event.type == ClientMessage && event.xclient.window == window_x.window &&
           static_cast<Atom>(event.xclient.data.l[0]) == x_hooks.wm_delete_window;
}

// The keys' releases go elsewhere from the moment the window loses the focus, and while
// another client grabs the keyboard (a window manager's Alt+Tab). Only the focus moving into a
// child of the window (it has none) would keep the keys here.
static bool focus_lost(const XEvent& event) {
    return event.type == FocusOut && event.xfocus.window == window_x.window &&
           event.xfocus.detail != NotifyInferior;
}

// Runs inside Xlib as it converts an event read off the connection, so it must not make X
// requests. Returning False drops the event: freeglut never sees it.
static Bool filter_event(Display* d, XEvent* event, xEvent* wire) {
    WireConverter convert = x_hooks.wire[wire->u.u.type & 0x7F];
    if (!convert(d, event, wire)) return False;
    if (event->type == ConfigureNotify) {
        if (event->xconfigure.window != window_x.root) return True;
        window_screen_size = {event->xconfigure.width, event->xconfigure.height};
        window_screen_resized = true;
        return False;
    }
    // freeglut sees the focus leave as well.
    if (focus_lost(*event)) hold_event({HELD_FOCUS_LOST, 0, 0, 0, 0, 0});
    HeldEvent held;
    if (!runtime_owned(*event, &held)) return close_lookalike(*event) ? False : True;
    hold_event(held);
    return False;
}

// XCheckIfEvent predicate: events already queued before the filters were in place.
static Bool queued_runtime_owned(Display*, XEvent* event, XPointer) {
    HeldEvent held;
    return runtime_owned(*event, &held) ? True : False;
}

// ---------------------------------------------------------------------------------------------
// Functions: exported
// ---------------------------------------------------------------------------------------------

// The atoms and key codes take round trips, during which events are read and queued without
// filtering (the window is already mapped): those are taken out of the queue afterwards. The
// root window's size changes are asked for last, once the filter is there to take them.
void window_find_x() {
    Display* d = glXGetCurrentDisplay();
    if (!d) return;
    window_x.display = d;
    window_x.window = static_cast<Window>(glXGetCurrentDrawable());
    window_x.root = DefaultRootWindow(d);
}

void window_install_x_hooks() {
    Display* d = window_x.display;
    if (!d) return;
    window_screen_size = {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    x_hooks.wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    x_hooks.wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    x_hooks.pause_code = XKeysymToKeycode(d, XK_Pause);
    x_hooks.break_code = XKeysymToKeycode(d, XK_Break);
    // Every X server of this century has the keyboard extension and grants it.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    for (int type : {KeyPress, KeyRelease, FocusOut, ClientMessage, ConfigureNotify})
        x_hooks.wire[type] = XESetWireToEvent(d, type, filter_event);
    XEvent queued;
    while (XCheckIfEvent(d, &queued, queued_runtime_owned, nullptr)) {
        HeldEvent held;
        runtime_owned(queued, &held);
        hold_event(held);
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, window_x.window, &attributes))
        XSelectInput(d, window_x.window, attributes.your_event_mask | FocusChangeMask);
    if (XGetWindowAttributes(d, window_x.root, &attributes))
        XSelectInput(d, window_x.root, attributes.your_event_mask | StructureNotifyMask);
}

// A key's translation or a switch of full screen may read more off the connection: the
// filters then add to the list while it is being reported, and the loop takes those too.
void window_report_held_events() {
    for (int i = 0; i < held_count; i++) {
        const HeldEvent e = held_events[i];
        if (e.kind == HELD_RUNTIME) {
            window_runtime_event(e.event, e.key, e.edge);
        } else if (e.kind == HELD_FOCUS_LOST) {
            window_keys_lost();
        } else {
            window_key_x(window_x.display, e.keycode, e.state, e.edge > 0);
        }
    }
    held_count = 0;
    if (window_screen_resized) window_follow_screen_size();
}

bool window_events_held() {
    return held_count > 0;
}
