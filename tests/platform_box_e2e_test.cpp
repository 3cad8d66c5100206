// platform_box_e2e_test.cpp - the real X11 error box under Xvfb, answered with real key events.
#include "support/xvfb.h"

#include "runtime/platform/rom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Xlib last: its None and Bool macros would break the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const char* const BOX_PROGRAM = HD_TESTS_BINARY_DIR "/platform_box_program";

// The box's layout in pixels, as the message box draws it: text from the 8 x 16 ROM font at a
// margin of 16, buttons of 80 x 28 with 12 between them, 20 below the text and 16 above the
// bottom, the box at least 240 wide and centred buttons.
constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int MARGIN = 16;
constexpr int BUTTON_WIDTH = 80;
constexpr int BUTTON_HEIGHT = 28;
constexpr uint32_t FACE = 0xD4D0C8; // the box's grey
constexpr uint32_t INK = 0x000000;  // text and frames

struct BoxButtonPicture {
    const char* label;
    int x; // top-left corner in the box
    int y;
    bool is_default; // framed twice
};

// One box the program shows, with the exact place of everything on it.
struct BoxCase {
    const char* error;   // the program's argument
    const char* caption; // the box's title
    std::vector<std::string> lines;
    int width; // the box
    int height;
    std::vector<BoxButtonPicture> buttons;
};

// Three lines, no wider than the 240 minimum; buttons 2 x 80 + 12 wide, centred from x 34, at
// 16 + 3 x 16 + 20 = 84 from the top; 84 + 28 + 16 high.
const BoxCase yes_no_box = {"9",
                            "Unhandled Error #9",
                            {"Line:16", "Subscript out of range", "Continue?"},
                            240,
                            128,
                            {{"Yes", 34, 84, true}, {"No", 126, 84, false}}};
// Text wider than the minimum: 50 x 8 + 2 x 16 = 432 wide, OK centred from x 176 at
// 16 + 2 x 16 + 20 = 68; 68 + 28 + 16 high.
const BoxCase ok_box = {"304",
                        "Critical Error #304",
                        {"Line:16", "Source and destination memory regions out of range"},
                        432,
                        112,
                        {{"OK", 176, 68, true}}};

// The picture of a box of width x height pixels, top row first.
struct Picture {
    int width;
    std::vector<uint32_t> pixels;
    void set(int x, int y) { pixels[size_t(y) * size_t(width) + size_t(x)] = INK; }
    void text(const std::string& line, int x, int y) {
        for (size_t i = 0; i < line.size(); ++i)
            for (int row = 0; row < GLYPH_HEIGHT; ++row)
                for (int bit = 0; bit < GLYPH_WIDTH; ++bit)
                    if (rom_font_8x16[uint8_t(line[i]) * GLYPH_HEIGHT + row] & (0x80 >> bit))
                        set(x + int(i) * GLYPH_WIDTH + bit, y + row);
    }
    // The one-pixel outline of the rectangle from (left, top) to (right, bottom), inclusive.
    void frame(int left, int top, int right, int bottom) {
        for (int x = left; x <= right; ++x) {
            set(x, top);
            set(x, bottom);
        }
        for (int y = top; y <= bottom; ++y) {
            set(left, y);
            set(right, y);
        }
    }
};

std::vector<uint32_t> box_picture(const BoxCase& c) {
    Picture p{c.width, std::vector<uint32_t>(size_t(c.width) * size_t(c.height), FACE)};
    for (size_t i = 0; i < c.lines.size(); ++i)
        p.text(c.lines[i], MARGIN, MARGIN + int(i) * GLYPH_HEIGHT);
    for (const BoxButtonPicture& b : c.buttons) {
        p.frame(b.x, b.y, b.x + BUTTON_WIDTH - 1, b.y + BUTTON_HEIGHT - 1);
        if (b.is_default)
            p.frame(b.x + 2, b.y + 2, b.x + BUTTON_WIDTH - 3, b.y + BUTTON_HEIGHT - 3);
        int label_width = int(strlen(b.label)) * GLYPH_WIDTH;
        p.text(b.label, b.x + (BUTTON_WIDTH - label_width) / 2,
               b.y + (BUTTON_HEIGHT - GLYPH_HEIGHT) / 2);
    }
    return p.pixels;
}

// Where a grabbed box differs from its picture: the count and the first few pixels.
std::string picture_difference(const BoxCase& c, const std::vector<uint32_t>& pixels) {
    if (pixels.size() != size_t(c.width) * size_t(c.height)) return "another size";
    std::vector<uint32_t> expected = box_picture(c);
    std::ostringstream out;
    int count = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == expected[i]) continue;
        if (++count <= 5)
            out << "(" << i % size_t(c.width) << ", " << i / size_t(c.width) << ") " << std::hex
                << pixels[i] << " not " << expected[i] << std::dec << "; ";
    }
    out << count << " pixels differ";
    return out.str();
}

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

// The text is drawn from the ROM font (a bare Xvfb has no core fonts) and every button is a
// frame with its label centred, the default one framed twice: the whole box is compared with
// that picture pixel for pixel, so a glyph moved or a frame a pixel short shows. The box stands
// in the middle of the screen.
TEST(ErrorBoxWindow, ShowsItsTextAndButtonsPixelForPixel) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    for (const BoxCase& c : {yes_no_box, ok_box}) {
        SCOPED_TRACE(c.caption);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, c.error}));
        // Left where the box put itself: centred on the 1280 x 1024 screen, wholly readable.
        unsigned long box = x_find_window(c.caption, 20000, false);
        ASSERT_NE(box, 0ul) << child_stderr(&child);
        int x = -1, y = -1;
        EXPECT_TRUE(x_window_position(box, &x, &y));
        EXPECT_EQ(x, (1280 - c.width) / 2 + 1); // inside its one-pixel border
        EXPECT_EQ(y, (1024 - c.height) / 2 + 1);
        const std::vector<uint32_t> expected = box_picture(c);
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(wait_until(
            [&] {
                return x_grab_window(box, &pixels, &width, &height) && width == c.width &&
                       height == c.height && pixels == expected;
            },
            10000))
            << width << " x " << height << "; " << picture_difference(c, pixels);
        ASSERT_TRUE(x_send_keys(box, {"Return"}));
        ASSERT_TRUE(child_wait(&child, 20000));
    }
}

// A click answers when it falls on a button, up to and including its edge pixels: the corners
// just inside one button answer, while clicks one pixel outside each edge of the other button
// (made first) do not, or the program would have gone on with that button's answer.
TEST(ErrorBoxWindow, ClicksCountOnlyInsideAButton) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    struct ClickCase {
        int missed;    // the button clicked just outside its four edges
        int answered;  // the button clicked just inside its corner
        bool top_left; // that corner: top-left, else bottom-right
        bool goes_on;  // the program prints "continued" after the box
    };
    const ClickCase cases[] = {{0, 1, true, false}, {1, 0, false, true}};
    for (const ClickCase& c : cases) {
        const BoxButtonPicture& missed = yes_no_box.buttons[c.missed];
        const BoxButtonPicture& answered = yes_no_box.buttons[c.answered];
        SCOPED_TRACE(std::string("outside ") + missed.label + ", inside " + answered.label);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, yes_no_box.error}));
        unsigned long box = x_find_window(yes_no_box.caption, 20000);
        ASSERT_NE(box, 0ul) << child_stderr(&child);
        const int outside[4][2] = {{missed.x - 1, missed.y + BUTTON_HEIGHT / 2},
                                   {missed.x + BUTTON_WIDTH / 2, missed.y - 1},
                                   {missed.x + BUTTON_WIDTH, missed.y + BUTTON_HEIGHT / 2},
                                   {missed.x + BUTTON_WIDTH / 2, missed.y + BUTTON_HEIGHT}};
        for (const auto& at : outside) ASSERT_TRUE(x_click(box, at[0], at[1]));
        if (c.top_left) {
            ASSERT_TRUE(x_click(box, answered.x, answered.y));
        } else {
            ASSERT_TRUE(
                x_click(box, answered.x + BUTTON_WIDTH - 1, answered.y + BUTTON_HEIGHT - 1));
        }
        ASSERT_TRUE(child_wait(&child, 20000)) << "the click inside did not answer";
        EXPECT_EQ(child.exit_code, 0);
        EXPECT_EQ(child_stdout(&child), c.goes_on ? "continued\n" : "");
    }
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

// The atoms of window's property, a list of atoms; empty when it has none.
std::vector<Atom> atom_list(Display* d, Window window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &left, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) atoms.push_back(static_cast<Atom>(items[i]));
    }
    if (data != nullptr) XFree(data);
    return atoms;
}

// Every box is a dialog to a window manager. A system-modal one, as the Yes/No box of an error
// is, is also a modal dialog of the whole session (transient for the root, not for one window)
// to keep above the others, the game's among them; the box of a numbered critical error is
// not.
TEST(ErrorBoxWindow, TellsAWindowManagerWhatKindOfDialogItIs) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    struct KindCase {
        const BoxCase& box;
        bool system_modal;
    };
    for (const KindCase& c : {KindCase{yes_no_box, true}, KindCase{ok_box, false}}) {
        SCOPED_TRACE(c.box.caption);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {BOX_PROGRAM, c.box.error}));
        unsigned long box = x_find_window(c.box.caption, 20000);
        ASSERT_NE(box, 0ul) << child_stderr(&child);
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        Window owner = 0;
        EXPECT_EQ(XGetTransientForHint(d, box, &owner) != 0, c.system_modal);
        EXPECT_EQ(owner, c.system_modal ? DefaultRootWindow(d) : 0);
        EXPECT_EQ(atom_list(d, box, "_NET_WM_WINDOW_TYPE"),
                  std::vector<Atom>{XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False)});
        std::vector<Atom> states = {XInternAtom(d, "_NET_WM_STATE_ABOVE", False),
                                    XInternAtom(d, "_NET_WM_STATE_MODAL", False)};
        EXPECT_EQ(atom_list(d, box, "_NET_WM_STATE"),
                  c.system_modal ? states : std::vector<Atom>{});
        XCloseDisplay(d);
        ASSERT_TRUE(x_send_keys(box, {"Return"}));
        ASSERT_TRUE(child_wait(&child, 20000));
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
