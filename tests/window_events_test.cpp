// window_events_test.cpp - the hook through which the window reports close, Pause and Break.
#include "runtime/frame/frame.h"
#include "runtime/window/window.h"
#include "support/harness.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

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

// A close or a Pause that arrives just before the loop's last read before a sleep is reported
// by that read (the program turns the loop by hand and sends each at that very moment).
TEST(WindowLoopTest, EventsHeldOnTheLastReadBeforeASleepAreReported) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    ChildProcess program;
    ASSERT_TRUE(child_start(&program, {HD_TESTS_BINARY_DIR "/loop_turns"}));
    ASSERT_TRUE(child_wait(&program, 60000));
    EXPECT_EQ(program.exit_code, 0) << child_stderr(&program);
    EXPECT_EQ(child_stdout(&program), "close reported\nPause reported\n") << child_stderr(&program);
}
