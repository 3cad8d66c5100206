// key_window_test.cpp - keys typed into the real window under Xvfb reach INKEY$ and the
// key-hit function with the codes a PC program expects, each released under the code it was
// pressed as; Pause holds the program and Ctrl+Break ends it; Alt+Enter held switches full
// screen once; keys held as the window loses the focus to another (Alt+Tab under a window
// manager) are let go.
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
        start_echo();
    }
    void start_echo() {
        ASSERT_TRUE(child_start(&child, {HD_TESTS_BINARY_DIR "/input_echo"}));
        window = x_find_window("Untitled", 20000);
        ASSERT_NE(window, 0ul);
        ASSERT_TRUE(
            wait_until([this] { return output().find("READY") != std::string::npos; }, 20000));
    }
    std::string output() { return child_stdout(&child); }
    // Waits until the program has read the event code (+press, -release) after the first seen
    // events.
    bool hit_after(size_t seen, int code) {
        return wait_until(
            [&] {
                Echo e = echo();
                return e.hits.size() > seen &&
                       std::find(e.hits.begin() + seen, e.hits.end(), code) != e.hits.end();
            },
            20000);
    }
    Echo echo() { return parse_echo(output()); }
    bool hits_reach(size_t n) {
        return wait_until([&] { return echo().hits.size() >= n; }, 20000);
    }
    // Places the window at PLACED, with no window manager to refuse, and starts watching it.
    void watch_placed_window(WindowWatch* watch) {
        ASSERT_TRUE(wait_until([&] { return x_window_size_is(window, 640, 400); }, 20000));
        ASSERT_TRUE(x_move_window(window, 40, 30));
        ASSERT_TRUE(x_watch_start(watch, window));
        ASSERT_EQ(x_watch_read(watch), PLACED);
    }
    // From full screen, Alt+Enter brings the window back: the server reports its changes in
    // the order it made them, so the way back, once seen, follows every switch made before it,
    // and exactly one cover and the way back must have been seen.
    void expect_one_switch_and_back(WindowWatch* watch) {
        ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
        EXPECT_TRUE(wait_until(
            [&] {
                WindowGeometry now = x_watch_read(watch);
                return watch->geometries.size() > 2 && now == PLACED;
            },
            20000));
        EXPECT_EQ(watch->geometries, (std::vector<WindowGeometry>{PLACED, COVER, PLACED}));
    }
    const WindowGeometry PLACED = {40, 30, 640, 400};
    const WindowGeometry COVER = {0, 0, 1280, 1024}; // the test server's screen
    XvfbServer server;
    ChildProcess child;
    unsigned long window = 0;
};

TEST_F(KeyWindow, TypedKeysGiveTheirStringsAndCodes) {
    const std::vector<std::string> keys = {"a",  "shift+b", "ctrl+c", "alt+d",     "Left",
                                           "Up", "F1",      "F12",    "BackSpace", "Return"};
    // xdotool lets go of the modifier before the key: the release comes under the code the key
    // was pressed as all the same (B, not b).
    const std::vector<int> hits = {97,      -97,     100304, 66,      -100304, -66,     100306,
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
    WindowWatch watch;
    watch_placed_window(&watch);
    for (const char* key : {"Return", "ctrl+Return", "shift+Return"}) {
        SCOPED_TRACE(key);
        size_t seen = echo().hits.size();
        ASSERT_TRUE(x_send_keys(window, {key}));
        // The program has read the Enter key's release: the window thread handled its press.
        ASSERT_TRUE(hit_after(seen, -13)) << output();
    }
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    EXPECT_TRUE(wait_until([&] { return x_watch_read(&watch) == COVER; }, 20000));
    expect_one_switch_and_back(&watch);
}

// A key let go after its modifier was is released under the code it went down as: Ctrl+J is
// Enter (13) down and up, Shift+B is B. Released as j or b, the 13 and the B would stay held.
TEST_F(KeyWindow, KeysReleaseUnderTheCodeTheyWerePressedAs) {
    struct Case {
        const char* modifier;
        int32_t modifier_code;
        const char* key;
        int32_t code;
        std::vector<int> inkey;
    };
    const std::vector<Case> cases = {
        {"ctrl", 100306, "j", 13, {10}},
        {"shift", 100304, "b", 66, {66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        size_t seen = echo().hits.size();
        size_t seen_inkeys = echo().inkeys.size();
        ASSERT_TRUE(x_send_key_edge(window, c.modifier, true));
        ASSERT_TRUE(x_send_key_edge(window, c.key, true));
        ASSERT_TRUE(x_send_key_edge(window, c.modifier, false));
        ASSERT_TRUE(x_send_key_edge(window, c.key, false));
        ASSERT_TRUE(x_send_keys(window, {"x"}));
        ASSERT_TRUE(hit_after(seen, -'x')) << output();
        Echo e = echo();
        EXPECT_EQ(
            std::vector<int>(e.hits.begin() + seen, e.hits.end()),
            (std::vector<int>{c.modifier_code, c.code, -c.modifier_code, -c.code, 'x', -'x'}));
        ASSERT_TRUE(wait_until([&] { return echo().inkeys.size() >= seen_inkeys + 2; }, 20000));
        e = echo();
        EXPECT_EQ(std::vector<std::vector<int>>(e.inkeys.begin() + seen_inkeys, e.inkeys.end()),
                  (std::vector<std::vector<int>>{c.inkey, {'x'}}));
    }
}

// Alt+Enter held down until the server has repeated Enter three times: only the fresh press
// switches full screen, and the program reads one release of Enter (the repeats are presses,
// which Alt+Enter's are not handed on). A second Alt+Enter brings the window back.
TEST_F(KeyWindow, AltEnterHeldSwitchesFullScreenOnce) {
    WindowWatch watch;
    watch_placed_window(&watch);
    ASSERT_TRUE(x_send_key_edge(window, "alt", true));
    ASSERT_TRUE(x_hold_key_for_presses(window, "Return", 4, 20000));
    ASSERT_TRUE(x_send_key_edge(window, "alt", false));
    ASSERT_TRUE(x_send_keys(window, {"x"}));
    ASSERT_TRUE(hit_after(0, -'x')) << output();
    Echo e = echo();
    EXPECT_EQ(std::count(e.hits.begin(), e.hits.end(), -13), 1) << output();
    expect_one_switch_and_back(&watch);
}

TEST_F(KeyWindow, PauseHoldsTheProgramUntilTheNextKey) {
    ASSERT_TRUE(x_send_keys(window, {"Pause"}));
    // The pause holds the program at its next statement. The statement under way may still
    // read the Pause key's release (on a loaded machine the window can hand the press and the
    // release over together), but the program reads nothing after it.
    EXPECT_FALSE(wait_until(
        [this] {
            std::vector<int> hits = echo().hits;
            return !hits.empty() && hits != std::vector<int>{-100019};
        },
        500))
        << output();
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

// Under a window manager, with a second client to switch to: Alt goes down in the game's
// window, and Alt+Tab takes the keyboard and the focus away, so the release goes to the
// manager. Back in the game, Alt must not be held: a held Alt would make Enter Alt+Enter (no
// key for the program, and a switch to full screen) and A an Alt+A.
class KeyWindowManaged : public KeyWindow {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_start(&server));
        ASSERT_TRUE(x_start_manager(&manager, 20000)) << child_stderr(&manager);
        other_window = x_start_other_client(&other, 20000);
        ASSERT_NE(other_window, 0ul) << child_stderr(&other);
        start_echo();
    }
    ChildProcess manager;
    ChildProcess other; // a second client for Alt+Tab to switch to
    unsigned long other_window = 0;
};

TEST_F(KeyWindowManaged, AltTabAwayAndBackLeavesNoKeyHeld) {
    ASSERT_TRUE(x_alt_tab(window, other_window, 20000)) << output() << child_stderr(&manager);
    ASSERT_TRUE(x_send_keys(window, {"a", "Return"}));
    ASSERT_TRUE(hit_after(0, -13)) << output();
    // A try whose Tab reached the game comes first: Alt+Tab (which types nothing) and Alt's
    // release.
    std::vector<int> hits = echo().hits;
    const std::vector<int> last = {100308, -100308, 97, -97, 13, -13};
    ASSERT_GE(hits.size(), last.size()) << output();
    EXPECT_EQ(std::vector<int>(hits.end() - last.size(), hits.end()), last) << output();
    ASSERT_TRUE(wait_until([&] { return echo().inkeys.size() >= 2; }, 20000)) << output();
    EXPECT_EQ(echo().inkeys, (std::vector<std::vector<int>>{{97}, {13}}));
}

} // namespace
