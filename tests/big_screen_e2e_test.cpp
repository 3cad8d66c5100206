// big_screen_e2e_test.cpp - the game on a big screen under a private Xvfb: Alt+Enter full
// screen (bare and under a window manager) and the window scale, read back from the window's
// pixels block by block.
#include "support/screen_text.h"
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
constexpr int FRAME_WIDTH = 640;   // the game's mode 12 frame
constexpr int FRAME_HEIGHT = 480;
constexpr int SCREEN_WIDTH = 1280; // the test server's screen
constexpr int SCREEN_HEIGHT = 1024;
const std::string intro_start = "It is the first week back at school";

std::string text_of(const GameText& text) {
    return text.text == nullptr ? "" : std::string(text.text, static_cast<size_t>(text.length));
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A grab of the game's window taken apart: the scale and place at which the frame stands, and
// the frame's text. rows is empty unless every pixel outside the frame is black and every
// scale x scale block inside it is one colour.
struct Scaled {
    int width = 0; // the window's size
    int height = 0;
    int scale = 0;
    int left = 0;
    int top = 0;
    std::string fault; // why rows is empty
    std::vector<std::string> rows;

    const std::string& row(int number) const {
        static const std::string none;
        return rows.empty() ? none : rows[static_cast<size_t>(number - 1)];
    }
    int prompt_row() const {
        for (int number = 14; number <= 30 && !rows.empty(); ++number) {
            if (row(number).rfind(">", 0) == 0) return number;
        }
        return 0;
    }
    std::string dump() const {
        std::string text = std::to_string(width) + " x " + std::to_string(height) + " scale " +
                           std::to_string(scale) + " at " + std::to_string(left) + ", " +
                           std::to_string(top) + " " + fault + "\n";
        for (size_t i = 0; i < rows.size(); ++i)
            text += std::to_string(i + 1) + "|" + rows[i] + "\n";
        return text;
    }
};

// Takes a window picture apart at the largest whole-number scale the frame fits in, centred.
Scaled unscale(const std::vector<uint32_t>& pixels, int width, int height) {
    Scaled s;
    s.width = width;
    s.height = height;
    s.scale = std::min(width / FRAME_WIDTH, height / FRAME_HEIGHT);
    if (s.scale < 1) {
        s.fault = "smaller than the frame";
        return s;
    }
    s.left = (width - FRAME_WIDTH * s.scale) / 2;
    s.top = (height - FRAME_HEIGHT * s.scale) / 2;
    std::vector<uint32_t> frame(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            int fx = (x - s.left) / s.scale, fy = (y - s.top) / s.scale;
            bool inside = x >= s.left && y >= s.top && fx < FRAME_WIDTH && fy < FRAME_HEIGHT;
            if (!inside) {
                if (p != 0) {
                    s.fault = "not black outside the frame at " + std::to_string(x) + ", " +
                              std::to_string(y);
                    return s;
                }
                continue;
            }
            uint32_t& f = frame[static_cast<size_t>(fy) * FRAME_WIDTH + fx];
            bool corner = (x - s.left) % s.scale == 0 && (y - s.top) % s.scale == 0;
            if (corner) {
                f = p;
            } else if (p != f) {
                s.fault = "block not one colour at " + std::to_string(x) + ", " + std::to_string(y);
                return s;
            }
        }
    }
    for (int row = 1; row <= 30; ++row)
        s.rows.push_back(trimmed(frame_row_text(frame.data(), FRAME_WIDTH, FRAME_HEIGHT, 16, row)));
    return s;
}

// Polls the root window until a window manager announces itself (_NET_SUPPORTING_WM_CHECK).
bool wait_for_manager() {
    return wait_until(
        [] {
            Display* d = XOpenDisplay(nullptr);
            if (d == nullptr) return false;
            Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                            &type, &format, &count, &after, &data) == Success &&
                         count == 1;
            if (data != nullptr) XFree(data);
            XCloseDisplay(d);
            return found;
        },
        DEADLINE_MS);
}

// True when the window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool has_full_screen_state(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
    }
    if (data != nullptr) XFree(data);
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

class BigScreen : public testing::Test {
  protected:
    XvfbServer server;
    ChildProcess manager;
    ChildProcess child;
    unsigned long window = 0;
    Scaled last; // the latest grab, for failure messages

    void SetUp() override {
        ASSERT_TRUE(xvfb_start(&server));
        font_init_metrics();
        font_init_glyphs();
    }

    void start_manager() {
        ASSERT_TRUE(child_start(&manager, {"/usr/bin/openbox"}));
        ASSERT_TRUE(wait_for_manager()) << child_stderr(&manager);
    }

    // Starts the game as game and waits for its window and the introduction, at any scale.
    void launch(ChildProcess* game) {
        ASSERT_TRUE(child_start(game, {HD_BINARY_DIR "/hallway-dash"}));
        window = x_find_window("Untitled", DEADLINE_MS);
        ASSERT_NE(window, 0u) << child_stderr(game);
        ASSERT_TRUE(wait_scaled([](const Scaled& s) {
            return s.row(3).rfind(intro_start, 0) == 0;
        })) << last.dump();
    }

    Scaled grab() {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!x_grab_window(window, &pixels, &width, &height)) return Scaled();
        return unscale(pixels, width, height);
    }

    bool wait_scaled(const std::function<bool(const Scaled&)>& condition) {
        return wait_until([&] { return condition(last = grab()); }, DEADLINE_MS);
    }

    bool wait_prompt(int width, int height, const std::string& echo) {
        return wait_scaled([&](const Scaled& s) {
            return s.width == width && s.height == height && s.prompt_row() != 0 &&
                   s.row(s.prompt_row()) == echo;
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
    // stands at scale 2 between 32-pixel bands, the game did not take the Enter (the letter
    // stays and the next one joins it), and Alt+Enter again gives the 640 x 480 window back.
    void full_screen_round_trip(bool by_manager) {
        launch(&child);
        ASSERT_TRUE(x_send_keys(window, {"space"}));
        ASSERT_TRUE(wait_prompt(FRAME_WIDTH, FRAME_HEIGHT, ">")) << last.dump();
        ASSERT_TRUE(x_send_keys(window, {"h"}));
        ASSERT_TRUE(wait_prompt(FRAME_WIDTH, FRAME_HEIGHT, "> H")) << last.dump();
        Scaled before = last;

        ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
        ASSERT_TRUE(wait_prompt(SCREEN_WIDTH, SCREEN_HEIGHT, "> H")) << last.dump();
        EXPECT_EQ(last.scale, 2);
        EXPECT_EQ(last.left, 0);
        EXPECT_EQ(last.top, 32);
        for (int row = 1; row <= 30; ++row) {
            if (row != 2) { // the time left
                EXPECT_EQ(last.row(row), before.row(row)) << row;
            }
        }
        EXPECT_EQ(has_full_screen_state(window), by_manager);
        ASSERT_TRUE(x_send_keys(window, {"e"}));
        ASSERT_TRUE(wait_prompt(SCREEN_WIDTH, SCREEN_HEIGHT, "> HE")) << last.dump();

        ASSERT_TRUE(x_send_keys(window, {"alt+Return"}));
        ASSERT_TRUE(wait_prompt(FRAME_WIDTH, FRAME_HEIGHT, "> HE")) << last.dump();
        EXPECT_EQ(last.scale, 1);
        EXPECT_FALSE(has_full_screen_state(window));
        expect_fixed_size(FRAME_WIDTH, FRAME_HEIGHT);
        ASSERT_TRUE(x_send_close(window));
        ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
        EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
    }
};

TEST_F(BigScreen, AltEnterCoversTheBareScreenAndComesBack) {
    full_screen_round_trip(false);
}

TEST_F(BigScreen, AltEnterGoesThroughTheWindowManagersFullScreenState) {
    start_manager();
    full_screen_round_trip(true);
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
        if (c.variable != nullptr)
            setenv("HALLWAY_DASH_SCALE", c.variable, 1);
        else
            unsetenv("HALLWAY_DASH_SCALE");
        ASSERT_TRUE(set_resources(c.dpi ? std::string("Xft.dpi:\t") + c.dpi + "\n" : ""));
        ChildProcess game;
        launch(&game);
        int width = FRAME_WIDTH * c.scale, height = FRAME_HEIGHT * c.scale;
        ASSERT_TRUE(wait_scaled([&](const Scaled& s) {
            return s.width == width && s.height == height && s.row(3).rfind(intro_start, 0) == 0;
        })) << last.dump();
        EXPECT_EQ(last.scale, c.scale);
        expect_fixed_size(width, height);
        for (int i = 0; i < intro_passage.count; ++i)
            EXPECT_EQ(last.row(i + 3), text_of(intro_passage.lines[i]));
        if (c.scale > 1) { // made smaller by hand, it returns to the scaled size and picture
            std::vector<std::pair<int, int>> sizes;
            EXPECT_TRUE(x_resize_and_watch_return(window, 800, 600, DEADLINE_MS, &sizes))
                << sizes.size() << " sizes seen";
            EXPECT_TRUE(wait_scaled([&](const Scaled& s) {
                return s.width == width && s.scale == c.scale &&
                       s.row(3).rfind(intro_start, 0) == 0;
            })) << last.dump();
        }
        ASSERT_TRUE(x_send_close(window));
        ASSERT_TRUE(child_wait(&game, DEADLINE_MS));
        EXPECT_EQ(game.exit_code, 0);
        std::string err = child_stderr(&game);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.complaint ? 1 : 0) << err;
        if (c.complaint) {
            EXPECT_NE(err.find("HALLWAY_DASH_SCALE"), std::string::npos) << err;
        }
    }
}

TEST(WindowScale, PickedFromTheVariableElseTheDpi) {
    struct Case {
        const char* variable;
        const char* dpi;
        int scale;
    };
    const Case cases[] = {{nullptr, nullptr, 1},
                          {nullptr, "96", 1},
                          {nullptr, "143.9", 1},
                          {nullptr, "144", 2},
                          {nullptr, "239", 2},
                          {nullptr, "240", 3},
                          {nullptr, "480", 3},
                          {"", "144", 2},
                          {"1", "240", 1},
                          {"8", nullptr, 8},
                          {"08", nullptr, 8},
                          {"9", "144", 2},
                          {"0", nullptr, 1},
                          {"-2", nullptr, 1},
                          {"2.0", nullptr, 1},
                          {" 2", nullptr, 1},
                          {"99999999999", nullptr, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(window_pick_scale(c.variable, c.dpi), c.scale)
            << (c.variable ? c.variable : "unset") << " / " << (c.dpi ? c.dpi : "no dpi");
    }
}

} // namespace
