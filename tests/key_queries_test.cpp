// key_queries_test.cpp - INKEY$ and the key-hit function over real key presses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/helpers.h"

namespace {

class KeyQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        key_platform_state = no_keys;
        harness_init();
    }
};

std::string inkey() {
    StringDesc* s = key_read_inkey();
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

void type(int32_t code) {
    key_press(code);
    key_release(code);
}

TEST_F(KeyQueries, EachKindOfKeyReadsAsItsStringAndEvents) {
    struct Case {
        const char* name;
        int32_t code;
        std::string inkey;
        int32_t event;
    };
    const Case cases[] = {
        {"letter", 'a', "a", 97},
        {"Up", 0x4800, std::string("\0H", 2), 18432},
        {"NUL key", 0, std::string("\0", 1), KEY_NUL},
        {"Shift alone", KEY_LEFT_SHIFT, "", KEY_LEFT_SHIFT},
        {"Enter", 13, "\r", 13},
        {"F12", 0x8600, std::string("\0\x86", 2), 0x8600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.code);
        EXPECT_EQ(inkey(), c.inkey);
        EXPECT_EQ(inkey(), "");
        EXPECT_EQ(key_hit(), c.event);
        EXPECT_EQ(key_hit(), -c.event);
        EXPECT_EQ(key_hit(), 0);
    }
}

TEST_F(KeyQueries, TwentyUnreadKeysGiveFifteenStringsAndFortyEvents) {
    for (int i = 0; i < 20; ++i) type('a' + i);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(inkey(), std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(inkey(), "");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(key_hit(), 'a' + i);
        EXPECT_EQ(key_hit(), -('a' + i));
    }
    EXPECT_EQ(key_hit(), 0);
}

TEST_F(KeyQueries, TheTwoBuffersAreReadIndependently) {
    type('x');
    type('y');
    while (!inkey().empty()) {
    }
    EXPECT_EQ(key_hit(), 'x');
    EXPECT_EQ(key_hit(), -'x');
    type('z');
    while (key_hit() != 0) {
    }
    EXPECT_EQ(inkey(), "z");
}

TEST_F(KeyQueries, InkeyLeavesTheBufferAloneWhileAnErrorIsPending) {
    type('q');
    runtime_error(9);
    EXPECT_EQ(inkey(), "");
    EXPECT_EQ(key_hit(), 'q'); // the key-hit function does not look at errors
    pending_error.store(0);
    EXPECT_EQ(inkey(), "q");
}

// What waits, counted: the key-hit function's events (+ and -) and the BIOS buffer's entries.
TEST_F(KeyQueries, WaitingCountsFollowTheTwoBuffers) {
    auto counts = [] {
        KeyWaiting waiting = key_waiting_counts();
        return std::pair{waiting.events, waiting.bios_entries};
    };
    EXPECT_EQ(counts(), (std::pair{0, 0}));
    for (int32_t code : {'a', 'b', 'c'}) type(code);
    EXPECT_EQ(counts(), (std::pair{6, 3}));
    key_hit();
    EXPECT_EQ(counts(), (std::pair{5, 3}));
    inkey();
    EXPECT_EQ(counts(), (std::pair{5, 2}));
    while (key_hit() != 0) {
    }
    EXPECT_EQ(counts(), (std::pair{0, 2}));
    for (int i = 0; i < 20; ++i) type('x'); // the BIOS buffer is full at 15
    EXPECT_EQ(counts(), (std::pair{40, 15}));
}

// A front end giving a pasted block: each key once the program has taken the events of the
// one before (reading them with the key-hit function alone, the BIOS entries left unread), and
// the key after a pasted Enter only once the program waits again, or PASTE_PROMPT_WAIT_MS after
// it took the Enter. The gate's times are spans: the process has run a while first, as a
// player's game has.
TEST_F(KeyQueries, APasteGoesKeyByKeyAndPastAnEnterOnlyAtTheNextWait) {
    ASSERT_TRUE(harness_wait_until([] { return platform_clock_ms() > PASTE_PROMPT_WAIT_MS; },
                                   10 * static_cast<int>(PASTE_PROMPT_WAIT_MS)));
    KeyPasteGate gate{};
    auto give = [&gate](int32_t code, bool pasted) {
        type(code);
        key_paste_passed(&gate, pasted, code == 13);
    };
    auto take_all_events = [] {
        while (key_hit() != 0) {
        }
    };
    EXPECT_TRUE(key_paste_may_pass(&gate, true));
    give('a', true);
    EXPECT_FALSE(key_paste_may_pass(&gate, true));
    EXPECT_TRUE(key_paste_may_pass(&gate, false)); // a typed key does not wait behind it
    take_all_events();
    EXPECT_TRUE(key_paste_may_pass(&gate, true));
    give(13, true);
    take_all_events();
    // Taken, and the program empties the buffers before its next prompt: not yet.
    for (int look = 0; look < 3; ++look) {
        EXPECT_FALSE(key_paste_may_pass(&gate, false)) << look;
        while (!inkey().empty()) {
        }
    }
    runtime_limit_rate(30); // the prompt's loop
    EXPECT_TRUE(key_paste_may_pass(&gate, false));
    // A program that never waits gets the next key all the same, in the end.
    give(13, true);
    take_all_events();
    uint64_t taken = platform_clock_ms();
    EXPECT_FALSE(key_paste_may_pass(&gate, true));
    EXPECT_FALSE(key_paste_may_pass(&gate, true));
    ASSERT_TRUE(harness_wait_until([&gate] { return key_paste_may_pass(&gate, true); },
                                   10 * static_cast<int>(PASTE_PROMPT_WAIT_MS)));
    EXPECT_GE(platform_clock_ms() - taken, PASTE_PROMPT_WAIT_MS);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A loop that polls with nothing else to do waits for keys; a loop that shows something on
// every pass never does, however short its pass
// ---------------------------------------------------------------------------------------------

namespace {

struct PollLoopCase {
    const char* name;
    void (*between_polls)(); // the loop's work before each poll
    bool waits;              // the polls may wait for the key layer
};

const PollLoopCase POLL_LOOP_CASES[] = {
    {"nothing", [] {}, true},
    {"reading TIMER", [] { (void)number_timer(0.001, 1); }, true},
    {"reading CSRLIN", [] { (void)text_cursor_row(); }, true},
    {"printing one character", [] { text_print_string(string_temp_from_literal("*", 1), 0); },
     false},
    {"placing the cursor", [] { text_locate(1, 1, 0, 0, 0, 3); }, false},
    {"setting the colour", [] { screen_color(7, 0, 0, 1); }, false},
    {"copying a page", [] { image_copy_page(0, 1); }, false},
    {"deleting a file",
     [] {
         std::fclose(std::fopen("poll_loop.tmp", "w"));
         runtime_file_delete(string_temp_from_literal("poll_loop.tmp", 13));
     },
     false},
};

void PrintTo(const PollLoopCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyQueryPollLoop : public KeyQueries, public ::testing::WithParamInterface<PollLoopCase> {};

// Polls until one poll has waited or polls have been made; the number of waits.
uint32_t run_poll_loop(const PollLoopCase& c, bool inkey_loop, int polls) {
    int32_t mark = temp_count;
    uint32_t before = key_idle_waits.load();
    uint32_t program_before = key_program_waits.load();
    for (int i = 0; i < polls && key_idle_waits.load() == before; ++i) {
        c.between_polls();
        if (inkey_loop) {
            key_read_inkey();
        } else {
            key_hit();
        }
        string_cleanup_temps(mark, 0);
    }
    EXPECT_EQ(pending_error.load(), 0u);
    // Each wait of a bare polling loop is a wait of the program for a key, and no other poll is.
    EXPECT_EQ(key_program_waits.load() - program_before, key_idle_waits.load() - before);
    return key_idle_waits.load() - before;
}

} // namespace

TEST_P(KeyQueryPollLoop, WaitsOnlyWhenThePassShowsAndKeepsNothing) {
    const PollLoopCase& c = GetParam();
    const std::filesystem::path folder = make_temp_folder("poll_loop_");
    std::filesystem::current_path(folder);
    for (bool inkey_loop : {true, false}) {
        SCOPED_TRACE(inkey_loop ? "INKEY$" : "key-hit");
        // A bare loop waits within its first polls; a slow machine may stretch a few gaps
        // past the limit, so it gets many polls to show it. A working loop never waits.
        uint32_t waits = run_poll_loop(c, inkey_loop, c.waits ? 1000000 : 3000);
        EXPECT_EQ(waits != 0, c.waits);
    }
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Work, KeyQueryPollLoop, ::testing::ValuesIn(POLL_LOOP_CASES),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });
