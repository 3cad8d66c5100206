// keys_win32_test.cpp - the Windows window's keyboard messages as PC key codes: virtual
// keys and typed characters reach the key layer's two buffers as the Linux window's keys do.
//
// What only a Windows machine with its keyboards makes (AltGr of a German layout, the missing
// key-up of two Shifts, a move between monitors of other DPI) is given here as the messages
// Windows sends for it, with their lParam bits, message times and key states.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <utility>
#include <vector>

#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/win32/win32.h"
#include "support/helpers.h"

namespace {

using Entry = std::pair<int, int>; // character byte, scan byte

// lParam bits of a keyboard message.
constexpr intptr_t EXTENDED = 1 << 24;
constexpr intptr_t WAS_DOWN = 1 << 30;
constexpr intptr_t SCAN_LEFT_SHIFT = 0x2A << 16;
constexpr intptr_t SCAN_RIGHT_SHIFT = 0x36 << 16;
constexpr intptr_t SCAN_CTRL = 0x1D << 16;
constexpr intptr_t SCAN_ALT = 0x38 << 16;

// One message as Windows delivers it to the window.
struct Message {
    unsigned message;
    uintptr_t w;
    intptr_t l;
    long time = 0; // GetMessageTime
};

// Hands each message to the window's key handling; what it did with each.
std::vector<Win32KeyResult> send(const std::vector<Message>& messages) {
    std::vector<Win32KeyResult> results;
    for (const Message& m : messages)
        results.push_back(win32_key_message(m.message, m.w, m.l, m.time));
    win32_key_messages_done();
    return results;
}

class Win32Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = no_keys;
        key_sync_at_startup();
    }
    // Sets which of Shift, Ctrl and Alt this thread's keyboard state holds down, as it is while
    // the window handles a message typed with them.
    static void hold(bool shift, bool ctrl, bool alt) {
        BYTE state[256] = {};
        state[VK_SHIFT] = shift ? 0x80 : 0;
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(state);
    }
};

// A key typed from its key-down to its key-up, with the modifiers the thread's keyboard state
// holds, and what reaches the two buffers.
struct TypedCase {
    const char* name;
    bool shift, ctrl, alt;
    std::vector<Message> messages;
    std::vector<int32_t> events;
    std::vector<Entry> entries;
};

TEST_F(Win32Keys, MessagesBecomeTheLinuxWindowsKeys) {
    const std::vector<TypedCase> cases = {
        {"letter",
         false,
         false,
         false,
         {{WM_KEYDOWN, 'A', 0}, {WM_CHAR, 'a', 0}, {WM_KEYUP, 'A', 0}},
         {97, -97},
         {{97, 30}}},
        {"Shift+letter, released after its Shift",
         true,
         false,
         false,
         {{WM_KEYDOWN, VK_SHIFT, SCAN_LEFT_SHIFT},
          {WM_KEYDOWN, 'A', 0},
          {WM_CHAR, 'A', 0},
          {WM_KEYUP, VK_SHIFT, SCAN_LEFT_SHIFT},
          {WM_KEYUP, 'A', 0}},
         {KEY_LEFT_SHIFT, 65, -KEY_LEFT_SHIFT, -65},
         {{65, 30}}},
        {"Ctrl+A arrives as the letter",
         false,
         true,
         false,
         {{WM_KEYDOWN, VK_CONTROL, 0},
          {WM_KEYDOWN, 'A', 0},
          {WM_CHAR, 1, 0},
          {WM_KEYUP, 'A', 0},
          {WM_KEYUP, VK_CONTROL, 0}},
         {KEY_LEFT_CTRL, 97, -97, -KEY_LEFT_CTRL},
         {{1, 30}}},
        {"Ctrl+Enter is Enter",
         false,
         true,
         false,
         {{WM_KEYDOWN, VK_CONTROL, EXTENDED},
          {WM_KEYDOWN, VK_RETURN, 0},
          {WM_CHAR, 10, 0},
          {WM_KEYUP, VK_RETURN, 0},
          {WM_KEYUP, VK_CONTROL, EXTENDED}},
         {KEY_RIGHT_CTRL, 13, -13, -KEY_RIGHT_CTRL},
         {{10, 28}}},
        {"Alt+letter",
         false,
         false,
         true,
         {{WM_SYSKEYDOWN, VK_MENU, 0},
          {WM_SYSKEYDOWN, 'X', 0},
          {WM_SYSCHAR, 'x', 0},
          {WM_SYSKEYUP, 'X', 0},
          {WM_SYSKEYUP, VK_MENU, 0}},
         {KEY_LEFT_ALT, 120, -120, -KEY_LEFT_ALT},
         {{0, 45}}},
        {"Backspace, Tab, Escape and Enter type their characters",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_BACK, 0},
          {WM_CHAR, 8, 0},
          {WM_KEYUP, VK_BACK, 0},
          {WM_KEYDOWN, VK_TAB, 0},
          {WM_CHAR, 9, 0},
          {WM_KEYUP, VK_TAB, 0},
          {WM_KEYDOWN, VK_ESCAPE, 0},
          {WM_CHAR, 27, 0},
          {WM_KEYUP, VK_ESCAPE, 0},
          {WM_KEYDOWN, VK_RETURN, 0},
          {WM_CHAR, 13, 0},
          {WM_KEYUP, VK_RETURN, 0}},
         {8, -8, 9, -9, 27, -27, 13, -13},
         {{8, 14}, {9, 15}, {27, 1}, {13, 28}}},
        {"F1 and F12",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_F1, 0},
          {WM_KEYUP, VK_F1, 0},
          {WM_KEYDOWN, VK_F12, 0},
          {WM_KEYUP, VK_F12, 0}},
         {0x3B00, -0x3B00, 0x8600, -0x8600},
         {{0, 0x3B}, {0, 0x86}}},
        {"F10 comes as a system key",
         false,
         false,
         false,
         {{WM_SYSKEYDOWN, VK_F10, 0}, {WM_SYSKEYUP, VK_F10, 0}},
         {0x4400, -0x4400},
         {{0, 0x44}}},
        {"cursor and editing keys, the keypad's too",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_UP, EXTENDED},
          {WM_KEYDOWN, VK_HOME, 0},
          {WM_KEYDOWN, VK_NEXT, 0},
          {WM_KEYDOWN, VK_DELETE, EXTENDED},
          {WM_KEYDOWN, VK_INSERT, EXTENDED}},
         {0x4800, 0x4700, 0x5100, KEY_DELETE, KEY_INSERT},
         {{0, 0x48}, {0, 0x47}, {0, 0x51}, {0, 0x53}, {0, 0x52}}},
        {"right Shift by its scan code; a held modifier's repeats are one press",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_SHIFT, SCAN_RIGHT_SHIFT},
          {WM_KEYDOWN, VK_SHIFT, SCAN_RIGHT_SHIFT | WAS_DOWN},
          {WM_KEYUP, VK_SHIFT, SCAN_RIGHT_SHIFT}},
         {KEY_RIGHT_SHIFT, -KEY_RIGHT_SHIFT},
         {}},
        {"right Alt by the extended bit",
         false,
         false,
         false,
         {{WM_SYSKEYDOWN, VK_MENU, EXTENDED}, {WM_SYSKEYUP, VK_MENU, EXTENDED}},
         {KEY_RIGHT_ALT, -KEY_RIGHT_ALT},
         {}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        hold(c.shift, c.ctrl, c.alt);
        send(c.messages);
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
    }
}

// Keys the window does not know go on to Windows and reach the program as nothing.
TEST_F(Win32Keys, UnknownKeysAreLeftToWindows) {
    hold(false, false, false);
    for (uintptr_t key : {uintptr_t{VK_LWIN}, uintptr_t{VK_CAPITAL}, uintptr_t{VK_NUMLOCK}}) {
        EXPECT_EQ(win32_key_message(WM_KEYDOWN, key, 0, 0), WIN32_KEY_LEFT) << key;
        EXPECT_EQ(win32_key_message(WM_KEYUP, key, 0, 0), WIN32_KEY_LEFT) << key;
    }
    EXPECT_TRUE(take_events().empty());
    EXPECT_TRUE(take_entries().empty());
}

// Pause and Ctrl+Break (VK_CANCEL) go to the runtime as its keys: Pause pauses (its press is no
// event, and the next key only lifts the pause), Break asks the program to end.
TEST_F(Win32Keys, PauseAndBreakAreTheRuntimesKeys) {
    hold(false, false, false);
    EXPECT_EQ(send({{WM_KEYDOWN, VK_PAUSE, 0},
                    {WM_KEYUP, VK_PAUSE, 0},
                    {WM_KEYDOWN, 'A', 0},
                    {WM_CHAR, 'a', 0},
                    {WM_KEYUP, 'A', 0}}),
              (std::vector<Win32KeyResult>{WIN32_KEY_TAKEN, WIN32_KEY_TAKEN, WIN32_KEY_LEFT,
                                           WIN32_KEY_TAKEN, WIN32_KEY_TAKEN}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{-KEY_PAUSE, -97}));
    EXPECT_TRUE(take_entries().empty());
    send(
        {{WM_KEYDOWN, VK_CONTROL, EXTENDED}, {WM_KEYDOWN, VK_CANCEL, 0}, {WM_KEYUP, VK_CANCEL, 0}});
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_RIGHT_CTRL, -KEY_BREAK}));
}

// ---------------------------------------------------------------------------------------------
// Keys held while the window loses the keyboard
// ---------------------------------------------------------------------------------------------

// Alt+Tab away with Alt, Shift and a letter held: the key-ups go to the other window. Back in
// the window the Alt's key-up comes here; Enter must then be Enter, not Alt+Enter.
TEST_F(Win32Keys, LosingTheKeyboardReleasesEveryKeyAndPressesNothingOnReturn) {
    const Message losses[] = {{WM_KILLFOCUS, 0, 0}, {WM_ACTIVATE, WA_INACTIVE, 0}};
    const Message returns[] = {{WM_SETFOCUS, 0, 0}, {WM_ACTIVATE, WA_CLICKACTIVE, 0}};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "WM_KILLFOCUS" : "WM_ACTIVATE");
        hold(false, false, false);
        EXPECT_EQ(send({{WM_SYSKEYDOWN, VK_MENU, SCAN_ALT},
                        {WM_SYSKEYDOWN, VK_SHIFT, SCAN_LEFT_SHIFT},
                        {WM_SYSKEYDOWN, 'B', 0},
                        {WM_SYSCHAR, 'B', 0},
                        losses[i]}),
                  (std::vector<Win32KeyResult>{WIN32_KEY_TAKEN, WIN32_KEY_TAKEN, WIN32_KEY_LEFT,
                                               WIN32_KEY_TAKEN, WIN32_KEY_LEFT}));
        EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_ALT, KEY_LEFT_SHIFT, 66,
                                                       -KEY_LEFT_ALT, -KEY_LEFT_SHIFT, -66}));
        take_entries();
        send({returns[i],
              {WM_SYSKEYUP, VK_MENU, SCAN_ALT},
              {WM_KEYUP, 'B', 0},
              {WM_KEYUP, VK_SHIFT, SCAN_LEFT_SHIFT},
              {WM_KEYDOWN, VK_RETURN, 0},
              {WM_CHAR, '\r', 0},
              {WM_KEYUP, VK_RETURN, 0}});
        EXPECT_EQ(take_events(), (std::vector<int32_t>{13, -13}));
        EXPECT_EQ(take_entries(), (std::vector<Entry>{{13, 28}}));
        for (int32_t code : {KEY_LEFT_ALT, KEY_LEFT_SHIFT, int32_t{66}})
            EXPECT_FALSE(key_is_held(code)) << code;
    }
}

// ---------------------------------------------------------------------------------------------
// Releases under the code of the press
// ---------------------------------------------------------------------------------------------

// A modifier let go before the key it changed: the key's release is still the code it was
// pressed as, and nothing stays held.
TEST_F(Win32Keys, AKeyIsReleasedAsWhatItWasPressedAs) {
    const std::vector<TypedCase> cases = {
        {"Ctrl let go before its letter",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_CONTROL, SCAN_CTRL},
          {WM_KEYDOWN, 'A', 0},
          {WM_CHAR, 1, 0},
          {WM_KEYUP, VK_CONTROL, SCAN_CTRL},
          {WM_KEYUP, 'A', 0}},
         {KEY_LEFT_CTRL, 97, -KEY_LEFT_CTRL, -97},
         {{1, 30}}},
        {"Ctrl+Shift, Shift let go first",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_CONTROL, EXTENDED},
          {WM_KEYDOWN, VK_SHIFT, SCAN_LEFT_SHIFT},
          {WM_KEYDOWN, 'A', 0},
          {WM_CHAR, 1, 0},
          {WM_KEYUP, VK_SHIFT, SCAN_LEFT_SHIFT},
          {WM_KEYUP, 'A', 0},
          {WM_KEYUP, VK_CONTROL, EXTENDED}},
         {KEY_RIGHT_CTRL, KEY_LEFT_SHIFT, 65, -KEY_LEFT_SHIFT, -65, -KEY_RIGHT_CTRL},
         {{1, 30}}},
        {"Shift let go while its letter repeats",
         false,
         false,
         false,
         {{WM_KEYDOWN, VK_SHIFT, SCAN_LEFT_SHIFT},
          {WM_KEYDOWN, 'A', 0},
          {WM_CHAR, 'A', 0},
          {WM_KEYUP, VK_SHIFT, SCAN_LEFT_SHIFT},
          {WM_KEYDOWN, 'A', WAS_DOWN},
          {WM_CHAR, 'a', 0},
          {WM_KEYUP, 'A', 0}},
         {KEY_LEFT_SHIFT, 65, -KEY_LEFT_SHIFT, -65, 97, -97},
         {{65, 30}, {97, 30}}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        hold(false, false, false);
        send(c.messages);
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
        for (int32_t code : {1, 65, 97, KEY_LEFT_CTRL, KEY_RIGHT_CTRL, KEY_LEFT_SHIFT})
            EXPECT_FALSE(key_is_held(code)) << code;
    }
}

// ---------------------------------------------------------------------------------------------
// Alt+Enter
// ---------------------------------------------------------------------------------------------

// Held down, Alt+Enter repeats its key-down (lParam bit 30 set) and its WM_SYSCHAR: only the
// fresh press switches full screen.
TEST_F(Win32Keys, AltEnterSwitchesFullScreenOnlyOnAFreshPress) {
    std::vector<Message> messages = {{WM_SYSKEYDOWN, VK_MENU, SCAN_ALT}};
    for (int press = 0; press < 2; press++) {
        messages.push_back({WM_SYSKEYDOWN, VK_RETURN, 0});
        messages.push_back({WM_SYSCHAR, '\r', 0});
        for (int repeat = 0; repeat < 9; repeat++) {
            messages.push_back({WM_SYSKEYDOWN, VK_RETURN, WAS_DOWN});
            messages.push_back({WM_SYSCHAR, '\r', WAS_DOWN});
        }
        messages.push_back({WM_SYSKEYUP, VK_RETURN, 0});
    }
    messages.push_back({WM_SYSKEYUP, VK_MENU, SCAN_ALT});
    messages.push_back({WM_KEYDOWN, VK_RETURN, 0}); // and Enter alone switches nothing
    std::vector<Win32KeyResult> results = send(messages);
    std::vector<size_t> switches;
    for (size_t i = 0; i < results.size(); i++)
        if (results[i] == WIN32_KEY_FULL_SCREEN) switches.push_back(i);
    EXPECT_EQ(switches, (std::vector<size_t>{1, 22}));
    // The program sees no Alt+Enter press, only the releases; the last Enter is its own.
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_ALT, -13, -13, -KEY_LEFT_ALT, 13}));
}

// ---------------------------------------------------------------------------------------------
// AltGr
// ---------------------------------------------------------------------------------------------

// AltGr as Windows sends it for a German layout: a left Ctrl with the right Alt's message
// time, then the right Alt; the character comes on WM_CHAR in the window's code page (the
// Western one here: the euro sign is 0x80).
struct AltGrCase {
    const char* name;
    uintptr_t key;
    uint8_t character;
    Entry entry;
};

TEST_F(Win32Keys, ACharacterTypedWithAltGrIsThatCharacter) {
    const AltGrCase cases[] = {
        {"AltGr+Q", 'Q', '@', {'@', 3}},
        {"AltGr+sharp s", VK_OEM_4, '\\', {'\\', 43}},
        {"AltGr+7", '7', '{', {'{', 26}},
        {"AltGr+E", 'E', 0x80, {0x80, 0}},
    };
    long time = 1000;
    for (const AltGrCase& c : cases) {
        SCOPED_TRACE(c.name);
        hold(false, true, true);
        time += 100;
        send({{WM_KEYDOWN, VK_CONTROL, SCAN_CTRL, time},
              {WM_KEYDOWN, VK_MENU, SCAN_ALT | EXTENDED, time},
              {WM_KEYDOWN, c.key, 0, time + 10},
              {WM_CHAR, c.character, 0, time + 10},
              {WM_KEYUP, c.key, 0, time + 20},
              {WM_KEYUP, VK_CONTROL, SCAN_CTRL, time + 30},
              {WM_KEYUP, VK_MENU, SCAN_ALT | EXTENDED, time + 30}});
        EXPECT_EQ(take_events(), (std::vector<int32_t>{c.character, -c.character}));
        EXPECT_EQ(take_entries(), (std::vector<Entry>{c.entry}));
    }
}

// AltGr+Enter is Enter (not Alt+Enter); a Ctrl and a right Alt pressed apart stay Ctrl+Alt;
// a left Ctrl alone is pressed once the messages waiting have been read.
TEST_F(Win32Keys, AltGrIsNoAltAndNoCtrlButCtrlWithAltStaysBoth) {
    hold(false, true, true);
    EXPECT_EQ(send({{WM_KEYDOWN, VK_CONTROL, SCAN_CTRL, 500},
                    {WM_KEYDOWN, VK_MENU, SCAN_ALT | EXTENDED, 500},
                    {WM_KEYDOWN, VK_RETURN, 0, 600},
                    {WM_CHAR, '\n', 0, 600},
                    {WM_KEYUP, VK_RETURN, 0, 700},
                    {WM_KEYUP, VK_CONTROL, SCAN_CTRL, 800},
                    {WM_KEYUP, VK_MENU, SCAN_ALT | EXTENDED, 800}}),
              (std::vector<Win32KeyResult>(7, WIN32_KEY_TAKEN)));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{13, -13}));
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{13, 28}}));

    send({{WM_KEYDOWN, VK_CONTROL, SCAN_CTRL, 900},
          {WM_KEYDOWN, VK_MENU, SCAN_ALT | EXTENDED, 950},
          {WM_KEYUP, VK_MENU, SCAN_ALT | EXTENDED, 990},
          {WM_KEYUP, VK_CONTROL, SCAN_CTRL, 995}});
    EXPECT_EQ(take_events(),
              (std::vector<int32_t>{KEY_LEFT_CTRL, KEY_RIGHT_ALT, -KEY_RIGHT_ALT, -KEY_LEFT_CTRL}));

    hold(false, true, false);
    send({{WM_KEYDOWN, VK_CONTROL, SCAN_CTRL, 1200}});
    EXPECT_TRUE(key_is_held(KEY_LEFT_CTRL));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_CTRL}));
}

// ---------------------------------------------------------------------------------------------
// Both Shift keys
// ---------------------------------------------------------------------------------------------

// Sets the side Shifts of this thread's keyboard state, as GetKeyState reads them while the
// window handles a message.
void hold_shifts(bool left, bool right) {
    BYTE state[256] = {};
    state[VK_LSHIFT] = left ? 0x80 : 0;
    state[VK_RSHIFT] = right ? 0x80 : 0;
    state[VK_SHIFT] = left || right ? 0x80 : 0;
    SetKeyboardState(state);
}

// Windows sends no key-up for the first Shift let go while the other is down: the second's
// key-up lets go of both, and Tab is plain Tab again (not Shift+Tab).
TEST_F(Win32Keys, BothShiftsAreLetGoWhenWindowsSaysSo) {
    hold_shifts(true, true);
    send({{WM_KEYDOWN, VK_SHIFT, SCAN_LEFT_SHIFT}, {WM_KEYDOWN, VK_SHIFT, SCAN_RIGHT_SHIFT}});
    hold_shifts(false, false); // the left let go without a message, then the right
    send({{WM_KEYUP, VK_SHIFT, SCAN_RIGHT_SHIFT}, {WM_KEYDOWN, VK_TAB, 0}, {WM_CHAR, 9, 0}});
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT,
                                                   -KEY_RIGHT_SHIFT, -KEY_LEFT_SHIFT, 9}));
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{9, 15}}));
}

// The other Shift still down stays held, from either side.
TEST_F(Win32Keys, AShiftStillDownStaysHeld) {
    for (bool left_stays : {true, false}) {
        SCOPED_TRACE(left_stays ? "left stays" : "right stays");
        hold_shifts(true, true);
        send({{WM_KEYDOWN, VK_SHIFT, SCAN_LEFT_SHIFT}, {WM_KEYDOWN, VK_SHIFT, SCAN_RIGHT_SHIFT}});
        hold_shifts(left_stays, !left_stays);
        send({{WM_KEYUP, VK_SHIFT, left_stays ? SCAN_RIGHT_SHIFT : SCAN_LEFT_SHIFT}});
        EXPECT_EQ(key_is_held(KEY_LEFT_SHIFT), left_stays);
        EXPECT_EQ(key_is_held(KEY_RIGHT_SHIFT), !left_stays);
        hold_shifts(false, false);
        send({{WM_KEYUP, VK_SHIFT, left_stays ? SCAN_LEFT_SHIFT : SCAN_RIGHT_SHIFT}});
        EXPECT_FALSE(key_is_held(KEY_LEFT_SHIFT));
        EXPECT_FALSE(key_is_held(KEY_RIGHT_SHIFT));
        take_events();
    }
}

// ---------------------------------------------------------------------------------------------
// A move to a monitor of another DPI
// ---------------------------------------------------------------------------------------------

// WM_DPICHANGED as Windows sends it when the window is dragged onto a 150 % monitor to the
// right: the new place is the rectangle it suggests, not the old corner.
TEST(Win32Dpi, TheNewPlaceIsTheRectangleWindowsSuggests) {
    RECT suggested = {1930, 40, 1930 + 987, 40 + 878};
    unsigned dpi = 0;
    RECT place = {};
    ASSERT_TRUE(win32_dpi_change(MAKEWPARAM(144, 144), reinterpret_cast<intptr_t>(&suggested), &dpi,
                                 &place));
    EXPECT_EQ(dpi, 144u);
    EXPECT_EQ(place.left, 1930);
    EXPECT_EQ(place.top, 40);
    EXPECT_EQ(place.right, 1930 + 987);
    EXPECT_EQ(place.bottom, 40 + 878);
    for (RECT empty : {RECT{10, 10, 10, 300}, RECT{10, 10, 300, 10}})
        EXPECT_FALSE(
            win32_dpi_change(MAKEWPARAM(96, 96), reinterpret_cast<intptr_t>(&empty), &dpi, &place));
    EXPECT_FALSE(win32_dpi_change(MAKEWPARAM(96, 96), 0, &dpi, &place));
    EXPECT_EQ(dpi, 144u);
}

// The window's outer size is its client area with the frame around it and the caption above:
// wider by the two sides, taller by the caption besides. (No window here: measured at the main
// monitor's DPI, as Windows itself measures that style.)
TEST(Win32Dpi, TheOuterSizeHoldsTheFrameAndTheCaption) {
    for (SIZE client : {SIZE{640, 480}, SIZE{1280, 960}}) {
        SIZE outer = win32_outer_size(client.cx, client.cy);
        RECT r = {0, 0, client.cx, client.cy};
        ASSERT_TRUE(AdjustWindowRectEx(&r, WIN32_WINDOW_STYLE, FALSE, 0));
        EXPECT_EQ(outer.cx, r.right - r.left);
        EXPECT_EQ(outer.cy, r.bottom - r.top);
        EXPECT_GT(outer.cx, client.cx);
        EXPECT_GT(outer.cy - client.cy, outer.cx - client.cx);
    }
}

// The scale lowered to the largest at which the window, frame and caption, fits the monitor's
// work area, as on a 1366 x 768 laptop at 200 %: exactly fitting counts, a pixel less each way
// does not. (No window here: the frame is measured at the main monitor's DPI.)
TEST(Win32Dpi, TheScaleIsTheLargestThatFitsTheWorkArea) {
    SIZE two = win32_outer_size(640 * 2, 480 * 2);
    const RECT exact = {0, 0, two.cx, two.cy};
    EXPECT_EQ(win32_scale_that_fits(3, 640, 480, exact), 2);
    EXPECT_EQ(win32_scale_that_fits(2, 640, 480, exact), 2);
    EXPECT_EQ(win32_scale_that_fits(1, 640, 480, exact), 1);
    EXPECT_EQ(win32_scale_that_fits(4, 640, 480, RECT{0, 0, 10000, 10000}), 4);
    EXPECT_EQ(win32_scale_that_fits(3, 640, 480, RECT{100, 50, 100 + two.cx - 1, 50 + two.cy}), 1);
    EXPECT_EQ(win32_scale_that_fits(3, 640, 480, RECT{100, 50, 100 + two.cx, 50 + two.cy - 1}), 1);
    EXPECT_EQ(win32_scale_that_fits(3, 640, 480, RECT{0, 0, 1366, 728}), 1);
}

// The lock and modifier keys as the window thread saw them reach the housekeeping thread's
// poll, each key as itself and alone. The poll reads on a thread of its own, whose keyboard
// state Windows keeps apart (and all up): what it reads is the window thread's snapshot.
TEST(Win32LockKeys, ThePollReadsEachKeyAsTheWindowThreadSawIt) {
    const struct {
        const char* name;
        int virtual_key;
        BYTE state; // 0x01 toggled on, 0x80 held down
        bool PlatformKeyState::*field;
    } cases[] = {
        {"Scroll Lock on", VK_SCROLL, 0x01, &PlatformKeyState::scroll_on},
        {"Caps Lock on", VK_CAPITAL, 0x01, &PlatformKeyState::caps_on},
        {"Num Lock on", VK_NUMLOCK, 0x01, &PlatformKeyState::num_on},
        {"Scroll Lock held", VK_SCROLL, 0x80, &PlatformKeyState::scroll_down},
        {"left Shift", VK_LSHIFT, 0x80, &PlatformKeyState::left_shift},
        {"right Shift", VK_RSHIFT, 0x80, &PlatformKeyState::right_shift},
        {"left Ctrl", VK_LCONTROL, 0x80, &PlatformKeyState::left_ctrl},
        {"right Ctrl", VK_RCONTROL, 0x80, &PlatformKeyState::right_ctrl},
        {"left Alt", VK_LMENU, 0x80, &PlatformKeyState::left_alt},
        {"right Alt", VK_RMENU, 0x80, &PlatformKeyState::right_alt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE state[256] = {};
        state[c.virtual_key] = c.state;
        SetKeyboardState(state);
        win32_take_key_snapshot();
        PlatformKeyState polled = {};
        std::thread([&] { win32_lock_keys(&polled); }).join();
        for (const auto& other : cases)
            EXPECT_EQ(polled.*other.field, other.field == c.field) << other.name;
    }
    BYTE none[256] = {};
    SetKeyboardState(none);
}

} // namespace
