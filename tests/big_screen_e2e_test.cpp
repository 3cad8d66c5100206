// big_screen_e2e_test.cpp - the game on a big screen under a private Xvfb: Alt+Enter full
// screen (bare and under a window manager) and the window scale, read back from the window's
// pixels block by block.
#include "support/helpers.h"
#include "support/programs.h"
#include "support/window_rows.h"
#include "support/xvfb.h"

#include "game/game.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Xlib last: its None and Bool macros would break the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int DEADLINE_MS = 30000; // generous: the machine is shared with other builds
const std::string intro_start = "It is the first week back at school";

// Where the game's frame stands in a window covering a screen.
struct Cover {
    int width; // the screen
    int height;
    int scale;
    int left; // the frame's top-left corner
    int top;
};
const Cover test_screen = {1280, 1024, 2, 0, 32}; // the test server's own screen

// True when the window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool has_full_screen_state(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    bool found = window_x_atom_listed(d, window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN");
    XCloseDisplay(d);
    return found;
}

// Sets the server's resource string, as xrdb -load would: read by clients as they connect.
bool set_resources(const std::string& text) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// Sets the root window's _NET_WORKAREA to one area of width x height at the top left, as a
// window manager with a panel would.
bool set_work_area(int width, int height) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    long area[4] = {0, 0, width, height};
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

class BigScreen : public GameWindowFixture {
  protected:
    ChildProcess manager; // the window manager, when one is wanted

    // HALLWAY_DASH_SCALE as variable (null: unset) and the server's Xft.dpi as dpi (null: no
    // resources) for the games started from now on.
    void ask_scale(const char* variable, const char* dpi) {
        if (variable != nullptr)
            setenv("HALLWAY_DASH_SCALE", variable, 1);
        else
            unsetenv("HALLWAY_DASH_SCALE");
        ASSERT_TRUE(set_resources(dpi ? std::string("Xft.dpi:\t") + dpi + "\n" : ""));
    }

    // A fresh server whose screen has the given Xvfb geometry ("1920x1080x24").
    void use_screen(const char* geometry) {
        xvfb_stop(&server);
        server.screen = geometry;
        ASSERT_TRUE(xvfb_start(&server));
    }

    void start_manager() {
        ASSERT_TRUE(x_start_manager(&manager, DEADLINE_MS)) << child_stderr(&manager);
    }

    // Starts the game as game and waits for its window and the introduction, at any scale.
    void launch(ChildProcess* game) {
        ASSERT_TRUE(child_start(game, {game_path()}));
        window = x_find_window("Untitled", program_start_ms(DEADLINE_MS));
        ASSERT_NE(window, 0u) << child_stderr(game);
        ASSERT_TRUE(wait_rows([](const WindowRows& s) {
            return s.row(3).rfind(intro_start, 0) == 0;
        })) << last.dump();
    }

    // The window at width x height with echo on the prompt row. An empty prompt counts only
    // once the reader waits (the time left shows beside it): the turn prints ">" before the
    // reader empties the key buffers, and a key typed in between is thrown away.
    bool wait_prompt(int width, int height, const std::string& echo) {
        return wait_rows([&](const WindowRows& s) {
            return s.width == width && s.height == height && s.prompt_row() != 0 &&
                   s.row(s.prompt_row()) == echo && (echo != ">" || s.reader_ready());
        });
    }

    void expect_fixed_size(int width, int height) {
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        ASSERT_TRUE(x_window_size_hints(window, &min_w, &min_h, &max_w, &max_h));
        EXPECT_EQ(min_w, width);
        EXPECT_EQ(max_w, width);
        EXPECT_EQ(min_h, height);
        EXPECT_EQ(max_h, height);
    }

    // Alt+Enter at the command prompt, with a letter typed: the screen is covered, the frame
    // stands as cover says, the game did not take the Enter (the letter stays and the next one
    // joins it), and Alt+Enter again gives the 640 x 480 window back where it stood. With
    // in_the_way, another client's window is mapped after the game's, beside it and across the
    // covered frame's rows of help text: with no manager to raise it, the covering window
    // raises itself above that one.
    void full_screen_round_trip(bool by_manager, const Cover& cover, bool in_the_way = false) {
        launch(&child);
        ASSERT_TRUE(x_send_keys(window, {"space"}));
        ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, ">")) << last.dump();
        ASSERT_TRUE(x_send_keys(window, {"h"}));
        ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, "> H")) << last.dump();
        WindowRows before = last;
        int x = 0, y = 0;
        ASSERT_TRUE(x_window_position(window, &x, &y));
        Display* other_display = nullptr;
        if (in_the_way) {
            other_display = XOpenDisplay(nullptr);
            ASSERT_NE(other_display, nullptr);
            Window other = XCreateSimpleWindow(
                other_display, DefaultRootWindow(other_display), cover.left, cover.height / 2,
                cover.width - 2 * cover.left, 100, 0, 0, WhitePixel(other_display, 0));
            XStoreName(other_display, other, "Other");
            XMapWindow(other_display, other);
            XFlush(other_display);
            ASSERT_NE(x_find_window("Other", DEADLINE_MS, false), 0u);
        }

        ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
        ASSERT_TRUE(wait_prompt(cover.width, cover.height, "> H")) << last.dump();
        EXPECT_EQ(last.scale, cover.scale);
        EXPECT_EQ(last.left, cover.left);
        EXPECT_EQ(last.top, cover.top);
        for (int row = 1; row <= 30; ++row) {
            if (row != 2) { // the time left
                EXPECT_EQ(last.row(row), before.row(row)) << row;
            }
        }
        EXPECT_EQ(has_full_screen_state(window), by_manager);
        ASSERT_TRUE(x_send_keys(window, {"e"}));
        ASSERT_TRUE(wait_prompt(cover.width, cover.height, "> HE")) << last.dump();

        ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
        ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, "> HE")) << last.dump();
        EXPECT_EQ(last.scale, 1);
        EXPECT_FALSE(has_full_screen_state(window));
        expect_fixed_size(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT);
        int back_x = -1, back_y = -1;
        EXPECT_TRUE(x_window_position(window, &back_x, &back_y));
        EXPECT_EQ(back_x, x);
        EXPECT_EQ(back_y, y);
        ASSERT_TRUE(x_send_close(window));
        ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
        EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
        if (other_display != nullptr) XCloseDisplay(other_display);
    }
};

TEST_F(BigScreen, AltEnterCoversTheBareScreenAndComesBack) {
    full_screen_round_trip(false, test_screen);
}

TEST_F(BigScreen, AltEnterGoesThroughTheWindowManagersFullScreenState) {
    start_manager();
    full_screen_round_trip(true, test_screen);
}

// A screen wider than the frame's proportions: black bands left and right as well. (Wine
// stacks a Windows window only among its own, so the Wine stage leaves this case out.)
TEST_F(BigScreen, AltEnterCentresTheFrameBothWaysOnAWideScreen) {
    use_screen("1920x1080x24");
    full_screen_round_trip(false, {1920, 1080, 2, 320, 60}, true);
}

// A window scaled up (here by the variable) comes back from full screen at its own scale and
// size, fixed there again. There is no window manager: every change of the window's geometry is
// its own, reported in order, so a way back through any other size (the frame's, or the frame
// divided by the scale) shows even when the window asks for its size again right after.
TEST_F(BigScreen, AltEnterGivesAScaledWindowBackAtItsScale) {
    use_screen("1920x1080x24");
    ask_scale("2", nullptr);
    launch(&child);
    const int width = 2 * GAME_FRAME_WIDTH, height = 2 * GAME_FRAME_HEIGHT;
    ASSERT_TRUE(x_send_keys(window, {"space"}));
    ASSERT_TRUE(wait_prompt(width, height, ">")) << last.dump();
    int x = 0, y = 0;
    ASSERT_TRUE(x_window_position(window, &x, &y));
    WindowWatch watch;
    ASSERT_TRUE(x_watch_start(&watch, window));
    const WindowGeometry placed = {x, y, width, height};
    const WindowGeometry cover = {0, 0, 1920, 1080};
    ASSERT_EQ(x_watch_read(&watch), placed);
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    ASSERT_TRUE(wait_prompt(1920, 1080, ">")) << last.dump();
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    ASSERT_TRUE(wait_prompt(width, height, ">")) << last.dump();
    EXPECT_EQ(last.scale, 2);
    expect_fixed_size(width, height);
    EXPECT_TRUE(wait_until([&] { return x_watch_read(&watch) == placed; }, DEADLINE_MS));
    EXPECT_EQ(watch.geometries, (std::vector<WindowGeometry>{placed, cover, placed}));
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
}

// Without a window manager the window covers the screen by itself, and so it follows the root
// window when the screen changes size (RANDR), picking the scale anew.
TEST_F(BigScreen, BareFullScreenFollowsAChangeOfScreenSize) {
    use_screen("2560x1600x24");
    launch(&child);
    ASSERT_TRUE(x_send_keys(window, {"space"}));
    ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, ">")) << last.dump();
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    ASSERT_TRUE(wait_prompt(2560, 1600, ">")) << last.dump();
    EXPECT_EQ(last.scale, 3);
    EXPECT_EQ(last.left, 320);
    EXPECT_EQ(last.top, 80);

    ASSERT_TRUE(xvfb_set_screen_size(1920, 1080));
    ASSERT_TRUE(wait_prompt(1920, 1080, ">")) << last.dump();
    EXPECT_EQ(last.scale, 2);
    EXPECT_EQ(last.left, 320);
    EXPECT_EQ(last.top, 60);
    ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
    ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, ">")) << last.dump();
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
}

// A window that does not cover the screen keeps its size and place when the screen changes
// size: only a full-screen window follows it. There is no window manager, so every change of
// the window's geometry is its own, reported in order: a window that took the screen's size
// shows even when it asks for its own size again right after. The key typed after the change
// reaches the game only once the window has taken the change in.
TEST_F(BigScreen, WindowKeepsItsSizeAndPlaceWhenTheScreenChangesSize) {
    use_screen("2560x1600x24");
    launch(&child);
    ASSERT_TRUE(x_send_keys(window, {"space"}));
    ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, ">")) << last.dump();
    int x = -1, y = -1;
    ASSERT_TRUE(x_window_position(window, &x, &y));
    WindowWatch watch;
    ASSERT_TRUE(x_watch_start(&watch, window));
    const WindowGeometry placed = {x, y, GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT};
    ASSERT_EQ(x_watch_read(&watch), placed);
    ASSERT_TRUE(xvfb_set_screen_size(1920, 1080));
    ASSERT_TRUE(x_send_keys(window, {"h"}));
    ASSERT_TRUE(wait_prompt(GAME_FRAME_WIDTH, GAME_FRAME_HEIGHT, "> H")) << last.dump();
    EXPECT_EQ(x_watch_read(&watch), placed);
    EXPECT_EQ(watch.geometries, std::vector<WindowGeometry>{placed});
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
}

// With nobody to place it, the window stands wholly on the screen: no row or column of the
// introduction is lost past its edge.
TEST_F(BigScreen, BareWindowStandsInsideTheScreen) {
    ASSERT_TRUE(child_start(&child, {game_path()}));
    window = x_find_window("Untitled", program_start_ms(DEADLINE_MS), false);
    ASSERT_NE(window, 0u) << child_stderr(&child);
    ASSERT_TRUE(wait_until([&] { return x_window_size_is(window, 640, 480); }, DEADLINE_MS));
    int x = -1, y = -1;
    ASSERT_TRUE(x_window_position(window, &x, &y));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + GAME_FRAME_WIDTH, test_screen.width);
    EXPECT_LE(y + GAME_FRAME_HEIGHT, test_screen.height);
    EXPECT_TRUE(wait_rows([](const WindowRows& s) {
        return s.scale == 1 && s.row(3).rfind(intro_start, 0) == 0;
    })) << last.dump();
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
}

// The scale asked for is lowered to the largest at which the window fits the work area (the
// screen, less a manager's panels), before the window is ever made too large.
TEST_F(BigScreen, ScaledWindowFitsTheWorkArea) {
    struct Case {
        const char* screen;
        int work_width; // _NET_WORKAREA; 0: none
        int work_height;
        const char* variable; // HALLWAY_DASH_SCALE; null: unset
        const char* dpi;      // Xft.dpi
        int scale;
    };
    const Case cases[] = {{"1024x768x24", 0, 0, "2", nullptr, 1},
                          {"1280x1024x24", 1280, 940, "2", nullptr, 1},
                          {"1280x1024x24", 1000, 1000, "2", nullptr, 1}, // too narrow only
                          {"1920x1080x24", 0, 0, nullptr, "240", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        use_screen(c.screen);
        if (c.work_width > 0) {
            ASSERT_TRUE(set_work_area(c.work_width, c.work_height));
        }
        ask_scale(c.variable, c.dpi);
        ChildProcess game;
        launch(&game);
        int width = GAME_FRAME_WIDTH * c.scale, height = GAME_FRAME_HEIGHT * c.scale;
        EXPECT_TRUE(wait_rows([&](const WindowRows& s) {
            return s.width == width && s.height == height && s.scale == c.scale &&
                   s.row(3).rfind(intro_start, 0) == 0;
        })) << last.dump();
        expect_fixed_size(width, height);
        ASSERT_TRUE(x_send_close(window));
        ASSERT_TRUE(child_wait(&game, DEADLINE_MS));
    }
}

// A manager that grants the window less than it asks (tiling, or keeping it on the screen):
// the frame shows at the largest whole scale that fits the size granted, centred on black,
// and each size is asked for at most twice instead of over and over.
TEST_F(BigScreen, WindowGrantedAnotherSizeShowsTheFrameInItAndStopsAsking) {
    ASSERT_TRUE(child_start(&manager, {HD_TESTS_BINARY_DIR "/clamp_manager", "1000", "800"}));
    ASSERT_TRUE(wait_until([&] { return child_stdout(&manager).find("ready") == 0; }, DEADLINE_MS))
        << child_stderr(&manager);
    ask_scale("2", nullptr);
    launch(&child);
    ASSERT_TRUE(wait_rows([](const WindowRows& s) {
        return s.width == 1000 && s.height == 800 && s.row(3).rfind(intro_start, 0) == 0;
    })) << last.dump();
    EXPECT_EQ(last.scale, 1);
    EXPECT_EQ(last.left, 180);
    EXPECT_EQ(last.top, 160);
    ASSERT_TRUE(x_send_keys(window, {"space"}));
    ASSERT_TRUE(wait_prompt(1000, 800, ">")) << last.dump();
    ASSERT_TRUE(x_send_keys(window, {"h"}));
    ASSERT_TRUE(wait_prompt(1000, 800, "> H")) << last.dump();

    std::string asked = child_stdout(&manager);
    for (size_t at = asked.find("asked "); at != std::string::npos;
         at = asked.find("asked ", at + 1)) {
        std::string line = asked.substr(at, asked.find('\n', at) - at);
        size_t times = 0;
        for (size_t i = asked.find(line + "\n"); i != std::string::npos;
             i = asked.find(line + "\n", i + 1))
            times++;
        EXPECT_LE(times, 2u) << line;
    }
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
}

// The scale from the environment or the server's Xft.dpi, and what a bad value leaves.
TEST_F(BigScreen, WindowScaleComesFromTheEnvironmentOrTheServersDpi) {
    struct Case {
        const char* variable; // HALLWAY_DASH_SCALE; null: unset
        const char* dpi;      // Xft.dpi; null: no resources
        int scale;
        bool complaint; // one line on standard error
    };
    const Case cases[] = {{"2", nullptr, 2, false},
                          {"0", nullptr, 1, true},
                          {"x", nullptr, 1, true},
                          {nullptr, "192", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + " / " +
                     (c.dpi ? c.dpi : "no dpi"));
        ask_scale(c.variable, c.dpi);
        ChildProcess game;
        launch(&game);
        int width = GAME_FRAME_WIDTH * c.scale, height = GAME_FRAME_HEIGHT * c.scale;
        // The introduction is printed a line at a time: it is shown once its last line is.
        ASSERT_TRUE(wait_rows([&](const WindowRows& s) {
            return s.width == width && s.height == height &&
                   rows_show_passage([&](int n) { return s.row(n); }, intro_passage, 3);
        })) << last.dump();
        EXPECT_EQ(last.scale, c.scale);
        expect_fixed_size(width, height);
        for (int i = 0; i < intro_passage.count; ++i)
            EXPECT_EQ(last.row(i + 3), text_of(intro_passage.lines[i]));
        if (c.scale > 1) { // made smaller by hand, it returns to the scaled size and picture
            std::vector<std::pair<int, int>> sizes;
            EXPECT_TRUE(x_resize_and_watch_return(window, 800, 600, DEADLINE_MS, &sizes))
                << sizes.size() << " sizes seen";
            EXPECT_TRUE(wait_rows([&](const WindowRows& s) {
                return s.width == width && s.scale == c.scale &&
                       s.row(3).rfind(intro_start, 0) == 0;
            })) << last.dump();
        }
        ASSERT_TRUE(x_send_close(window));
        ASSERT_TRUE(child_wait(&game, DEADLINE_MS));
        EXPECT_EQ(game.exit_code, 0);
        std::string err = child_stderr(&game);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.complaint ? 1 : 0) << err;
        testing::internal::CaptureStderr();
        bool taken = c.variable != nullptr && *c.variable != '\0' && !c.complaint;
        EXPECT_EQ(window_scale_chosen(c.variable), taken);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        if (c.complaint) {
            EXPECT_NE(err.find("HALLWAY_DASH_SCALE"), std::string::npos) << err;
        }
    }
}

// Every value of the variable but an empty one, which counts as unset, is either taken or
// named in one line on standard error; window_scale_chosen says which, silently (an ignored
// value must leave the scale to the DPI, also when the DPI changes later).
TEST(WindowScale, PickedFromTheVariableElseTheDpi) {
    struct Case {
        const char* variable;
        const char* dpi;
        int scale;
        bool complaint;
    };
    const Case cases[] = {{nullptr, nullptr, 1, false}, {nullptr, "96", 1, false},
                          {nullptr, "143.9", 1, false}, {nullptr, "144", 2, false},
                          {nullptr, "239", 2, false},   {nullptr, "240", 3, false},
                          {nullptr, "480", 3, false},   {"", "144", 2, false},
                          {"", nullptr, 1, false},      {"1", "240", 1, false},
                          {"8", nullptr, 8, false},     {"08", nullptr, 8, false},
                          {"9", "144", 2, true},        {"0", nullptr, 1, true},
                          {"-2", nullptr, 1, true},     {"2.0", nullptr, 1, true},
                          {"1.", nullptr, 1, true},     {"2 ", nullptr, 1, true},
                          {" 2", nullptr, 1, true},     {"99999999999", nullptr, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + " / " +
                     (c.dpi ? c.dpi : "no dpi"));
        testing::internal::CaptureStderr();
        EXPECT_EQ(window_pick_scale(c.variable, c.dpi), c.scale);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.complaint ? 1 : 0) << err;
        testing::internal::CaptureStderr();
        bool taken = c.variable != nullptr && *c.variable != '\0' && !c.complaint;
        EXPECT_EQ(window_scale_chosen(c.variable), taken);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
