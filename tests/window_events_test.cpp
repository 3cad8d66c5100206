// window_events_test.cpp - the hook through which the window reports close, Pause and Break.
#include "runtime/frame/frame.h"
#include "runtime/window/window.h"
#include "support/harness.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <functional>
#include <poll.h>

// Xlib last: its None and Bool macros would break the names above.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

class WindowEventTest : public ::testing::Test {
  protected:
    void SetUp() override { harness_init(); }
};

TEST_F(WindowEventTest, CloseSetsBitZeroOfCloseRequested) {
    EXPECT_EQ(window_runtime_event(WINDOW_EVENT_CLOSE, 0, 0), 0);
    EXPECT_EQ(close_requested.load() & 1, 1);
    EXPECT_EQ(stop_requested.load(), 0);
}

TEST_F(WindowEventTest, PauseAndBreakReachTheKeyLayer) {
    EXPECT_EQ(window_runtime_event(WINDOW_EVENT_KEY, 100019, 1), 0);
    EXPECT_EQ(paused.load() & 1, 1);
    EXPECT_EQ(window_runtime_event(WINDOW_EVENT_KEY, 100019, -1), 0);
    EXPECT_EQ(stop_requested.load(), 0);
    EXPECT_EQ(window_runtime_event(WINDOW_EVENT_KEY, 100318, 1), 0);
    EXPECT_EQ(stop_requested.load(), 1);
    EXPECT_EQ(close_requested.load(), 0);
}

TEST_F(WindowEventTest, UnknownKindsAndKeysAreRefusedAndChangeNothing) {
    struct Case {
        int32_t kind, a, b;
    };
    const Case cases[] = {
        {WINDOW_EVENT_KEY, 65, 1}, {WINDOW_EVENT_KEY, 100318 + 1, 1}, {0, 0, 0}, {3, 100019, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(window_runtime_event(c.kind, c.a, c.b), -1) << c.kind << " " << c.a;
    EXPECT_EQ(paused.load(), 0);
    EXPECT_EQ(stop_requested.load(), 0);
    EXPECT_EQ(close_requested.load(), 0);
    EXPECT_EQ(pending_event.load(), 0);
}

// Sends window an event from a connection of its own, as the window manager or another client
// would, and returns once the server has taken it.
static bool send_from_outside(unsigned long window,
                              const std::function<void(Display*, XEvent*)>& fill) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    XEvent e = {};
    fill(d, &e);
    bool sent = XSendEvent(d, window, False, 0, &e) != 0;
    XSync(d, False);
    XCloseDisplay(d);
    return sent;
}

// The loop reads the connection once more just before it sleeps. An event the hooks hold
// back on that read is no longer in Xlib's queue, so nothing else would report it before the
// loop sleeps on a still screen: the close or Pause must be reported by that very read. The
// event is sent between the loop's two steps and is on the connection before the second one
// runs, which is the moment that went wrong, every time.
TEST_F(WindowEventTest, EventsHeldOnTheLastReadBeforeASleepAreReported) {
    struct Case {
        const char* name;
        std::function<void(Display*, XEvent*)> fill; // the event, sent to the window
        std::function<bool()> reported;              // the runtime has it
    };
    unsigned long window = 0;
    const Case cases[] = {
        {"close",
         [&](Display* d, XEvent* e) {
             e->xclient.type = ClientMessage;
             e->xclient.window = window;
             e->xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
             e->xclient.format = 32;
             e->xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
         },
         [] { return (close_requested.load() & 1) != 0; }},
        {"Pause",
         [&](Display* d, XEvent* e) {
             e->xkey.type = KeyPress;
             e->xkey.window = window;
             e->xkey.root = DefaultRootWindow(d);
             e->xkey.same_screen = True;
             e->xkey.keycode = XKeysymToKeycode(d, XK_Pause);
         },
         [] { return (paused.load() & 1) != 0; }},
    };
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    char name[] = "window_events_test";
    char* argv[] = {name, nullptr};
    window_create(1, argv);
    Display* game = glXGetCurrentDisplay();
    ASSERT_NE(game, nullptr);
    window = static_cast<unsigned long>(glXGetCurrentDrawable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A quiet connection first: freeglut has handled all the window's own events.
        ASSERT_TRUE(wait_until(
            [] {
                window_dispatch_events();
                return window_may_sleep();
            },
            10000));
        close_requested.store(0);
        paused.store(0);
        ASSERT_TRUE(send_from_outside(window, c.fill));
        ASSERT_TRUE(wait_until(
            [&] {
                struct pollfd p = {ConnectionNumber(game), POLLIN, 0};
                return poll(&p, 1, 0) == 1;
            },
            10000));
        window_may_sleep();
        EXPECT_TRUE(c.reported());
    }
    glutExit(); // before the server goes: freeglut would find the connection lost at exit
}
