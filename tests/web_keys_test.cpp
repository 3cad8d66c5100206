// web_keys_test.cpp - the page's key events as PC key codes: what the page queues (typed
// characters, keys named by the browser, the lost focus, the close) reaches the key layer's two
// buffers and flags as the window's keys do. Built for the browser only (the node test run).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/web/web.h"
#include "support/helpers.h"

namespace {

using Entry = std::pair<int, int>; // character byte, scan byte

// The page's number for a browser key name, as page.js reads it from web_key_name_list.
int32_t key_index(const char* name) {
    int32_t index = 0;
    for (const char* at = web_key_name_list(); *at != '\0'; at += std::strlen(at) + 1, index++)
        if (std::strcmp(at, name) == 0) return index;
    ADD_FAILURE() << "no key named " << name;
    return -1;
}

class WebKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = no_keys;
        key_sync_at_startup();
    }
    // A press and a release as the page sends them, taken by the front end's worker.
    void press_and_release(int32_t kind, int32_t a, int modifiers) {
        web_page_event(kind, a, 1, modifiers, 0);
        web_page_event(kind, a, 0, modifiers, 0);
        web_take_waiting_events();
    }
};

struct KeyCase {
    const char* name;
    int32_t kind;
    const char* key_name; // WEB_EVENT_NAMED_KEY: the browser's name; else null
    int32_t character;    // WEB_EVENT_CHARACTER: the byte typed
    int modifiers;
    std::vector<int32_t> held;
    std::vector<int32_t> events; // press and release, empty when ignored
    std::vector<Entry> entries;
};

TEST_F(WebKeys, TypedAndNamedKeysFillBothBuffersAsTheWindowDoes) {
    const int32_t C = WEB_EVENT_CHARACTER, N = WEB_EVENT_NAMED_KEY;
    const std::vector<KeyCase> cases = {
        {"plain letter", C, nullptr, 'a', 0, {}, {97, -97}, {{97, 30}}},
        {"capital with Shift",
         C,
         nullptr,
         'A',
         KEY_MOD_SHIFT,
         {KEY_LEFT_SHIFT},
         {65, -65},
         {{65, 30}}},
        // The browser reports Ctrl+A as "a", not as a control character.
        {"Ctrl+A", C, nullptr, 'a', KEY_MOD_CTRL, {KEY_LEFT_CTRL}, {97, -97}, {{1, 30}}},
        {"Alt+=", C, nullptr, '=', KEY_MOD_ALT, {KEY_LEFT_ALT}, {61, -61}, {{0, 0x83}}},
        {"a byte outside the table", C, nullptr, 0xE9, 0, {}, {0xE9, -0xE9}, {{0xE9, 0}}},
        {"no character 0", C, nullptr, 0, 0, {}, {}, {}},
        {"none past a byte", C, nullptr, 0x20AC, 0, {}, {}, {}},
        {"Enter", N, "Enter", 0, 0, {}, {13, -13}, {{13, 28}}},
        {"Ctrl+Enter", N, "Enter", 0, KEY_MOD_CTRL, {KEY_LEFT_CTRL}, {13, -13}, {{10, 28}}},
        {"Backspace", N, "Backspace", 0, 0, {}, {8, -8}, {{8, 14}}},
        {"Ctrl+Backspace", N, "Backspace", 0, KEY_MOD_CTRL, {KEY_LEFT_CTRL}, {8, -8}, {{127, 14}}},
        {"Escape", N, "Escape", 0, 0, {}, {27, -27}, {{27, 1}}},
        {"Shift+Tab", N, "Tab", 0, KEY_MOD_SHIFT, {KEY_LEFT_SHIFT}, {9, -9}, {{0, 15}}},
        {"Left", N, "ArrowLeft", 0, 0, {}, {KEY_LEFT, -KEY_LEFT}, {{0, 0x4B}}},
        {"Ctrl+Left",
         N,
         "ArrowLeft",
         0,
         KEY_MOD_CTRL,
         {KEY_RIGHT_CTRL},
         {KEY_LEFT, -KEY_LEFT},
         {{0, 0x73}}},
        {"Shift+F1", N, "F1", 0, KEY_MOD_SHIFT, {KEY_RIGHT_SHIFT}, {0x3B00, -0x3B00}, {{0, 0x54}}},
        {"Alt+F12", N, "F12", 0, KEY_MOD_ALT, {KEY_LEFT_ALT}, {0x8600, -0x8600}, {{0, 0x8C}}},
        {"Delete", N, "Delete", 0, 0, {}, {KEY_DELETE, -KEY_DELETE}, {{0, 0x53}}},
        {"Page Down", N, "PageDown", 0, 0, {}, {KEY_PAGE_DOWN, -KEY_PAGE_DOWN}, {{0, 0x51}}},
        {"left Shift", N, "ShiftLeft", 0, 0, {}, {KEY_LEFT_SHIFT, -KEY_LEFT_SHIFT}, {}},
        {"right Alt", N, "AltRight", 0, 0, {}, {KEY_RIGHT_ALT, -KEY_RIGHT_ALT}, {}},
        {"right Ctrl", N, "ControlRight", 0, 0, {}, {KEY_RIGHT_CTRL, -KEY_RIGHT_CTRL}, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t k : c.held) key_hold(k);
        int32_t a = c.key_name != nullptr ? key_index(c.key_name) : c.character;
        press_and_release(c.kind, a, c.modifiers);
        EXPECT_EQ(take_events(), c.events);
        EXPECT_EQ(take_entries(), c.entries);
        for (int32_t k : c.held) key_unhold(k);
    }
}

TEST_F(WebKeys, UnknownKindsAndIndexesAreIgnored) {
    int32_t past_the_names = 0;
    while (web_key_names[past_the_names].name != nullptr) past_the_names++;
    press_and_release(WEB_EVENT_NAMED_KEY, past_the_names, 0);
    press_and_release(WEB_EVENT_NAMED_KEY, -1, 0);
    press_and_release(0, 'a', 0); // the page notes only the lock state
    press_and_release(99, 'a', 0);
    EXPECT_EQ(take_events(), std::vector<int32_t>{});
    EXPECT_EQ(take_entries(), std::vector<Entry>{});
}

// Pause holds the program, Ctrl+Pause (the browser's "Cancel") ends it, as on a PC keyboard.
TEST_F(WebKeys, PauseHoldsAndBreakEndsTheProgram) {
    web_page_event(WEB_EVENT_NAMED_KEY, key_index("Pause"), 1, 0, 0);
    web_take_waiting_events();
    EXPECT_NE(paused.load() & 1, 0);
    EXPECT_EQ(stop_requested.load(), 0);
    web_page_event(WEB_EVENT_NAMED_KEY, key_index("Cancel"), 1, KEY_MOD_CTRL, 0);
    web_take_waiting_events();
    EXPECT_EQ(stop_requested.load(), 1);
}

// The keys held when the page loses the keyboard are let go, in the order they went down;
// closing the page asks the program to end as closing the window does.
TEST_F(WebKeys, LostFocusLetsGoOfHeldKeysAndCloseAsksTheEnd) {
    web_page_event(WEB_EVENT_NAMED_KEY, key_index("ShiftLeft"), 1, KEY_MOD_SHIFT, 16);
    web_page_event(WEB_EVENT_CHARACTER, 'A', 1, KEY_MOD_SHIFT, 16);
    web_page_event(WEB_EVENT_FOCUS_LOST, 0, 0, 0, 0);
    web_take_waiting_events();
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_LEFT_SHIFT, 65, -KEY_LEFT_SHIFT, -65}));
    EXPECT_FALSE(key_is_held(KEY_LEFT_SHIFT));
    EXPECT_EQ(close_requested.load() & 1, 0);
    web_page_event(WEB_EVENT_CLOSE, 0, 0, 0, 0);
    web_take_waiting_events();
    EXPECT_EQ(close_requested.load() & 1, 1);
}

// The lock toggles and held modifiers every page event carries are what the lock poll reads.
TEST_F(WebKeys, EveryEventNotesTheLockState) {
    const struct {
        int32_t bits;
        PlatformKeyState state;
    } cases[] = {
        {0, {}},
        {2 | 4, {false, true, true, false, false, false, false, false, false, false}},
        {1 | 8 | 32 | 128 | 512, {true, false, false, true, false, true, false, true, false, true}},
        {16 | 64 | 256, {false, false, false, false, true, false, true, false, true, false}},
    };
    for (const auto& c : cases) {
        web_page_event(0, 0, 0, 0, c.bits);
        PlatformKeyState read;
        platform_keyboard_state(&read);
        EXPECT_EQ(std::memcmp(&read, &c.state, sizeof read), 0) << "bits " << c.bits;
    }
}

// The page's thread queues while the worker takes: every event arrives once, in order, and a
// worker asleep on the wake word wakes for them.
TEST_F(WebKeys, EventsCrossFromThePageInOrderAndWakeTheWorker) {
    constexpr int32_t COUNT = 5000; // fewer than the key layer's event queue holds
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (;;) {
            uint32_t mark = web_wake_word.load();
            bool last = done.load();
            web_take_waiting_events();
            if (last) return;
            platform_wait_word(&web_wake_word, mark, 10000);
        }
    });
    for (int32_t i = 0; i < COUNT; i++) {
        while (web_ring_head.load() - web_ring_tail.load() >= WEB_EVENT_RING_SIZE)
            platform_sleep_ms(1); // a page would lose them; here the test waits instead
        web_page_event(WEB_EVENT_CHARACTER, 'a' + i % 26, 1, 0, 0);
    }
    done.store(true);
    web_wake_word.fetch_add(1);
    platform_wake_all(&web_wake_word);
    worker.join();
    std::vector<int32_t> events = take_events();
    ASSERT_EQ(events.size(), static_cast<size_t>(COUNT));
    for (int32_t i = 0; i < COUNT; i++) ASSERT_EQ(events[i], 'a' + i % 26) << "event " << i;
}

// A paste reaches the key layer as the terminal gives it: each pasted key once the program took
// the one before, the key after a pasted Enter (and what was typed behind it) only once the
// program waits for a key again. Break does not wait behind a paste.
TEST_F(WebKeys, APasteGoesKeyByKeyAndEachLineAtThePrompt) {
    for (int32_t c : {int32_t('n'), 13, int32_t('e')})
        web_page_event(WEB_EVENT_PASTED_KEY, c, 1, 0, 0);
    web_page_event(WEB_EVENT_CHARACTER, 'x', 1, 0, 0); // typed while the paste goes in
    web_page_event(WEB_EVENT_CHARACTER, 'x', 0, 0, 0);
    EXPECT_TRUE(web_take_waiting_events());
    EXPECT_TRUE(web_take_waiting_events()) << "the program has not taken the n yet";
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{'n', 0x31}}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{'n', -'n'}));
    EXPECT_TRUE(web_take_waiting_events());
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{13, 28}}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{13, -13}));
    // The program took the Enter but has not waited for a key since: nothing more goes.
    EXPECT_TRUE(web_take_waiting_events());
    EXPECT_TRUE(web_take_waiting_events());
    web_page_event(WEB_EVENT_NAMED_KEY, key_index("Cancel"), 1, KEY_MOD_CTRL, 0);
    EXPECT_TRUE(web_take_waiting_events());
    EXPECT_EQ(stop_requested.load(), 1) << "Break goes past the paste";
    EXPECT_EQ(take_entries(), std::vector<Entry>{});
    key_program_waits.fetch_add(1); // back at the prompt
    EXPECT_TRUE(web_take_waiting_events()) << "the typed x waits until the e is taken";
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{'e', 0x12}}));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{'e', -'e'}));
    EXPECT_FALSE(web_take_waiting_events());
    EXPECT_EQ(take_events(), (std::vector<int32_t>{'x', -'x'}));
}

// A full ring drops what comes after, never what waits: the page must not block.
TEST_F(WebKeys, AFullRingDropsTheNewestEvents) {
    for (int32_t i = 0; i < WEB_EVENT_RING_SIZE + 10; i++)
        web_page_event(WEB_EVENT_CHARACTER, 'a' + i % 26, 1, 0, 0);
    EXPECT_EQ(web_ring_head.load() - web_ring_tail.load(), uint32_t(WEB_EVENT_RING_SIZE));
    web_take_waiting_events();
    std::vector<int32_t> events = take_events();
    ASSERT_EQ(events.size(), size_t(WEB_EVENT_RING_SIZE));
    EXPECT_EQ(events.front(), 'a');
    EXPECT_EQ(events.back(), 'a' + (WEB_EVENT_RING_SIZE - 1) % 26);
}

} // namespace
