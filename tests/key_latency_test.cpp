// key_latency_test.cpp - measures how long a key takes from the X server to the event ring.
//
// The test injects 200 key presses with the XTEST extension (as xdotool does) and notes the
// monotonic time just before each one; input_echo reports the monotonic time at which the
// event entered its ring. The figures are printed, not asserted: speed is not a unit-test
// matter, but every key must arrive, in order.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's own names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace {

constexpr int KEYS = 200;

// XTestFakeKeyEvent, taken from the shared library at run time (the tests link only Xlib).
using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);

int64_t monotonic_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Arrival times of the events with this code, in the order input_echo reported them.
std::vector<int64_t> arrivals_of(const std::string& out, int code) {
    std::vector<int64_t> times;
    std::istringstream lines(out);
    std::string kind;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int c = 0;
        long long at = 0;
        if (words >> kind >> c >> at && kind == "HIT" && c == code) times.push_back(at);
    }
    return times;
}

TEST(KeyLatency, XKeyToEventRingOverTwoHundredKeys) {
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtest == nullptr) GTEST_SKIP() << "libXtst is not installed";
    auto fake_key = reinterpret_cast<FakeKeyEvent>(dlsym(xtest, "XTestFakeKeyEvent"));
    ASSERT_NE(fake_key, nullptr);

    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {HD_TESTS_BINARY_DIR "/input_echo"}));
    unsigned long window = x_find_window("Untitled", 20000);
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(
        wait_until([&] { return child_stdout(&child).find("READY") != std::string::npos; }, 20000));
    ASSERT_TRUE(x_send_keys(window, {"space"})); // gives the window the focus
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    unsigned int keycode = XKeysymToKeycode(display, XK_a);

    std::vector<double> latency_ms;
    for (int i = 0; i < KEYS; ++i) {
        int64_t sent = monotonic_us();
        fake_key(display, keycode, True, CurrentTime);
        XFlush(display);
        std::vector<int64_t> arrived;
        ASSERT_TRUE(wait_until(
            [&] {
                arrived = arrivals_of(child_stdout(&child), 'a');
                return static_cast<int>(arrived.size()) > i;
            },
            20000))
            << "key " << i;
        latency_ms.push_back(static_cast<double>(arrived[i] - sent) / 1000.0);
        fake_key(display, keycode, False, CurrentTime);
        XFlush(display);
        ASSERT_TRUE(wait_until(
            [&] { return static_cast<int>(arrivals_of(child_stdout(&child), -'a').size()) > i; },
            20000));
    }
    XCloseDisplay(display);

    std::vector<double> sorted = latency_ms;
    std::sort(sorted.begin(), sorted.end());
    double median = (sorted[KEYS / 2 - 1] + sorted[KEYS / 2]) / 2;
    printf("X key event to key_event_queue over %d keys: median %.3f ms, 99th percentile "
           "%.3f ms, worst %.3f ms, best %.3f ms\n",
           KEYS, median, sorted[KEYS * 99 / 100 - 1], sorted.back(), sorted.front());
    RecordProperty("median_us", static_cast<int>(median * 1000));
    RecordProperty("worst_us", static_cast<int>(sorted.back() * 1000));
    EXPECT_GE(sorted.front(), 0.0); // an arrival before its sending would be a broken clock
}

} // namespace
