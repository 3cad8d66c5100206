// window_keys_test.cpp - the window's key callbacks as PC key codes: freeglut's characters and
// special keys reach the key layer's two buffers as a PC keyboard would fill them.
#include <GL/freeglut.h>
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

struct SpecialCase {
    const char* name;
    int toolkit_key;
    std::vector<int32_t> held;
    std::vector<int32_t> events; // press and release, empty when ignored
    std::vector<Entry> entries;
};

TEST_F(WindowKeys, SpecialCallbackTranslatesAndFillsBothBuffers) {
    const std::vector<SpecialCase> cases = {
        {"F1", GLUT_KEY_F1, {}, {0x3B00, -0x3B00}, {{0, 0x3B}}},
        {"Shift+F1", GLUT_KEY_F1, {KEY_RIGHT_SHIFT}, {0x3B00, -0x3B00}, {{0, 0x54}}},
        {"Ctrl+F10", GLUT_KEY_F10, {KEY_LEFT_CTRL}, {0x4400, -0x4400}, {{0, 0x67}}},
        {"Alt+F12", GLUT_KEY_F12, {KEY_LEFT_ALT}, {0x8600, -0x8600}, {{0, 0x8C}}},
        {"Up", GLUT_KEY_UP, {}, {0x4800, -0x4800}, {{0, 0x48}}},
        {"Ctrl+Left", GLUT_KEY_LEFT, {KEY_RIGHT_CTRL}, {0x4B00, -0x4B00}, {{0, 0x73}}},
        {"Page Down", GLUT_KEY_PAGE_DOWN, {}, {0x5100, -0x5100}, {{0, 0x51}}},
        {"left Shift", GLUT_KEY_SHIFT_L, {}, {KEY_LEFT_SHIFT, -KEY_LEFT_SHIFT}, {}},
        {"right Alt", GLUT_KEY_ALT_R, {}, {KEY_RIGHT_ALT, -KEY_RIGHT_ALT}, {}},
        {"Num Lock is ignored", GLUT_KEY_NUM_LOCK, {}, {}, {}},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t k : c.held) key_hold(k);
        window_key_special(c.toolkit_key, true);
        window_key_special(c.toolkit_key, false);
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
        for (int32_t k : c.held) key_unhold(k);
    }
}

} // namespace
