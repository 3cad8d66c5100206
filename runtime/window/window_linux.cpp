// window_linux.cpp - the freeglut window, its front-end record, its callbacks and the X11 hooks
// for close, Pause and Break, full screen and the window scale.
//
// Stock freeglut on X11 destroys the window when the window manager asks to close it and
// never reports the Pause key. The runtime wants neither: closing only asks the program to
// end, and Pause / Ctrl+Break reach the key layer. Those X events are therefore taken out of
// Xlib's event stream as they are read off the connection, before freeglut can see them, and
// handed to window_runtime_event from our own event loop around glutMainLoopEvent.
#include "runtime/window/window.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int INITIAL_WIDTH = 1024;
constexpr int INITIAL_HEIGHT = 552;
constexpr const char* WINDOW_TITLE = "Untitled";
// WM_CLASS, by which docks and task bars match the window to the desktop entry (its
// StartupWMClass) and so to its menu entry and icon.
constexpr const char* WINDOW_INSTANCE = "hallway-dash";
constexpr const char* WINDOW_CLASS = "HallwayDash";
constexpr int HELD_EVENTS = 64;
// How often the event loop looks for new frames when it cannot sleep on their signal.
constexpr int RETRY_WITHOUT_SIGNAL_MS = 8;
// _NET_WM_STATE client message actions.
constexpr long NET_WM_STATE_REMOVE = 0;
constexpr long NET_WM_STATE_ADD = 1;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A window event held back from freeglut, waiting for the event loop to report it.
struct HeldEvent {
    int32_t kind; // WINDOW_EVENT_*
    int32_t key;  // KEY_PAUSE or KEY_BREAK for WINDOW_EVENT_KEY
    int32_t edge; // +1 pressed, -1 released
};

// The pointer as the mouse callbacks last saw it (mouse statements would read it).
struct PointerState {
    int x;       // window pixels from the left edge
    int y;       // window pixels from the top edge
    int buttons; // bit n: toolkit button n is down
    int wheel;   // wheel steps, up positive
};

// Xlib's conversion of one event type from the wire format.
typedef Bool (*WireConverter)(Display*, XEvent*, xEvent*);

// The X side of the window, known once freeglut has made it.
struct XWindowHooks {
    Display* display;              // freeglut's connection to the X server
    Window window;                 // the game's top-level window
    Window root;                   // the screen's root window
    Atom wm_protocols;             // WM_PROTOCOLS, the type of the window manager's messages
    Atom wm_delete_window;         // WM_DELETE_WINDOW, the close button's message
    KeyCode pause_code;            // the server's key code of Pause
    KeyCode break_code;            // the server's key code of Break
    WireConverter wire[LASTEvent]; // Xlib's own converters of the filtered types
};

// A size in pixels.
struct PixelSize {
    int width;
    int height;
};

// Where the window stood before it covered the screen without a window manager's help.
struct WindowPlace {
    int x;
    int y;
    bool by_manager; // the manager's full-screen state covers the screen instead
};

// ---------------------------------------------------------------------------------------------
// Globals (all used on the window thread only)
// ---------------------------------------------------------------------------------------------

static PointerState pointer = {0, 0, 0, 0}; // written by the mouse callbacks
static XWindowHooks x_hooks = {};           // filled by install_x_hooks
static HeldEvent held_events[HELD_EVENTS];  // events taken from the stream, oldest first
static int held_count = 0;
static WindowPlace place_before_cover = {0, 0, false}; // set by cover_screen
// The root window's size: the screen's, from set-up on, and from its ConfigureNotify events when
// the screen changes size (RANDR); Xlib's own record of it is not kept up to date.
static PixelSize screen_size = {0, 0};
// Set by the filter when the root window's size changed, cleared once the window followed it.
static bool screen_resized = false;
// Where a window may go without covering a panel or dock: the window manager's _NET_WORKAREA
// of the current desktop, else the whole screen. 0 x 0 until the window is made.
static PixelSize work_area = {0, 0};

// Written by capture (any thread) when it publishes a frame, read by the event loop, which
// sleeps on it beside the X connection. Made during static initialisation, before any thread
// exists, and never closed; -1 when it could not be made (the loop then looks every few ms).
static const int frame_signal = platform_wake_create();

static void request_size(int32_t width, int32_t height);
static void request_redraw();
static void swap();
static int fitting_scale(int32_t width, int32_t height);
static void cover_screen(bool cover, int32_t width, int32_t height);

// What freeglut does for the shared presentation.
static const WindowToolkit glut_toolkit = {
    request_size, request_redraw, swap, fitting_scale, cover_screen,
};

// The freeglut window as a front end (window.h).
const FrontEnd window_front_end = {
    window_prepare,          // prepare: the graphics libraries' environment
    nullptr,                 // take_page: capture makes frames
    window_frame_published,  // frame_published
    window_open,             // run
    platform_message_box,    // message_box
    platform_keyboard_state, // lock_keys
    nullptr,                 // give_back: nothing
};

// ---------------------------------------------------------------------------------------------
// Functions: X event filtering
// ---------------------------------------------------------------------------------------------

// Keeps an event for the event loop. A full list drops it: 64 unreported Pause or close
// events within one turn of the loop only happen when the loop is stuck anyway.
static void hold_event(const HeldEvent& event) {
    if (held_count < HELD_EVENTS) held_events[held_count++] = event;
}

// The key code of a Pause or Break key event, or 0 for any other key. Pause with Ctrl held
// is Break, as on a PC keyboard.
static int32_t break_or_pause(const XKeyEvent& key) {
    if (key.window != x_hooks.window) return 0;
    if (key.keycode == x_hooks.break_code && x_hooks.break_code != x_hooks.pause_code)
        return KEY_BREAK;
    if (key.keycode != x_hooks.pause_code) return 0;
    return (key.state & ControlMask) ? KEY_BREAK : KEY_PAUSE;
}

// True for the events the runtime takes instead of freeglut: the window manager's
// WM_DELETE_WINDOW message and the Pause and Break keys. Fills held with what to report.
static bool runtime_owned(const XEvent& event, HeldEvent* held) {
    if (event.type == ClientMessage) {
        const XClientMessageEvent& message = event.xclient;
        *held = {WINDOW_EVENT_CLOSE, 0, 0};
        return message.window == x_hooks.window && message.message_type == x_hooks.wm_protocols &&
               message.format == 32 &&
               static_cast<Atom>(message.data.l[0]) == x_hooks.wm_delete_window;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return false;
    *held = {WINDOW_EVENT_KEY, break_or_pause(event.xkey), event.type == KeyPress ? 1 : -1};
    return held->key != 0;
}

// Runs inside Xlib as it converts an event read off the connection, so it must not make X
// requests. Returning False drops the event: freeglut never sees it.
static Bool filter_event(Display* d, XEvent* event, xEvent* wire) {
    WireConverter convert = x_hooks.wire[wire->u.u.type & 0x7F];
    if (!convert(d, event, wire)) return False;
    if (event->type == ConfigureNotify) {
        if (event->xconfigure.window != x_hooks.root) return True;
        screen_size = {event->xconfigure.width, event->xconfigure.height};
        screen_resized = true;
        return False;
    }
    HeldEvent held;
    if (!runtime_owned(*event, &held)) return True;
    hold_event(held);
    return False;
}

// XCheckIfEvent predicate: events already queued before the filters were in place.
static Bool queued_runtime_owned(Display*, XEvent* event, XPointer) {
    HeldEvent held;
    return runtime_owned(*event, &held) ? True : False;
}

// Finds freeglut's connection and window and puts the filters in front of Xlib's converters.
// The atoms and key codes take round trips, during which events are read and queued without
// filtering (the window is already mapped): those are taken out of the queue afterwards. The
// root window's size changes are asked for last, once the filter is there to take them.
static void install_x_hooks() {
    Display* d = glXGetCurrentDisplay();
    if (!d) return;
    x_hooks.display = d;
    x_hooks.window = static_cast<Window>(glXGetCurrentDrawable());
    x_hooks.root = DefaultRootWindow(d);
    screen_size = {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    x_hooks.wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    x_hooks.wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    x_hooks.pause_code = XKeysymToKeycode(d, XK_Pause);
    x_hooks.break_code = XKeysymToKeycode(d, XK_Break);
    for (int type : {KeyPress, KeyRelease, ClientMessage, ConfigureNotify})
        x_hooks.wire[type] = XESetWireToEvent(d, type, filter_event);
    XEvent queued;
    while (XCheckIfEvent(d, &queued, queued_runtime_owned, nullptr)) {
        HeldEvent held;
        runtime_owned(queued, &held);
        hold_event(held);
    }
    XWindowAttributes root;
    if (XGetWindowAttributes(d, x_hooks.root, &root))
        XSelectInput(d, x_hooks.root, root.your_event_mask | StructureNotifyMask);
}

static void follow_screen_size();

// Reports the held events to the runtime, oldest first, and follows a change of screen size.
static void report_held_events() {
    for (int i = 0; i < held_count; i++)
        window_runtime_event(held_events[i].kind, held_events[i].key, held_events[i].edge);
    held_count = 0;
    if (screen_resized) follow_screen_size();
}

// Keeps the window at its frame size: a window manager reading these hints offers no sizing
// border (the maximise box stays the manager's business).
static void fix_size(int32_t width, int32_t height) {
    if (!x_hooks.display) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(x_hooks.display, x_hooks.window, hints);
    XFree(hints);
}

// ---------------------------------------------------------------------------------------------
// Functions: full screen and scale
// ---------------------------------------------------------------------------------------------

// The first items, up to 4096, of window's property named property when it is a list of 32-bit
// items of the given type (Xlib hands them over as longs), and their number in count; null when
// the property is missing or of another type. The caller frees the list with XFree.
static unsigned long* property_items(Display* display, Window window, const char* property,
                                     Atom wanted_type, unsigned long* count) {
    Atom type = 0;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    *count = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False,
                           wanted_type, &type, &format, count, &after, &data) == Success &&
        data != nullptr && type == wanted_type && format == 32)
        return reinterpret_cast<unsigned long*>(data);
    if (data != nullptr) XFree(data);
    *count = 0;
    return nullptr;
}

bool window_x_atom_listed(Display* display, unsigned long window, const char* property,
                          const char* atom) {
    Atom wanted = XInternAtom(display, atom, False);
    unsigned long count = 0;
    unsigned long* atoms = property_items(display, window, property, XA_ATOM, &count);
    bool found = false;
    for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == wanted;
    if (atoms != nullptr) XFree(atoms);
    return found;
}

// True when a window manager that follows the desktop conventions runs on the screen.
static bool manager_running(Display* d) {
    unsigned long count = 0;
    unsigned long* check =
        property_items(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &count);
    if (check != nullptr) XFree(check);
    return count == 1;
}

// Reads the work area: the current desktop's entry of the manager's _NET_WORKAREA (x, y, width,
// height per desktop), else the whole screen.
static void read_work_area(Display* d) {
    work_area = screen_size;
    unsigned long count = 0;
    unsigned long* current =
        property_items(d, x_hooks.root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &count);
    unsigned long desktop = count == 1 ? current[0] : 0;
    if (current != nullptr) XFree(current);
    unsigned long* areas = property_items(d, x_hooks.root, "_NET_WORKAREA", XA_CARDINAL, &count);
    if (count < 4 * (desktop + 1)) desktop = 0;
    if (count >= 4 && areas[4 * desktop + 2] > 0 && areas[4 * desktop + 3] > 0)
        work_area = {static_cast<int>(areas[4 * desktop + 2]),
                     static_cast<int>(areas[4 * desktop + 3])};
    if (areas != nullptr) XFree(areas);
}

// The toolkit's fitting_scale: the largest scale up to window_scale at which a width x height
// frame fits the work area of the window manager's current desktop (else the screen).
static int fitting_scale(int32_t width, int32_t height) {
    int scale = window_scale;
    if (work_area.width <= 0 || work_area.height <= 0) return scale;
    while (scale > 1 && (width * scale > work_area.width || height * scale > work_area.height))
        scale--;
    return scale;
}

// True when the running window manager lists _NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED.
static bool manager_offers_full_screen(Display* d) {
    return window_x_atom_listed(d, DefaultRootWindow(d), "_NET_SUPPORTED",
                                "_NET_WM_STATE_FULLSCREEN");
}

static void send_full_screen_state(Display* d, long action) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = x_hooks.window;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1; // a normal application asks
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
}

// The toolkit's cover_screen: cover lifts the size hints and asks the window manager for its
// full-screen state, or, with no manager offering one, moves and sizes the window over the
// whole screen; otherwise the window returns to where it was, width x height, with the size
// hints fixed at that size again. Done here rather than with glutFullScreen, whose request a window
// manager refuses while the fixed size hints stand, and which leaves the hints to nobody on the way
// back.
static void cover_screen(bool cover, int32_t width, int32_t height) {
    Display* d = x_hooks.display;
    if (!d) return;
    Window w = x_hooks.window;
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
            XMoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(screen_size.width),
                              static_cast<unsigned>(screen_size.height));
            XRaiseWindow(d, w);
        }
    } else if (place_before_cover.by_manager) {
        send_full_screen_state(d, NET_WM_STATE_REMOVE);
        fix_size(width, height);
    } else {
        fix_size(width, height);
        XMoveResizeWindow(d, w, place_before_cover.x, place_before_cover.y,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    XFlush(d);
}

// The screen changed size. A window covering it by itself covers the new size (a manager's
// full-screen state follows the screen without help), and the work area is read again.
static void follow_screen_size() {
    screen_resized = false;
    Display* d = x_hooks.display;
    read_work_area(d);
    if (window_full_screen && !place_before_cover.by_manager) {
        XMoveResizeWindow(d, x_hooks.window, 0, 0, static_cast<unsigned>(screen_size.width),
                          static_cast<unsigned>(screen_size.height));
        XFlush(d);
    }
}

// Copies the X server's Xft.dpi resource (as xrdb set it) into dpi, of size bytes; "" when
// there is none. (Xlibint.h's min and max macros keep std::string out of this file.)
static void read_xft_dpi(Display* d, char* dpi, size_t size) {
    dpi[0] = '\0';
    const char* resources = d != nullptr ? XResourceManagerString(d) : nullptr;
    if (resources == nullptr) return;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return;
    char* type = nullptr;
    XrmValue value = {0, nullptr};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        snprintf(dpi, size, "%.*s", static_cast<int>(strnlen(value.addr, value.size)), value.addr);
    XrmDestroyDatabase(database);
}

// ---------------------------------------------------------------------------------------------
// Functions: callbacks
// ---------------------------------------------------------------------------------------------

// Alt+Enter switches full screen here; the key layer still sees it and keeps it from the program.
// The toolkit's modifier state is valid only inside keyboard callbacks, where it is asked for.
static void on_key_down(unsigned char code, int, int) {
    int modifiers = window_key_modifiers(glutGetModifiers());
    if (code == 13 && (modifiers & KEY_MOD_ALT) != 0) window_toggle_full_screen(glut_toolkit);
    window_key_char(code, true, modifiers);
}
static void on_key_up(unsigned char code, int, int) {
    window_key_char(code, false, window_key_modifiers(glutGetModifiers()));
}
static void on_special_down(int key, int, int) {
    window_key_special(key, true);
}
static void on_special_up(int key, int, int) {
    window_key_special(key, false);
}

// Redraws: the shared presentation with freeglut's side of it.
static void on_display() {
    window_display(glut_toolkit);
}

static void on_mouse_button(int button, int state, int x, int y) {
    if (button >= 0 && button < 31) {
        if (state == GLUT_DOWN)
            pointer.buttons |= 1 << button;
        else
            pointer.buttons &= ~(1 << button);
    }
    pointer.x = x;
    pointer.y = y;
}

static void on_mouse_motion(int x, int y) {
    pointer.x = x;
    pointer.y = y;
}

static void on_mouse_wheel(int, int direction, int x, int y) {
    pointer.wheel += direction;
    on_mouse_motion(x, y);
}

// Registers the runtime's callbacks on freeglut's current window, in the toolkit's order:
// display, keyboard, keyboard up, special, special up, mouse button, motion, passive motion,
// reshape and mouse wheel. No timer: the event loop asks for a redraw when a frame is published
// and when window_redraw_wait_ms says one is owed.
static void register_callbacks() {
    glutDisplayFunc(on_display);
    glutKeyboardFunc(on_key_down);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special_down);
    glutSpecialUpFunc(on_special_up);
    glutMouseFunc(on_mouse_button);
    glutMotionFunc(on_mouse_motion);
    glutPassiveMotionFunc(on_mouse_motion);
    glutReshapeFunc(window_reshape);
    glutMouseWheelFunc(on_mouse_wheel);
}

// ---------------------------------------------------------------------------------------------
// Functions: set-up and the event loop
// ---------------------------------------------------------------------------------------------

// freeglut's fatal errors: report and end with 1 without running static destructors, which
// the other threads' globals would not survive.
static void toolkit_error(const char* format, va_list args) {
    fputs("freeglut: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    platform_exit(1);
}

// The size hints first: a window manager would refuse a size outside the old fixed one.
static void request_size(int32_t width, int32_t height) {
    fix_size(width, height);
    glutReshapeWindow(width, height);
}

static void request_redraw() {
    glutPostRedisplay();
}

static void swap() {
    glutSwapBuffers();
}

void window_frame_published() {
    platform_wake_signal(frame_signal);
}

void window_dispatch_events() {
    glutMainLoopEvent();
    report_held_events();
}

// Xlib's output is flushed here, since nothing else would send it while the loop sleeps. The
// same call reads whatever the server sent since freeglut last looked, and the filters hold
// the runtime's events out of that on the spot: Xlib's queue no longer shows them, so they are
// reported now, or a close arriving at this moment would wait for the next unrelated event.
// Following a change of screen size makes round trips, which may read more: then no sleep.
bool window_may_sleep() {
    Display* d = x_hooks.display;
    if (d == nullptr) return true;
    bool queued = XEventsQueued(d, QueuedAfterFlush) > 0;
    report_held_events();
    return !queued && held_count == 0 && !screen_resized && XQLength(d) == 0;
}

// Runs the toolkit for good: freeglut's events and redraws, then the held events, then a sleep
// until X input, a published frame, or a redraw that window_redraw_wait_ms says is owed.
[[noreturn]] static void event_loop() {
    Display* d = x_hooks.display;
    int x_fd = d != nullptr ? ConnectionNumber(d) : -1;
    for (;;) {
        window_dispatch_events();
        if (!window_may_sleep()) continue;
        int wait_ms = window_redraw_wait_ms();
        if (frame_signal < 0 || x_fd < 0) wait_ms = RETRY_WITHOUT_SIGNAL_MS;
        bool timed_out = platform_wake_wait(frame_signal, x_fd, wait_ms);
        if (platform_wake_take(frame_signal) || timed_out) glutPostRedisplay();
    }
}

// Mesa's shader disk cache runs a thread of its own at the lowest priority. When the process
// ends, whichever of its threads leaves last unmaps the whole address space, and that is often
// this one: on a busy machine the end then waited up to half a second for a thread that barely
// gets the processor. Drawing a frame needs no shader worth caching. A value the player set
// is kept.
void window_prepare() {
    platform_set_variable_default("MESA_SHADER_CACHE_DISABLE", "true");
}

// Makes the 1024 x 552 window titled "Untitled", hooks it, names its class, picks the window
// scale and registers the callbacks. Without a window manager nobody places the window, and
// freeglut leaves it at
// (-1, -1), its top row and left column off the screen: it goes to the top-left corner.
void window_create(int argc, char** argv) {
    glutInitErrorFunc(toolkit_error);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(INITIAL_WIDTH, INITIAL_HEIGHT);
    glutCreateWindow(WINDOW_TITLE);
    install_x_hooks();
    if (x_hooks.display != nullptr) {
        XClassHint names = {const_cast<char*>(WINDOW_INSTANCE), const_cast<char*>(WINDOW_CLASS)};
        XSetClassHint(x_hooks.display, x_hooks.window, &names);
        read_work_area(x_hooks.display);
        if (!manager_running(x_hooks.display)) XMoveWindow(x_hooks.display, x_hooks.window, 0, 0);
    }
    char dpi[32];
    read_xft_dpi(x_hooks.display, dpi, sizeof dpi);
    window_scale = window_pick_scale(getenv(WINDOW_SCALE_VARIABLE), dpi[0] != '\0' ? dpi : nullptr);
    register_callbacks();
}

// Start-up's last step on the main thread. freeglut's fatal errors end the process with 1.
void window_open(int argc, char** argv) {
    window_create(argc, argv);
    event_loop();
}
