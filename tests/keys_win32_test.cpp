// keys_win32_test.cpp - the Windows window's keyboard messages as PC key codes: virtual
// keys and typed characters reach the key layer's two buffers as the Linux window's keys do.
#include <gtest/gtest.h>

#include <windows.h>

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

// One message as Windows delivers it to the window.
struct Message {
    unsigned message;
    uintptr_t w;
    intptr_t l;
};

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
        for (const Message& m : c.messages) win32_key_message(m.message, m.w, m.l);
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
    }
}

// Keys the window does not know go on to Windows and reach the program as nothing.
TEST_F(Win32Keys, UnknownKeysAreLeftToWindows) {
    hold(false, false, false);
    for (uintptr_t key : {uintptr_t{VK_LWIN}, uintptr_t{VK_CAPITAL}, uintptr_t{VK_NUMLOCK}}) {
        EXPECT_FALSE(win32_key_message(WM_KEYDOWN, key, 0)) << key;
        EXPECT_FALSE(win32_key_message(WM_KEYUP, key, 0)) << key;
    }
    EXPECT_TRUE(take_events().empty());
    EXPECT_TRUE(take_entries().empty());
}

} // namespace
