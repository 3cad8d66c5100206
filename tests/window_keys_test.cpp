// window_keys_test.cpp - the window's keys as PC key codes: characters and the X keys that type
// none reach the key layer's two buffers as a PC keyboard would fill them; each physical key is
// released under the code it went down as, a held key's repeats are no fresh presses (only a
// fresh Alt+Enter switches full screen), and a window losing the keyboard lets go of its keys.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/window/window.h"
#include "support/helpers.h"

namespace {

using Entry = std::pair<int, int>; // character byte, scan byte

class WindowKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = no_keys;
        key_sync_at_startup();
    }
};

// A character callback with the modifiers the toolkit reports and the keys the key layer
// holds, and what reaches the two buffers.
struct CharCase {
    const char* name;
    uint8_t code;
    int modifiers;
    std::vector<int32_t> held;
    int32_t event;
    std::vector<Entry> entries;
};

TEST_F(WindowKeys, CharacterCallbackTranslatesAndFillsBothBuffers) {
    const std::vector<CharCase> cases = {
        {"plain letter", 'a', 0, {}, 97, {{97, 30}}},
        {"capital with Shift", 'A', KEY_MOD_SHIFT, {KEY_LEFT_SHIFT}, 65, {{65, 30}}},
        {"Ctrl+A", 1, KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 97, {{1, 30}}},
        {"Ctrl+Shift+A",
         1,
         KEY_MOD_CTRL | KEY_MOD_SHIFT,
         {KEY_RIGHT_CTRL, KEY_LEFT_SHIFT},
         65,
         {{1, 30}}},
        {"Ctrl+Z", 26, KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 122, {{26, 44}}},
        {"Ctrl+J is Enter", 10, KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 13, {{10, 28}}},
        {"line feed without Ctrl", 10, 0, {}, 10, {{10, 0}}},
        {"Alt+a", 'a', KEY_MOD_ALT, {KEY_LEFT_ALT}, 97, {{0, 30}}},
        {"Alt+Tab stores nothing", 9, KEY_MOD_ALT, {KEY_RIGHT_ALT}, 9, {}},
        {"Shift+Tab", 9, KEY_MOD_SHIFT, {KEY_LEFT_SHIFT}, 9, {{0, 15}}},
        {"Ctrl+2 is NUL with scan 3", '2', KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 50, {{0, 3}}},
        {"Ctrl+6", '6', KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 54, {{30, 7}}},
        {"Ctrl+1 stores nothing", '1', KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 49, {}},
        {"Alt+=", '=', KEY_MOD_ALT, {KEY_LEFT_ALT}, 61, {{0, 0x83}}},
        {"Ctrl+backslash", '\\', KEY_MOD_CTRL, {KEY_LEFT_CTRL}, 92, {{28, 43}}},
        {"Ctrl+H, as the toolkit reports Ctrl+Backspace too",
         8,
         KEY_MOD_CTRL,
         {KEY_LEFT_CTRL},
         'h',
         {{8, 35}}},
        {"Delete", 127, 0, {}, KEY_DELETE, {{0, 0x53}}},
        {"NUL key", 0, 0, {}, KEY_NUL, {{0, 0}}},
        {"code outside the table", 0xE9, 0, {}, 0xE9, {{0xE9, 0}}},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t k : c.held) key_hold(k);
        window_key_char(c.code, true, c.modifiers);
        window_key_char(c.code, false, c.modifiers);
        EXPECT_EQ(take_events(), (std::vector<int32_t>{c.event, -c.event}));
        EXPECT_EQ(take_entries(), c.entries);
        for (int32_t k : c.held) key_unhold(k);
    }
}

// A key that types no character, by its keysym.
struct SpecialCase {
    const char* name;
    unsigned long keysym;
    std::vector<int32_t> held;
    std::vector<int32_t> events; // press and release, empty when ignored
    std::vector<Entry> entries;
};

TEST_F(WindowKeys, KeysWithoutCharactersTranslateAndFillBothBuffers) {
    const std::vector<SpecialCase> cases = {
        {"F1", XK_F1, {}, {0x3B00, -0x3B00}, {{0, 0x3B}}},
        {"Shift+F1", XK_F1, {KEY_RIGHT_SHIFT}, {0x3B00, -0x3B00}, {{0, 0x54}}},
        {"Ctrl+F10", XK_F10, {KEY_LEFT_CTRL}, {0x4400, -0x4400}, {{0, 0x67}}},
        {"Alt+F12", XK_F12, {KEY_LEFT_ALT}, {0x8600, -0x8600}, {{0, 0x8C}}},
        {"Up", XK_Up, {}, {0x4800, -0x4800}, {{0, 0x48}}},
        {"keypad Up with Num Lock off", XK_KP_Up, {}, {0x4800, -0x4800}, {{0, 0x48}}},
        {"Ctrl+Left", XK_Left, {KEY_RIGHT_CTRL}, {0x4B00, -0x4B00}, {{0, 0x73}}},
        {"Page Down", XK_Next, {}, {0x5100, -0x5100}, {{0, 0x51}}},
        {"keypad Delete", XK_KP_Delete, {}, {KEY_DELETE, -KEY_DELETE}, {{0, 0x53}}},
        {"Shift+Tab is Tab with Shift", XK_ISO_Left_Tab, {KEY_LEFT_SHIFT}, {9, -9}, {{0, 15}}},
        {"left Shift", XK_Shift_L, {}, {KEY_LEFT_SHIFT, -KEY_LEFT_SHIFT}, {}},
        {"right Alt", XK_Alt_R, {}, {KEY_RIGHT_ALT, -KEY_RIGHT_ALT}, {}},
        {"Alt after Shift gives Meta", XK_Meta_L, {}, {KEY_LEFT_ALT, -KEY_LEFT_ALT}, {}},
        {"Num Lock is ignored", XK_Num_Lock, {}, {}, {}},
        {"Super is ignored", XK_Super_L, {}, {}, {}},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t k : c.held) key_hold(k);
        EXPECT_FALSE(window_key_stroke({60, true, -1, c.keysym, 0}));
        EXPECT_FALSE(window_key_stroke({60, false, -1, c.keysym, 0}));
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
        for (int32_t k : c.held) key_unhold(k);
    }
}

// Enter, Backspace, Tab and Escape type the control characters Ctrl makes of M, H, I and [:
// with Ctrl held they stay the keys they are, and the letters the letters.
TEST_F(WindowKeys, CtrlKeepsEnterBackspaceTabAndEscapeApartFromLetters) {
    const std::vector<SpecialCase> cases = {
        {"Ctrl+Enter", XK_Return, {KEY_LEFT_CTRL}, {13, -13}, {{10, 28}}},
        {"Ctrl+M", XK_m, {KEY_LEFT_CTRL}, {'m', -'m'}, {{13, 50}}},
        {"Ctrl+Backspace", XK_BackSpace, {KEY_LEFT_CTRL}, {8, -8}, {{127, 14}}},
        {"Ctrl+H", XK_h, {KEY_LEFT_CTRL}, {'h', -'h'}, {{8, 35}}},
        {"Ctrl+Tab", XK_Tab, {KEY_LEFT_CTRL}, {9, -9}, {{0, 0x94}}},
        {"Ctrl+Escape", XK_Escape, {KEY_LEFT_CTRL}, {27, -27}, {{27, 1}}},
    };
    const int32_t typed[] = {13, 13, 8, 8, 9, 27};
    for (size_t i = 0; i < cases.size(); i++) {
        const SpecialCase& c = cases[i];
        SCOPED_TRACE(c.name);
        for (int32_t k : c.held) key_hold(k);
        EXPECT_FALSE(window_key_stroke({60, true, typed[i], c.keysym, KEY_MOD_CTRL}));
        EXPECT_FALSE(window_key_stroke({60, false, typed[i], c.keysym, KEY_MOD_CTRL}));
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
        for (int32_t k : c.held) key_unhold(k);
    }
}

// Key events of physical keys, as the window hands them over, and what the key layer's event
// queue shows: the modifiers are reported around each key as X reports them.
struct StrokeCase {
    const char* name;
    std::vector<WindowKeyStroke> strokes;
    std::vector<int32_t> events;
    std::vector<int32_t> still_held; // none of these is held afterwards
};

constexpr uint8_t CTRL_KEY = 37, SHIFT_KEY = 50, ALT_KEY = 64, J_KEY = 44, B_KEY = 56;

TEST_F(WindowKeys, AKeyIsReleasedUnderTheCodeItWentDownAs) {
    const WindowKeyStroke ctrl_down = {CTRL_KEY, true, -1, XK_Control_L, 0};
    const WindowKeyStroke ctrl_up = {CTRL_KEY, false, -1, XK_Control_L, KEY_MOD_CTRL};
    const WindowKeyStroke shift_down = {SHIFT_KEY, true, -1, XK_Shift_L, 0};
    const WindowKeyStroke shift_up = {SHIFT_KEY, false, -1, XK_Shift_L, KEY_MOD_SHIFT};
    const std::vector<StrokeCase> cases = {
        {"Ctrl+J let go after Ctrl: Enter goes up",
         {ctrl_down, {J_KEY, true, 10, XK_j, KEY_MOD_CTRL}, ctrl_up, {J_KEY, false, 'j', XK_j, 0}},
         {KEY_LEFT_CTRL, 13, -KEY_LEFT_CTRL, -13},
         {13, 'j'}},
        {"Shift+B let go after Shift: B goes up",
         {shift_down,
          {B_KEY, true, 'B', XK_B, KEY_MOD_SHIFT},
          shift_up,
          {B_KEY, false, 'b', XK_b, 0}},
         {KEY_LEFT_SHIFT, 'B', -KEY_LEFT_SHIFT, -'B'},
         {'B', 'b'}},
        {"b let go after Shift went down: b goes up",
         {{B_KEY, true, 'b', XK_b, 0},
          shift_down,
          {B_KEY, false, 'B', XK_B, KEY_MOD_SHIFT},
          shift_up},
         {'b', KEY_LEFT_SHIFT, -'b', -KEY_LEFT_SHIFT},
         {'b', 'B'}},
        {"Ctrl+Space types the character 0: the NUL key goes down and up",
         {ctrl_down,
          {65, true, 0, XK_space, KEY_MOD_CTRL},
          {65, false, 0, XK_space, KEY_MOD_CTRL},
          ctrl_up},
         {KEY_LEFT_CTRL, KEY_NUL, -KEY_NUL, -KEY_LEFT_CTRL},
         {KEY_NUL}},
        {"a release with no press here is passed on as it comes",
         {{B_KEY, false, 'b', XK_b, 0}},
         {-'b'},
         {'b'}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const WindowKeyStroke& s : c.strokes) EXPECT_FALSE(window_key_stroke(s));
        EXPECT_EQ(take_events(), c.events);
        for (int32_t code : c.still_held) EXPECT_FALSE(key_is_held(code)) << code;
        take_entries();
    }
}

// The server repeats a held key as presses alone: each presses the code the key went down as
// again, and only the fresh press of Enter with Alt asks for the switch of full screen.
TEST_F(WindowKeys, RepeatsAreNoFreshPresses) {
    const WindowKeyStroke alt_down = {ALT_KEY, true, -1, XK_Alt_L, 0};
    const WindowKeyStroke enter_down = {36, true, 13, XK_Return, KEY_MOD_ALT};
    EXPECT_FALSE(window_key_stroke(alt_down));
    EXPECT_TRUE(window_key_stroke(enter_down));
    for (int i = 0; i < 5; i++) EXPECT_FALSE(window_key_stroke(enter_down)) << i;
    EXPECT_FALSE(window_key_stroke({36, false, 13, XK_Return, KEY_MOD_ALT}));
    EXPECT_TRUE(window_key_stroke(enter_down)) << "a new press after the release is fresh";
    EXPECT_FALSE(window_key_stroke({36, false, 13, XK_Return, KEY_MOD_ALT}));
    // Alt's repeats, with Alt now in the modifiers, press Alt again and switch nothing.
    EXPECT_FALSE(window_key_stroke({ALT_KEY, true, -1, XK_Alt_L, KEY_MOD_ALT}));
    EXPECT_FALSE(window_key_stroke({ALT_KEY, false, -1, XK_Alt_L, KEY_MOD_ALT}));
    EXPECT_FALSE(window_key_stroke({36, true, 13, XK_Return, 0})) << "Enter alone";
    EXPECT_FALSE(window_key_stroke({36, false, 13, XK_Return, 0}));
    // Alt+Enter's presses are kept from the program; its releases, and a letter's repeats, not.
    EXPECT_FALSE(window_key_stroke({J_KEY, true, 'j', XK_j, 0}));
    EXPECT_FALSE(window_key_stroke({J_KEY, true, 'j', XK_j, 0}));
    EXPECT_FALSE(window_key_stroke({J_KEY, false, 'j', XK_j, 0}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_ALT, -13, -13, KEY_LEFT_ALT,
                                                   -KEY_LEFT_ALT, 13, -13, 'j', 'j', -'j'}));
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{13, 28}, {'j', 36}, {'j', 36}}));
}

// Alt+Tab: Alt went down here, and its release goes to the window manager. Losing the keyboard
// lets go of it and of every key still down, and forgets them: back in the window, Enter is
// Enter, a release that then comes is no second release of the old code, and Alt+Enter is a
// fresh press again.
TEST_F(WindowKeys, LosingTheKeyboardLetsGoOfEveryKey) {
    EXPECT_FALSE(window_key_stroke({ALT_KEY, true, -1, XK_Alt_L, 0}));
    EXPECT_FALSE(window_key_stroke({SHIFT_KEY, true, -1, XK_Shift_L, KEY_MOD_ALT}));
    EXPECT_FALSE(window_key_stroke({B_KEY, true, 'B', XK_B, KEY_MOD_ALT | KEY_MOD_SHIFT}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_ALT, KEY_LEFT_SHIFT, 'B'}));
    take_entries();
    window_keys_lost();
    EXPECT_EQ(take_events(), (std::vector<int32_t>{-KEY_LEFT_ALT, -KEY_LEFT_SHIFT, -'B'}));
    for (int32_t code : {KEY_LEFT_ALT, KEY_LEFT_SHIFT, int32_t{'B'}})
        EXPECT_FALSE(key_is_held(code));
    EXPECT_FALSE(window_key_stroke({36, true, 13, XK_Return, 0}));
    EXPECT_FALSE(window_key_stroke({36, false, 13, XK_Return, 0}));
    EXPECT_FALSE(window_key_stroke({B_KEY, false, 'b', XK_b, 0}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{13, -13, -'b'}));
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{13, 28}}));
    EXPECT_FALSE(window_key_stroke({ALT_KEY, true, -1, XK_Alt_L, 0}));
    window_keys_lost();
    EXPECT_FALSE(window_key_stroke({ALT_KEY, true, -1, XK_Alt_L, 0}));
    EXPECT_TRUE(window_key_stroke({36, true, 13, XK_Return, KEY_MOD_ALT}));
}

} // namespace
