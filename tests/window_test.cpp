// window_test.cpp - end to end: the runtime's window under a private Xvfb, driven by real X
// events (key presses, the window manager's close message) and read back from the screen.
#include "support/screen_text.h"
#include "support/xvfb.h"

#include "runtime/screen/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Xlib last: its None and Bool macros would break the names above.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int DEADLINE_MS = 20000; // generous: eight builds may share the machine
constexpr const char* PROGRAM = HD_TESTS_BINARY_DIR "/window_program";

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// An image read back from a window or a dump: width x height 0xRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// ---------------------------------------------------------------------------------------------
// Functions: helpers
// ---------------------------------------------------------------------------------------------

// Reads the frame window_program dumped: two 32-bit sizes, then the pixels.
static bool read_dump(const std::string& path, Picture* picture) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int32_t size[2] = {0, 0};
    bool ok = fread(size, sizeof size[0], 2, f) == 2 && size[0] > 0 && size[1] > 0;
    if (ok) {
        picture->width = size[0];
        picture->height = size[1];
        picture->pixels.resize(static_cast<size_t>(size[0]) * size[1]);
        ok = fread(picture->pixels.data(), 4, picture->pixels.size(), f) == picture->pixels.size();
    }
    fclose(f);
    return ok;
}

static bool grab(unsigned long window, Picture* picture) {
    return x_grab_window(window, &picture->pixels, &picture->width, &picture->height);
}

static int differing_pixels(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) count += a.pixels[i] != b.pixels[i];
    return count;
}

static bool output_has(const ChildProcess& child, const char* text) {
    return child_stdout(&child).find(text) != std::string::npos;
}

// A private X server and window_program running in it.
class WindowTest : public ::testing::Test {
  protected:
    XvfbServer server;
    ChildProcess child;
    unsigned long window = 0;

    void SetUp() override {
        ASSERT_TRUE(xvfb_start(&server));
        font_init_metrics(); // for reading text back from grabbed frames
        font_init_glyphs();
    }

    // Starts the program and waits for its window and the first line it prints.
    void start(const std::vector<std::string>& args, const char* first_output) {
        std::vector<std::string> argv = {PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(child_start(&child, argv));
        window = x_find_window("Untitled", DEADLINE_MS);
        ASSERT_NE(window, 0u) << child_stderr(&child);
        ASSERT_TRUE(wait_until([&] { return output_has(child, first_output); }, DEADLINE_MS))
            << child_stdout(&child) << child_stderr(&child);
    }

    void expect_orderly_exit() {
        ASSERT_TRUE(child_wait(&child, DEADLINE_MS)) << "still running";
        EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
        // Sanitizer builds report into the program's standard error; the process ends with
        // _exit, which skips their exit-time verdict, so look for the reports themselves.
        std::string err = child_stderr(&child);
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    }
};

// ---------------------------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------------------------

TEST_F(WindowTest, WindowFollowsTheFrameSizeAndShowsTheVisiblePagePixelForPixel) {
    std::string dump = "/tmp/hd-window-dump-" + std::to_string(getpid());
    start({"screens", dump}, "");
    // The start-up text screen: 640 x 400, with the program's text on its first row.
    ASSERT_TRUE(wait_until([&] { return x_window_size_is(window, 640, 400); }, DEADLINE_MS));
    Picture text;
    ASSERT_TRUE(wait_until(
        [&] {
            return grab(window, &text) && text.width == 640 &&
                   frame_row_text(text.pixels.data(), 640, 400, 16, 1).rfind("Press a key", 0) == 0;
        },
        DEADLINE_MS));

    ASSERT_TRUE(x_send_keys(window, {"space"}));
    ASSERT_TRUE(wait_until([&] { return output_has(child, "drawn"); }, DEADLINE_MS))
        << child_stderr(&child);
    ASSERT_TRUE(wait_until([&] { return x_window_size_is(window, 640, 480); }, DEADLINE_MS));
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    ASSERT_TRUE(x_window_size_hints(window, &min_w, &min_h, &max_w, &max_h));
    EXPECT_EQ(min_w, 640);
    EXPECT_EQ(max_w, 640);
    EXPECT_EQ(min_h, 480);
    EXPECT_EQ(max_h, 480);

    Picture expected, shown;
    ASSERT_TRUE(read_dump(dump, &expected));
    unlink(dump.c_str());
    bool same =
        wait_until([&] { return grab(window, &shown) && differing_pixels(shown, expected) == 0; },
                   DEADLINE_MS);
    EXPECT_TRUE(same) << differing_pixels(shown, expected) << " pixels differ";

    // Made larger by hand, the window goes back to the frame's size and picture. The picture is
    // spoilt first: the window would otherwise still show it without being drawn again. A
    // redraw the window still owed from its last change of size may paint over the spoiling,
    // so it is done again until it shows.
    ASSERT_TRUE(wait_until(
        [&] {
            return x_fill_window(window, 0x123456) && grab(window, &shown) &&
                   differing_pixels(shown, expected) != 0;
        },
        DEADLINE_MS))
        << "the paint did not show";
    std::vector<std::pair<int, int>> sizes;
    EXPECT_TRUE(x_resize_and_watch_return(window, 800, 600, DEADLINE_MS, &sizes))
        << sizes.size() << " sizes seen";
    same =
        wait_until([&] { return grab(window, &shown) && differing_pixels(shown, expected) == 0; },
                   DEADLINE_MS);
    EXPECT_TRUE(same) << differing_pixels(shown, expected) << " pixels differ after resize";

    // The program is inside an endless loop of statements; closing still ends it, orderly.
    ASSERT_TRUE(x_send_close(window));
    expect_orderly_exit();
}

TEST_F(WindowTest, CloseKeepsTheWindowUpUntilTheProgramReachesItsNextStatement) {
    start({"hold"}, "holding");
    ASSERT_TRUE(x_send_close(window));
    int w = 0, h = 0;
    ASSERT_TRUE(wait_until([&] { return output_has(child, "close seen"); }, DEADLINE_MS))
        << "running " << child_running(&child) << " exit " << child.exit_code << " window "
        << x_window_size(window, &w, &h) << "\n"
        << child_stderr(&child);
    // The program is still inside the statement that saw the request: the window is up and
    // the window thread still serves it (it takes the key that lets the statement finish).
    int width = 0, height = 0;
    EXPECT_TRUE(x_window_size(window, &width, &height));
    EXPECT_TRUE(child_running(&child));
    // The press ends the program, whose window may then be gone before xdotool sends the
    // release: xdotool's verdict says nothing here.
    x_send_keys(window, {"x"});
    expect_orderly_exit();
}

TEST_F(WindowTest, PauseHoldsTheProgramUntilTheNextKeyAndItsReleaseIsQueued) {
    start({"keys"}, "ready");
    ASSERT_TRUE(x_send_keys(window, {"Pause"}));
    // While paused, the next press only lifts the pause; its release still arrives.
    ASSERT_TRUE(x_send_keys(window, {"a"}));
    ASSERT_TRUE(wait_until([&] { return output_has(child, "key -97\n"); }, DEADLINE_MS))
        << child_stdout(&child);
    std::string out = child_stdout(&child);
    EXPECT_NE(out.find("key -100019\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("key 100019\n"), std::string::npos) << "Pause makes no press event";
    EXPECT_EQ(out.find("key 97\n"), std::string::npos) << "the press lifting the pause is eaten";
    EXPECT_TRUE(child_running(&child));

    ASSERT_TRUE(x_send_keys(window, {"b"}));
    ASSERT_TRUE(wait_until([&] { return output_has(child, "key 98\n"); }, DEADLINE_MS));
    ASSERT_TRUE(x_send_close(window));
    expect_orderly_exit();
}

TEST_F(WindowTest, FrameDrawnWhilePausedIsShownOnceThePauseEnds) {
    start({"pausedraw"}, "ready");
    ASSERT_TRUE(wait_until([&] { return x_window_size_is(window, 640, 480); }, DEADLINE_MS));
    Picture shown;
    ASSERT_TRUE(grab(window, &shown));
    ASSERT_EQ(shown.pixels[50 * 640 + 50], 0x000000u);
    ASSERT_TRUE(x_send_keys(window, {"Pause"}));
    ASSERT_TRUE(wait_until([&] { return output_has(child, "published"); }, DEADLINE_MS));
    ASSERT_TRUE(grab(window, &shown));
    EXPECT_EQ(shown.pixels[50 * 640 + 50], 0x000000u) << "nothing new is shown while paused";
    ASSERT_TRUE(x_send_keys(window, {"a"})); // lifts the pause
    EXPECT_TRUE(
        wait_until([&] { return grab(window, &shown) && shown.pixels[50 * 640 + 50] == 0xFF5555u; },
                   DEADLINE_MS));
    ASSERT_TRUE(x_send_close(window));
    expect_orderly_exit();
}

// Only the close button's message asks the program to end: other client messages to the
// window (a manager offering the focus or pinging, another protocol's message, the close
// atom in the wrong format) leave it running, its window up and its keys coming.
TEST_F(WindowTest, OtherClientMessagesDoNotCloseTheWindow) {
    struct Message {
        const char* type;
        int format;
        const char* first_item;
    };
    const Message messages[] = {{"WM_PROTOCOLS", 32, "WM_TAKE_FOCUS"},
                                {"WM_PROTOCOLS", 32, "_NET_WM_PING"},
                                {"_XEMBED", 32, "WM_DELETE_WINDOW"},
                                {"WM_PROTOCOLS", 8, "WM_DELETE_WINDOW"}};
    start({"keys"}, "ready");
    for (const Message& m : messages)
        ASSERT_TRUE(x_send_client_message(window, m.type, m.format, m.first_item)) << m.type;
    ASSERT_TRUE(x_send_keys(window, {"a"}));
    EXPECT_TRUE(wait_until([&] { return output_has(child, "key -97\n"); }, DEADLINE_MS))
        << child_stdout(&child);
    EXPECT_TRUE(child_running(&child));
    int width = 0, height = 0;
    EXPECT_TRUE(x_window_size(window, &width, &height)) << "the window is gone";
    ASSERT_TRUE(x_send_close(window));
    expect_orderly_exit();
}

TEST_F(WindowTest, CtrlBreakEndsTheProgramOrderly) {
    start({"keys"}, "ready");
    x_send_keys(window, {"ctrl+Pause"}); // may outlive the window, as above
    expect_orderly_exit();
}

// Each frame is drawn into a back buffer and shown whole by the swap: the window's visual is
// double-buffered, or a player would see frames drawn in part (and those drawn while paused).
TEST_F(WindowTest, WindowIsDoubleBuffered) {
    start({"keys"}, "ready");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
    XVisualInfo wanted = {};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &wanted, &count);
    ASSERT_NE(info, nullptr);
    int double_buffered = 0;
    EXPECT_EQ(glXGetConfig(d, info, GLX_DOUBLEBUFFER, &double_buffered), 0);
    EXPECT_TRUE(double_buffered);
    XFree(info);
    XCloseDisplay(d);
    ASSERT_TRUE(x_send_close(window));
    expect_orderly_exit();
}

// Docks and task bars match a window to its menu entry and icon by WM_CLASS against the desktop
// entry's StartupWMClass; the title stays the program's.
TEST_F(WindowTest, WindowHasTheClassItsDesktopEntryNames) {
    start({"keys"}, "ready");
    std::string instance, name;
    ASSERT_TRUE(x_window_class(window, &instance, &name));
    EXPECT_EQ(instance, "hallway-dash");
    FILE* f = fopen(HD_SOURCE_DIR "/packaging/hallway-dash.desktop", "r");
    ASSERT_NE(f, nullptr);
    std::string startup_class;
    char line[256];
    while (fgets(line, sizeof line, f) != nullptr) {
        std::string text = line;
        if (text.rfind("StartupWMClass=", 0) == 0)
            startup_class = text.substr(15, text.find_last_not_of("\r\n") - 14);
    }
    fclose(f);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, startup_class);
    ASSERT_TRUE(x_send_close(window));
    expect_orderly_exit();
}

TEST(WindowToolkitTest, NoDisplayEndsTheProcessWithCode1) {
    setenv("DISPLAY", ":65000", 1); // no server there
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {PROGRAM, "keys"}));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 1);
    // Start-up finds that the display does not open before the toolkit tries, and says so.
    EXPECT_NE(child_stderr(&child).find(":65000"), std::string::npos) << child_stderr(&child);
}
