// key_window_test.cpp - keys typed into the real window under Xvfb reach INKEY$ and the
// key-hit function with the codes a PC program expects; Pause holds the program and
// Ctrl+Break ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace {

// What input_echo has reported so far: key-hit codes and INKEY$ strings (as byte lists).
struct Echo {
    std::vector<int> hits;
    std::vector<std::vector<int>> inkeys;
};

Echo parse_echo(const std::string& out) {
    Echo echo;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "HIT") {
            int code = 0;
            words >> code;
            echo.hits.push_back(code);
        } else if (kind == "INKEY") {
            std::vector<int> bytes;
            for (int b = 0; words >> b;) bytes.push_back(b);
            echo.inkeys.push_back(bytes);
        }
    }
    return echo;
}

class KeyWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_start(&server));
        ASSERT_TRUE(child_start(&child, {HD_TESTS_BINARY_DIR "/input_echo"}));
        window = x_find_window("Untitled", 20000);
        ASSERT_NE(window, 0ul);
        ASSERT_TRUE(
            wait_until([this] { return output().find("READY") != std::string::npos; }, 20000));
    }
    std::string output() { return child_stdout(&child); }
    Echo echo() { return parse_echo(output()); }
    bool hits_reach(size_t n) {
        return wait_until([&] { return echo().hits.size() >= n; }, 20000);
    }
    XvfbServer server;
    ChildProcess child;
    unsigned long window = 0;
};

TEST_F(KeyWindow, TypedKeysGiveTheirStringsAndCodes) {
    const std::vector<std::string> keys = {"a",  "shift+b", "ctrl+c", "alt+d",     "Left",
                                           "Up", "F1",      "F12",    "BackSpace", "Return"};
    // xdotool lets go of the modifier before the key, so a shifted key's release arrives
    // unshifted.
    const std::vector<int> hits = {97,      -97,     100304, 66,      -100304, -98,     100306,
                                   99,      -100306, -99,    100308,  100,     -100308, -100,
                                   0x4B00,  -0x4B00, 0x4800, -0x4800, 0x3B00,  -0x3B00, 0x8600,
                                   -0x8600, 8,       -8,     13,      -13};
    const std::vector<std::vector<int>> inkeys = {{97},    {66},    {3},      {0, 32}, {0, 75},
                                                  {0, 72}, {0, 59}, {0, 134}, {8},     {13}};
    ASSERT_TRUE(x_send_keys(window, keys));
    ASSERT_TRUE(hits_reach(hits.size())) << output();
    ASSERT_TRUE(wait_until([&] { return echo().inkeys.size() >= inkeys.size(); }, 20000));
    Echo e = echo();
    EXPECT_EQ(e.hits, hits);
    EXPECT_EQ(e.inkeys, inkeys);
}

// Only Alt+Enter switches full screen: Enter alone, with Ctrl or with Shift reaches the program
// and leaves the window as it is. There is no window manager, so the window covers the screen
// by itself and every switch is a change of its geometry, which the server reports in the order
// it made them: after the plain keys, two Alt+Enter show exactly the cover and the way back to
// the place the window had (not the corner the cover used). A plain key that switched would
// add changes, or leave the window covering after the second Alt+Enter.
TEST_F(KeyWindow, OnlyAltEnterSwitchesFullScreen) {
    ASSERT_TRUE(wait_until([&] { return x_window_size_is(window, 640, 400); }, 20000));
    ASSERT_TRUE(x_move_window(window, 40, 30));
    WindowWatch watch;
    ASSERT_TRUE(x_watch_start(&watch, window));
    const WindowGeometry placed = {40, 30, 640, 400};
    const WindowGeometry cover = {0, 0, 1280, 1024}; // the test server's screen
    ASSERT_EQ(x_watch_read(&watch), placed);
    for (const char* key : {"Return", "ctrl+Return", "shift+Return"}) {
        SCOPED_TRACE(key);
        size_t seen = echo().hits.size();
        ASSERT_TRUE(x_send_keys(window, {key}));
        // The program has read the Enter key's release: the window thread handled its press.
        ASSERT_TRUE(wait_until(
            [&] {
                Echo e = echo();
                return std::find(e.hits.begin() + seen, e.hits.end(), -13) != e.hits.end();
            },
            20000))
            << output();
    }
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    EXPECT_TRUE(wait_until([&] { return x_watch_read(&watch) == cover; }, 20000));
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    EXPECT_TRUE(wait_until(
        [&] {
            WindowGeometry now = x_watch_read(&watch);
            return watch.geometries.size() > 2 && now == placed;
        },
        20000));
    EXPECT_EQ(watch.geometries, (std::vector<WindowGeometry>{placed, cover, placed}));
}

TEST_F(KeyWindow, PauseHoldsTheProgramUntilTheNextKey) {
    ASSERT_TRUE(x_send_keys(window, {"Pause"}));
    // Held between two statements, the program never gets to read the Pause key's release.
    EXPECT_FALSE(wait_until([this] { return !echo().hits.empty(); }, 500)) << output();
    ASSERT_TRUE(x_send_keys(window, {"a", "b"}));
    ASSERT_TRUE(hits_reach(4)) << output();
    Echo e = echo();
    // The first key only lifts the pause: its press is gone, its release is not.
    EXPECT_EQ(e.hits, (std::vector<int>{-100019, -97, 98, -98}));
    EXPECT_TRUE(wait_until([this] { return !echo().inkeys.empty(); }, 20000));
    EXPECT_EQ(echo().inkeys, (std::vector<std::vector<int>>{{98}}));
}

TEST_F(KeyWindow, CtrlBreakEndsTheProgramWithCodeZero) {
    // The key ends the program, so xdotool may fail on the window it closed.
    x_send_keys(window, {"ctrl+Break"});
    ASSERT_TRUE(child_wait(&child, 20000)) << output();
    EXPECT_EQ(child.exit_code, 0);
}

} // namespace
