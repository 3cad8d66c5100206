// platform_box_e2e_test.cpp - the real X11 error box under Xvfb, answered with real key events.
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const char* const BOX_PROGRAM = HD_TESTS_BINARY_DIR "/platform_box_program";

struct AnswerCase {
    const char* key; // xdotool key name
    bool goes_on;    // the program prints "continued" after the box
};

// Starts the program, waits for its box titled caption and answers it.
void answer_box(const char* error, const char* caption, const AnswerCase& answer) {
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, error}));
    unsigned long box = x_find_window(caption, 20000);
    ASSERT_NE(box, 0ul) << caption << " did not appear; stderr: " << child_stderr(&child);
    ASSERT_TRUE(x_send_keys(box, {answer.key}));
    ASSERT_TRUE(child_wait(&child, 20000)) << answer.key;
    EXPECT_EQ(child.exit_code, 0) << answer.key;
    std::string out = child_stdout(&child);
    EXPECT_EQ(out, answer.goes_on ? "continued\n" : "") << answer.key;
}

// Sends one key, or the window manager's close when key is "close".
bool send_to_box(unsigned long box, const std::string& key) {
    return key == "close" ? x_send_close(box) : x_send_keys(box, {key});
}

TEST(ErrorBoxWindow, KeysAnswerTheBox) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    const AnswerCase cases[] = {{"y", true}, {"n", false}, {"Return", true}};
    for (const AnswerCase& c : cases) answer_box("9", "Unhandled Error #9", c);
}

// A Yes/No box has no cancel answer: Escape and the close button leave it open, and the
// button chosen afterwards decides. Had either counted as No, the program would have ended
// without going on after a later Yes.
TEST(ErrorBoxWindow, EscapeAndCloseLeaveTheYesNoBoxOpen) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    struct StrayCase {
        const char* first;
        const char* second;
        AnswerCase answer;
    };
    const StrayCase cases[] = {
        {"Escape", "close", {"y", true}},
        {"close", "Escape", {"y", true}},
        {"Escape", "close", {"n", false}},
    };
    for (const StrayCase& c : cases) {
        SCOPED_TRACE(std::string(c.first) + ", " + c.second + ", " + c.answer.key);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, "9"}));
        unsigned long box = x_find_window("Unhandled Error #9", 20000);
        ASSERT_NE(box, 0ul) << child_stderr(&child);
        ASSERT_TRUE(send_to_box(box, c.first));
        ASSERT_TRUE(send_to_box(box, c.second));
        int width = 0, height = 0;
        EXPECT_TRUE(x_window_size(box, &width, &height)) << "the box went away";
        ASSERT_TRUE(child_running(&child));
        ASSERT_TRUE(x_send_keys(box, {c.answer.key}));
        ASSERT_TRUE(child_wait(&child, 20000));
        EXPECT_EQ(child.exit_code, 0);
        EXPECT_EQ(child_stdout(&child), c.answer.goes_on ? "continued\n" : "");
    }
}

TEST(ErrorBoxWindow, ShowsItsTextWithoutCoreFonts) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, "9"}));
    unsigned long box = x_find_window("Unhandled Error #9", 20000);
    ASSERT_NE(box, 0ul);
    // The glyphs are drawn in black on the grey face once the box is exposed.
    auto black_pixels = [&] {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        if (!x_grab_window(box, &pixels, &width, &height)) return 0;
        int count = 0;
        for (uint32_t p : pixels) count += p == 0;
        return count;
    };
    EXPECT_TRUE(wait_until([&] { return black_pixels() > 200; }, 10000));
    ASSERT_TRUE(x_send_keys(box, {"y"}));
    ASSERT_TRUE(child_wait(&child, 20000));
    EXPECT_EQ(child_stdout(&child), "continued\n");
}

TEST(ErrorBoxWindow, CriticalErrorBoxHasOnlyOkAndEndsTheProcess) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    // 'n' means nothing to an OK box; Return, Escape and the close button are its OK.
    for (const char* ok : {"Return", "Escape", "close"}) {
        SCOPED_TRACE(ok);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, "507"}));
        unsigned long box = x_find_window("Critical Error #7", 20000);
        ASSERT_NE(box, 0ul) << child_stderr(&child);
        ASSERT_TRUE(x_send_keys(box, {"n"}));
        ASSERT_TRUE(child_running(&child));
        ASSERT_TRUE(send_to_box(box, ok));
        ASSERT_TRUE(child_wait(&child, 20000));
        EXPECT_EQ(child.exit_code, 0);
        EXPECT_EQ(child_stdout(&child), "");
    }
}

TEST(ErrorBoxWindow, WithoutADisplayTheBoxGoesToStandardErrorAndCountsAsYes) {
    unsetenv("DISPLAY");
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, "9"}));
    ASSERT_TRUE(child_wait(&child, 20000));
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child_stdout(&child), "continued\n");
    EXPECT_EQ(child_stderr(&child),
              "Unhandled Error #9\nLine:16\nSubscript out of range\nContinue?\n");
}

} // namespace
