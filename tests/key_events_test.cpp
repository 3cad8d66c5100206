// key_events_test.cpp - key presses and releases: held keys, the event ring, the
// BIOS buffer, the status bytes, the control keys and the lock-key poll.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "support/helpers.h"

namespace {

using Entry = std::pair<int, int>; // character byte, scan byte

// The system keyboard state the fake reports; atomics because the poll may run on another
// thread in the concurrency test.
std::atomic<bool> fake_caps{false};
std::atomic<bool> fake_num{false};
std::atomic<bool> fake_scroll{false};
PlatformKeyState fake_startup{}; // modifiers reported at start-up

void fake_state(PlatformKeyState* out) {
    *out = fake_startup;
    out->caps_on = fake_caps.load();
    out->num_on = fake_num.load();
    out->scroll_on = fake_scroll.load();
}

uint8_t status(uint32_t offset) {
    return conventional_memory[offset];
}

class KeyEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = fake_state;
        key_sync_at_startup();
    }
};

// F1 to F10 store scan codes in four blocks of ten, one for each modifier: plain 0x3B, Shift
// 0x54, Ctrl 0x5E, Alt 0x68.
TEST_F(KeyEvents, FunctionKeysStoreTheScanCodeOfTheirModifier) {
    const struct {
        const char* name;
        int32_t held; // 0 none
        int first_scan;
    } modifiers[] = {{"plain", 0, 0x3B},
                     {"Shift", KEY_LEFT_SHIFT, 0x54},
                     {"Ctrl", KEY_RIGHT_CTRL, 0x5E},
                     {"left Alt", KEY_LEFT_ALT, 0x68},
                     {"right Alt", KEY_RIGHT_ALT, 0x68}};
    for (const auto& m : modifiers) {
        SCOPED_TRACE(m.name);
        if (m.held != 0) key_hold(m.held);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE("F" + std::to_string(i + 1));
            key_press(KEY_F[i]);
            key_release(KEY_F[i]);
            EXPECT_EQ(take_events(), (std::vector<int32_t>{(0x3B + i) * 256, -(0x3B + i) * 256}));
            EXPECT_EQ(take_entries(), (std::vector<Entry>{{0, m.first_scan + i}}));
        }
        if (m.held != 0) key_unhold(m.held);
    }
}

// The cursor and editing keys store their scan codes, and with Ctrl or Alt those the PC BIOS
// gives them: no key of the block is left without an entry.
TEST_F(KeyEvents, CursorAndEditingKeysStoreTheScanCodesOfTheirModifier) {
    const struct {
        const char* name;
        int32_t code;
        int plain, ctrl, alt; // scan bytes of the entry (character 0)
    } keys[] = {
        {"Home", KEY_HOME, 0x47, 0x77, 0x97},       {"Up", KEY_UP, 0x48, 0x8D, 0x98},
        {"Page Up", KEY_PAGE_UP, 0x49, 0x84, 0x99}, {"Left", KEY_LEFT, 0x4B, 0x73, 0x9B},
        {"Right", KEY_RIGHT, 0x4D, 0x74, 0x9D},     {"End", KEY_END, 0x4F, 0x75, 0x9F},
        {"Down", KEY_DOWN, 0x50, 0x91, 0xA0},       {"Page Down", KEY_PAGE_DOWN, 0x51, 0x76, 0xA1},
        {"Insert", KEY_INSERT, 0x52, 0x92, 0xA2},   {"Delete", KEY_DELETE, 0x53, 0x93, 0xA3}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const struct {
            int32_t held; // 0 none
            int scan;
        } ways[] = {{0, k.plain},
                    {KEY_LEFT_SHIFT, k.plain},
                    {KEY_RIGHT_CTRL, k.ctrl},
                    {KEY_LEFT_ALT, k.alt}};
        for (const auto& w : ways) {
            SCOPED_TRACE(w.held);
            if (w.held != 0) key_hold(w.held);
            key_press(k.code);
            key_release(k.code);
            EXPECT_EQ(take_events(), (std::vector<int32_t>{k.code, -k.code}));
            EXPECT_EQ(take_entries(), (std::vector<Entry>{{0, w.scan}}));
            if (w.held != 0) key_unhold(w.held);
        }
    }
}

TEST_F(KeyEvents, HeldKeysFollowPressesAndReleases) {
    key_press('a');
    key_press('a'); // auto-repeat: held once, queued twice
    key_press(KEY_LEFT_SHIFT);
    EXPECT_TRUE(key_is_held('a'));
    key_release('a');
    EXPECT_FALSE(key_is_held('a'));
    EXPECT_TRUE(key_is_held(KEY_LEFT_SHIFT));
    EXPECT_EQ(take_events(), (std::vector<int32_t>{97, 97, KEY_LEFT_SHIFT, -97}));
}

// Focus lost with Alt, a letter and the lock states held: the keys are released in the order
// they went down, the status bytes forget them, the lock states stay, and Enter afterwards is a
// plain Enter again rather than a consumed Alt+Enter.
TEST_F(KeyEvents, ReleaseAllLetsGoOfEveryKeyButKeepsTheLockStates) {
    fake_caps = true;
    fake_scroll = true;
    key_poll_lock_states();
    key_press(KEY_INSERT);
    key_release(KEY_INSERT); // insert mode on: a marker, not a key
    key_press(KEY_LEFT_ALT);
    key_press('a');
    key_press(KEY_RIGHT_CTRL);
    take_events();
    take_entries();
    key_release_all();
    EXPECT_EQ(take_events(), (std::vector<int32_t>{-KEY_LEFT_ALT, -'a', -KEY_RIGHT_CTRL}));
    for (int32_t code : {KEY_LEFT_ALT, int32_t{'a'}, KEY_RIGHT_CTRL})
        EXPECT_FALSE(key_is_held(code));
    for (int32_t code : {KEY_CAPS_LOCK, KEY_SCROLL_LOCK_ON, KEY_INSERT_MODE_ON})
        EXPECT_TRUE(key_is_held(code));
    EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0x40 | 0x10 | 0x80); // Caps, Scroll, insert; no Alt, Ctrl
    EXPECT_EQ(status(BIOS_KEY_STATUS_3) & 3, 0);
    key_release_all(); // nothing held: nothing queued
    EXPECT_TRUE(take_events().empty());
    key_press(13);
    EXPECT_EQ(take_events(), (std::vector<int32_t>{13}));
    fake_caps = false;
    fake_scroll = false;
}

TEST_F(KeyEvents, AltEnterIsConsumedButItsReleaseIsQueued) {
    for (int32_t alt : {KEY_LEFT_ALT, KEY_RIGHT_ALT}) {
        SCOPED_TRACE(alt);
        key_press(alt);
        key_press(13);
        key_release(13);
        EXPECT_EQ(take_events(), (std::vector<int32_t>{alt, -13}));
        EXPECT_TRUE(take_entries().empty());
        EXPECT_TRUE(key_is_held(alt));
        key_release(alt);
        key_press(13); // Enter alone goes through
        key_release(13);
        EXPECT_EQ(take_events(), (std::vector<int32_t>{-alt, 13, -13}));
        EXPECT_EQ(take_entries(), (std::vector<Entry>{{13, 28}}));
    }
}

TEST_F(KeyEvents, PauseHoldsTheProgramAndTheNextKeyOnlyLiftsIt) {
    key_press(KEY_PAUSE);
    EXPECT_EQ(paused.load() & 1, 1);
    EXPECT_EQ(pending_event.load(), 1);
    key_release(KEY_PAUSE);
    key_press('x'); // lifts the pause and goes nowhere else
    EXPECT_EQ(paused.load() & 1, 0);
    key_release('x');
    key_press('y');
    EXPECT_EQ(take_events(), (std::vector<int32_t>{-KEY_PAUSE, -'x', 'y'}));
    EXPECT_EQ(take_entries(), (std::vector<Entry>{{'y', 21}}));
}

TEST_F(KeyEvents, ControlKeyCombinationsPauseOrStop) {
    struct Case {
        const char* name;
        int32_t modifier; // 0 for none
        int32_t code;
        bool pauses;
        bool stops;
    };
    const Case cases[] = {
        {"Ctrl+Num Lock pauses", KEY_RIGHT_CTRL, KEY_NUM_LOCK, true, false},
        {"Num Lock alone", 0, KEY_NUM_LOCK, false, false},
        {"Ctrl+Scroll Lock breaks", KEY_LEFT_CTRL, KEY_SCROLL_LOCK, false, true},
        {"Break", 0, KEY_BREAK, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paused.store(0);
        stop_requested.store(0);
        if (c.modifier != 0) key_press(c.modifier);
        take_events();
        key_press(c.code);
        EXPECT_EQ((paused.load() & 1) != 0, c.pauses);
        EXPECT_EQ(stop_requested.load() != 0, c.stops);
        bool consumed = c.pauses || c.stops;
        EXPECT_EQ(take_events(), consumed ? std::vector<int32_t>{} : std::vector<int32_t>{c.code});
        key_release(c.code);
        if (c.modifier != 0) key_release(c.modifier);
        take_events();
    }
}

TEST_F(KeyEvents, EveryPressSetsThePressSeenFlag) {
    const int32_t codes[] = {'a', KEY_LEFT_SHIFT, KEY_PAUSE, 'b', KEY_BREAK};
    for (int32_t code : codes) {
        key_press_seen.store(0);
        key_press(code);
        EXPECT_EQ(key_press_seen.load(), 1) << code;
    }
}

TEST_F(KeyEvents, BiosBufferKeepsFifteenKeysAndDropsTheNewest) {
    for (int i = 0; i < 16; ++i) {
        key_press('a' + i);
        key_release('a' + i);
    }
    std::vector<Entry> entries = take_entries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front().first, 'a');
    EXPECT_EQ(entries.back().first, 'a' + 14);
    EXPECT_EQ(take_events().size(), 32u); // every event still reaches the ring
    // The buffer wraps: after being emptied it takes 15 keys again.
    for (int i = 0; i < 20; ++i) key_press('z');
    EXPECT_EQ(take_entries().size(), 15u);
}

TEST_F(KeyEvents, EventRingDropsTheOldestWhenFull) {
    // Codes no table knows: held and queued only.
    for (int32_t i = 0; i < KEY_EVENT_QUEUE_SIZE; ++i) key_press(300000 + i);
    std::vector<int32_t> events = take_events();
    ASSERT_EQ(events.size(), static_cast<size_t>(KEY_EVENT_QUEUE_SIZE - 1));
    EXPECT_EQ(events.front(), 300001);
    EXPECT_EQ(events.back(), 300000 + KEY_EVENT_QUEUE_SIZE - 1);
}

TEST_F(KeyEvents, StatusBytesFollowTheHeldKeys) {
    struct Case {
        int32_t code;
        uint8_t s1, s2, s3;
    };
    const Case cases[] = {
        {KEY_RIGHT_SHIFT, 0x01, 0x00, 0x10}, {KEY_LEFT_SHIFT, 0x02, 0x00, 0x10},
        {KEY_LEFT_CTRL, 0x04, 0x01, 0x10},   {KEY_RIGHT_CTRL, 0x04, 0x00, 0x11},
        {KEY_LEFT_ALT, 0x08, 0x02, 0x10},    {KEY_RIGHT_ALT, 0x08, 0x00, 0x12},
        {KEY_CAPS_LOCK, 0x40, 0x00, 0x10},   {KEY_NUM_LOCK, 0x20, 0x00, 0x10},
        {KEY_SCROLL_LOCK, 0x10, 0x10, 0x10}, // the key is down and its toggle went on
    };
    EXPECT_EQ(status(BIOS_KEY_STATUS_3), 0x10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        key_press(c.code);
        EXPECT_EQ(status(BIOS_KEY_STATUS_1), c.s1);
        EXPECT_EQ(status(BIOS_KEY_STATUS_2), c.s2);
        EXPECT_EQ(status(BIOS_KEY_STATUS_3), c.s3);
        key_release(c.code);
        if (c.code == KEY_SCROLL_LOCK) { // the toggle stays on after the release
            EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0x10);
            key_press(c.code);
            key_release(c.code);
        }
        EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0);
        EXPECT_EQ(status(BIOS_KEY_STATUS_2), 0);
    }
}

// SysRq (no source presses it) and Pause (its press is consumed) never recompute the bytes
// themselves, but while held they count in every recomputation, each by its own bit.
TEST_F(KeyEvents, StatusBytesCountSysRqAndPauseWhileHeld) {
    const struct {
        const char* name;
        std::vector<int32_t> held;
        uint8_t s2;
    } cases[] = {{"SysRq", {KEY_SYSREQ}, 0x04},
                 {"Pause", {KEY_PAUSE}, 0x08},
                 {"both", {KEY_SYSREQ, KEY_PAUSE}, 0x0C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t code : c.held) key_hold(code);
        key_update_status_bytes();
        EXPECT_EQ(status(BIOS_KEY_STATUS_2), c.s2);
        EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0);
        for (int32_t code : c.held) key_unhold(code);
        key_update_status_bytes();
        EXPECT_EQ(status(BIOS_KEY_STATUS_2), 0);
    }
}

TEST_F(KeyEvents, InsertTogglesOncePerPressNotPerRepeat) {
    for (int i = 0; i < 3; ++i) {
        key_press(KEY_INSERT);
        EXPECT_EQ(status(BIOS_KEY_STATUS_2) & 0x80, 0x80); // the Insert key itself is down
        key_release(KEY_INSERT);
    }
    EXPECT_TRUE(key_is_held(KEY_INSERT_MODE_ON));
    EXPECT_EQ(status(BIOS_KEY_STATUS_1) & 0x80, 0x80);
    EXPECT_EQ(status(BIOS_KEY_STATUS_2) & 0x80, 0);
    for (int i = 0; i < 3; ++i) key_press(KEY_INSERT); // auto-repeat
    key_release(KEY_INSERT);
    EXPECT_FALSE(key_is_held(KEY_INSERT_MODE_ON));
    EXPECT_EQ(take_entries().size(), 6u); // every Insert press reaches the buffer
}

// Shift, Ctrl or Alt with Insert is another key (Shift+Insert, Ctrl+Insert, Alt+Insert): insert
// mode stays as it was, whichever side the modifier is on.
TEST_F(KeyEvents, InsertWithAModifierDoesNotToggle) {
    const struct {
        const char* name;
        int32_t held;
        Entry entry;
    } cases[] = {
        {"left Shift", KEY_LEFT_SHIFT, {0, 0x52}}, {"right Shift", KEY_RIGHT_SHIFT, {0, 0x52}},
        {"left Ctrl", KEY_LEFT_CTRL, {0, 0x92}},   {"right Ctrl", KEY_RIGHT_CTRL, {0, 0x92}},
        {"left Alt", KEY_LEFT_ALT, {0, 0xA2}},     {"right Alt", KEY_RIGHT_ALT, {0, 0xA2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key_press(c.held);
        key_press(KEY_INSERT);
        key_release(KEY_INSERT);
        key_release(c.held);
        EXPECT_FALSE(key_is_held(KEY_INSERT_MODE_ON));
        EXPECT_EQ(status(BIOS_KEY_STATUS_1) & 0x80, 0);
        EXPECT_EQ(take_entries(), (std::vector<Entry>{c.entry}));
    }
    key_press(KEY_INSERT); // alone again: it toggles
    key_release(KEY_INSERT);
    EXPECT_TRUE(key_is_held(KEY_INSERT_MODE_ON));
}

TEST_F(KeyEvents, LockPollTurnsCapsAndNumLockIntoEvents) {
    fake_caps = true;
    key_poll_lock_states();
    EXPECT_EQ(take_events(), (std::vector<int32_t>{KEY_CAPS_LOCK}));
    EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0x40);
    key_poll_lock_states(); // unchanged: nothing new
    EXPECT_TRUE(take_events().empty());
    fake_caps = false;
    fake_num = true;
    fake_scroll = true; // Scroll Lock's toggle is only a marker, never an event
    key_poll_lock_states();
    EXPECT_EQ(take_events(), (std::vector<int32_t>{-KEY_CAPS_LOCK, KEY_NUM_LOCK}));
    EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0x30);
    EXPECT_TRUE(key_is_held(KEY_SCROLL_LOCK_ON));
    EXPECT_TRUE(take_entries().empty());
}

TEST_F(KeyEvents, LockPollWithCtrlHeldPausesOnNumLock) {
    key_press(KEY_LEFT_CTRL);
    fake_num = true;
    key_poll_lock_states();
    EXPECT_EQ(paused.load() & 1, 1);
}

TEST(KeySync, StartupStateIsHeldButNotQueued) {
    key_platform_state = fake_state;
    fake_startup = PlatformKeyState{};
    fake_startup.left_shift = true;
    fake_caps = true;
    fake_scroll = true;
    // Stray indexes are reset, as whole words: a program reading the BIOS data area sees
    // 0x001E in both.
    conventional_memory[BIOS_KEY_HEAD] = 0x2A;
    conventional_memory[BIOS_KEY_HEAD + 1] = 0x07;
    conventional_memory[BIOS_KEY_TAIL] = 0x30;
    conventional_memory[BIOS_KEY_TAIL + 1] = 0x09;
    key_sync_at_startup();
    EXPECT_TRUE(key_is_held(KEY_LEFT_SHIFT));
    EXPECT_TRUE(key_is_held(KEY_CAPS_LOCK));
    EXPECT_TRUE(key_is_held(KEY_SCROLL_LOCK_ON));
    EXPECT_EQ(status(BIOS_KEY_STATUS_1), 0x52);
    EXPECT_EQ(status(BIOS_KEY_STATUS_3), 0x10);
    EXPECT_EQ(key_hit(), 0);
    for (uint32_t word : {BIOS_KEY_HEAD, BIOS_KEY_TAIL}) {
        EXPECT_EQ(conventional_memory[word], 0x1E) << word;
        EXPECT_EQ(conventional_memory[word + 1], 0) << word;
    }
    EXPECT_EQ(paused.load(), 0);
}

TEST(KeySync, NumLockWithCtrlAtStartupLeavesTheProgramPaused) {
    key_platform_state = fake_state;
    fake_startup = PlatformKeyState{};
    fake_startup.right_ctrl = true;
    fake_num = true;
    key_sync_at_startup();
    EXPECT_EQ(paused.load() & 1, 1);
    EXPECT_EQ(key_hit(), 0);
}

// The window thread presses and releases while the housekeeping thread polls the locks and
// the program thread reads: nothing is lost or torn, and the events keep their order.
TEST_F(KeyEvents, ConcurrentWritersAndReaderKeepEveryEvent) {
    constexpr int PRESSES = 2000;
    std::atomic<bool> done{false};
    std::thread window([] {
        for (int i = 0; i < PRESSES; ++i) {
            key_press('a' + i % 26);
            key_release('a' + i % 26);
        }
    });
    std::thread housekeeping([&done] {
        while (!done.load()) {
            key_poll_lock_states();
            std::this_thread::yield();
        }
    });
    std::vector<int32_t> letters;
    size_t entries = 0;
    while (letters.size() < 2 * PRESSES) {
        fake_scroll = !fake_scroll.load(); // the poll has real work to do
        int32_t e = key_hit();
        if (e != 0) letters.push_back(e);
        entries += take_entries().size();
        std::this_thread::yield();
    }
    done = true;
    window.join();
    housekeeping.join();
    for (int i = 0; i < PRESSES; ++i) {
        ASSERT_EQ(letters[2 * i], 'a' + i % 26) << i;
        ASSERT_EQ(letters[2 * i + 1], -('a' + i % 26)) << i;
    }
    EXPECT_GT(entries, 0u);
    EXPECT_LE(entries, static_cast<size_t>(PRESSES));
}

} // namespace
