// window_linux.cpp - the freeglut window: its front-end and toolkit records, its making and its
// event loop, which sleeps on the X connection and on the signal of a published frame.
#include "runtime/window/window.h"

#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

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
// How often the event loop looks for new frames when it cannot sleep on their signal.
constexpr int RETRY_WITHOUT_SIGNAL_MS = 8;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Written by capture (any thread) when it publishes a frame, read by the event loop, which
// sleeps on it beside the X connection. Made during static initialisation, before any thread
// exists, and never closed; -1 when it could not be made (the loop then looks every few ms).
static const int frame_signal = platform_wake_create();
// The thread that makes the window and then runs its loop (the main thread), as
// platform_thread_id gives it; 0 when no window is being made (window_prepare never ran).
// Written once by window_prepare before the other threads start; read by message_box.
static std::atomic<int> window_thread{0};
// 1 once window_create has set the window up, then for good; 0 before. Written by the window
// thread, waited on (platform_wait_word) by a thread that opens a box before then.
static std::atomic<uint32_t> window_made{0};

static void request_size(int32_t width, int32_t height);
static void request_redraw();
static void swap();
static int message_box(const char* text, const char* caption, unsigned style);

const WindowToolkit window_glut_toolkit = {
    request_size, request_redraw, swap, window_fitting_scale, window_cover_screen,
};

// The freeglut window as a front end (window.h).
const FrontEnd window_front_end = {
    window_prepare,          // prepare: the graphics libraries' environment
    nullptr,                 // take_page: capture makes frames
    window_frame_published,  // frame_published
    window_open,             // run
    message_box,             // message_box: X11's, once the window is made
    platform_keyboard_state, // lock_keys
    nullptr,                 // give_back: nothing
};

// ---------------------------------------------------------------------------------------------
// Functions: freeglut's side of the shared presentation
// ---------------------------------------------------------------------------------------------

// The size hints first: a window manager would refuse a size outside the old fixed one.
static void request_size(int32_t width, int32_t height) {
    window_fix_size(width, height);
    glutReshapeWindow(width, height);
}

static void request_redraw() {
    glutPostRedisplay();
}

static void swap() {
    glutSwapBuffers();
}

// Redraws: the shared presentation with freeglut's side of it.
static void on_display() {
    window_display(window_glut_toolkit);
}

// ---------------------------------------------------------------------------------------------
// Functions: set-up and the event loop
// ---------------------------------------------------------------------------------------------

// The program thread runs before the window exists and may raise an error at once; its box
// waits until the window is made. While freeglut sets up, Mesa's GLX asks the server through
// XCB and reads the replies without looking for none, which is what a lost connection gives: a
// server gone then would crash the window thread beside the orderly end of the box's
// connection. Once made, the window thread reaches the server only through Xlib, whose lost
// connection ends the process with 1 on whichever thread sees it first. The window thread itself
// never waits for its own window.
static int message_box(const char* text, const char* caption, unsigned style) {
    int maker = window_thread.load();
    if (maker != 0 && maker != platform_thread_id()) {
        while (window_made.load() == 0) platform_wait_word(&window_made, 0, -1);
    }
    return platform_message_box(text, caption, style);
}

// freeglut's fatal errors: report and end with 1 without running static destructors, which
// the other threads' globals would not survive.
static void toolkit_error(const char* format, va_list args) {
    fputs("freeglut: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    platform_exit(1);
}

void window_frame_published() {
    platform_wake_signal(frame_signal);
}

void window_dispatch_events() {
    glutMainLoopEvent();
    window_report_held_events();
}

// Xlib's output is flushed here, since nothing else would send it while the loop sleeps. The
// same call reads whatever the server sent since freeglut last looked, and the filters hold
// the runtime's events out of that on the spot: Xlib's queue no longer shows them, so they are
// reported now, or a close arriving at this moment would wait for the next unrelated event.
// Following a change of screen size makes round trips, which may read more: then no sleep.
// Nothing here takes an event out of Xlib's queue, so what was queued for freeglut is still
// there after the report.
bool window_may_sleep() {
    Display* d = window_x.display;
    if (d == nullptr) return true;
    XEventsQueued(d, QueuedAfterFlush);
    window_report_held_events();
    return !window_events_held() && !window_screen_resized && XQLength(d) == 0;
}

// Runs the toolkit for good: freeglut's events and redraws, then the held events, then a sleep
// until X input, a published frame, or a redraw that window_redraw_wait_ms says is owed.
[[noreturn]] static void event_loop() {
    Display* d = window_x.display;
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
    window_thread.store(platform_thread_id());
}

// The class goes out with freeglut's requests that make and map the window, before any round
// trip sends those: a dock, or a test, that finds the window mapped finds its class too.
// Without a window manager nobody places the window, and freeglut leaves it at (-1, -1), its
// top row and left column off the screen: it goes to the top-left corner. No timer among the
// callbacks: the event loop asks for a redraw when a frame is published and when
// window_redraw_wait_ms says one is owed.
void window_create(int argc, char** argv) {
    glutInitErrorFunc(toolkit_error);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(INITIAL_WIDTH, INITIAL_HEIGHT);
    glutCreateWindow(WINDOW_TITLE);
    window_find_x();
    Display* d = window_x.display;
    if (d != nullptr) {
        XClassHint names = {const_cast<char*>(WINDOW_INSTANCE), const_cast<char*>(WINDOW_CLASS)};
        XSetClassHint(d, window_x.window, &names);
    }
    window_install_x_hooks();
    if (d != nullptr) {
        window_read_work_area();
        if (!window_manager_running(d)) XMoveWindow(d, window_x.window, 0, 0);
    }
    window_choose_scale();
    glutDisplayFunc(on_display);
    glutReshapeFunc(window_reshape);
    window_made.store(1);
    platform_wake_all(&window_made);
}

// Start-up's last step on the main thread. freeglut's fatal errors end the process with 1.
void window_open(int argc, char** argv) {
    window_create(argc, argv);
    event_loop();
}
