// key_waits_test.cpp - every kind of key wait (an INKEY$ loop, a key-hit loop, SLEEP, END's
// prompt) sleeps while nothing comes, instead of spinning, and ends on what must end it: a key,
// a closed window, Pause and then a key, Ctrl+Break. The keys come through the key layer and
// the window hook from the test's thread, which plays the window thread's part.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "runtime/window/window.h"
#include "support/harness.h"
#include "support/thread_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// ---------------------------------------------------------------------------------------------
// The wake-up every wait sleeps on
// ---------------------------------------------------------------------------------------------

// A wake that comes after the waiter took its mark but before it sleeps is not lost: the wait
// returns at once. Waits without a limit would otherwise sleep for good.
TEST(Wakeups, AWakeBetweenTheMarkAndTheWaitEndsTheWait) {
    uint32_t mark = runtime_wake_mark();
    runtime_wake();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        runtime_wait_wake(mark, -1);
        returned = true;
    });
    bool ended = harness_wait_until([&] { return returned.load(); }, 10000);
    while (!returned.load()) runtime_wake(); // frees a waiter that missed it, to join it
    waiter.join();
    EXPECT_TRUE(ended);
}

// A timed wait that nobody wakes lasts its timeout in milliseconds, the whole seconds too; were
// it a thousandth of that, every wait with a limit would spin. Only the lower bound is checked:
// a loaded machine may make any wait longer.
TEST(Wakeups, ATimedWaitNobodyWakesLastsItsTimeout) {
    static std::atomic<uint32_t> word{7};
    const struct {
        const char* name;
        void (*wait)(int64_t timeout_ms);
    } waits[] = {
        {"word", [](int64_t ms) { platform_wait_word(&word, 7, ms); }},
        {"wake mark", [](int64_t ms) { runtime_wait_wake(runtime_wake_mark(), ms); }},
        {"condition",
         [](int64_t ms) { EXPECT_FALSE(runtime_wait_until([] { return false; }, ms)); }},
    };
    for (const auto& w : waits) {
        for (int64_t timeout_ms : {2, 30, 1010}) {
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(timeout_ms) + " ms");
            auto start = std::chrono::steady_clock::now();
            w.wait(timeout_ms);
            auto waited = std::chrono::steady_clock::now() - start;
            EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(waited).count(),
                      timeout_ms * 1000);
        }
    }
}

// A wait for a condition without a limit sleeps until another thread makes it true and wakes
// it; it never gives up. The condition is made true only once the waiter has found it false.
TEST(Wakeups, AWaitWithoutALimitEndsOnlyWhenItsConditionHolds) {
    static std::atomic<int> looks{0};
    static std::atomic<bool> holds{false};
    std::thread maker([] {
        harness_wait_until([] { return looks.load() > 0; }, 10000);
        holds = true;
        runtime_wake();
    });
    EXPECT_TRUE(runtime_wait_until(
        [] {
            ++looks;
            return holds.load();
        },
        -1));
    maker.join();
    EXPECT_GE(looks.load(), 2);
}

// ---------------------------------------------------------------------------------------------
// The key waits
// ---------------------------------------------------------------------------------------------

enum class Wait { INKEY_LOOP, KEY_HIT_LOOP, SLEEP, END };
enum class Ender { KEY, CLOSE, PAUSE_THEN_KEY, BREAK };

struct WaitCase {
    Wait wait;
    Ender ender;
    const char* name;
};

// Written by the program thread: polls made by its waiting loop, and the key the wait ended
// with (0 until then).
std::atomic<int> polls{0};
std::atomic<int> result{0};
// Slices of SLEEP begun, counted on the way to the real wait.
std::atomic<int> slices{0};
void (*real_slice)(uint32_t) = nullptr;

void counted_slice(uint32_t ms) {
    slices.fetch_add(1);
    real_slice(ms);
}

// The character INKEY$ gives, 0 for none.
int32_t inkey_code(int32_t mark) {
    StringDesc* key = key_read_inkey();
    int32_t code = key->length > 0 ? key->data[0] : 0;
    string_cleanup_temps(mark, 0);
    return code;
}

// An INKEY$ loop of one statement, as the game's waits are.
int32_t inkey_loop(int32_t mark) {
    int32_t code = 0;
    do {
        RT_STATEMENT(10, code = inkey_code(mark));
        polls.fetch_add(1);
    } while (code == 0);
    return code;
}

Wait program_wait = Wait::INKEY_LOOP; // set before the program starts

// The program: the wait under test, then END (which a later key, a close or Break ends).
void wait_main() {
    runtime_routine_entry();
    int32_t mark = temp_count;
    int32_t code = 0;
    switch (program_wait) {
    case Wait::INKEY_LOOP:
        code = inkey_loop(mark);
        break;
    case Wait::KEY_HIT_LOOP:
        do {
            RT_STATEMENT(20, code = key_hit());
            polls.fetch_add(1);
        } while (code <= 0); // releases do not end it
        break;
    case Wait::SLEEP:
        RT_STATEMENT(30, runtime_sleep(0, 0));
        code = inkey_loop(mark); // the key that ended SLEEP stays in the buffer
        break;
    case Wait::END:
        break;
    }
    result.store(code);
    runtime_end();
}

// True once the program is in its wait and sleeps there. A loop that spun instead (giving up
// its time slice and polling again) would stay runnable and never be seen asleep.
bool asleep_in(Wait wait) {
    bool in_wait = false;
    switch (wait) {
    case Wait::INKEY_LOOP:
    case Wait::KEY_HIT_LOOP:
        in_wait = polls.load() >= 50; // far past the polls after which a loop only waits
        break;
    case Wait::SLEEP:
        in_wait = slices.load() >= 1;
        break;
    case Wait::END:
        in_wait = auto_display.load() == 1; // END has thrown the earlier keys away
        break;
    }
    return in_wait && thread_sleeps("hd-program");
}

// How long the case looks for the program asleep in its wait. Where the system hides a thread's
// state (Windows), each look lasts until a busy helper thread has had 200 ms of processor time,
// which a loaded machine may give only slowly; a wait that never sleeps still fails, only later.
constexpr int ASLEEP_DEADLINE_MS = 60000;

void type_key(uint8_t c) {
    key_press(c);
    key_release(c);
}

// Gives a process that should end by itself time to do so, then fails it with 3.
[[noreturn]] void wait_for_exit() {
    harness_wait_until([] { return false; }, 20000);
    platform_exit(3);
}

// The whole case, in the death test's own process; exits 0 when the wait ended as it must.
[[noreturn]] void run_case(const WaitCase& c) {
    harness_init();
    program_wait = c.wait;
    real_slice = pacing_wait_ms;
    pacing_wait_ms = counted_slice;
    auto_display.store(0); // END turns it back on once its prompt waits
    harness_run(wait_main, true);
    if (!harness_wait_until([&] { return asleep_in(c.wait); }, ASLEEP_DEADLINE_MS))
        platform_exit(4);
    char expected = 'k';
    switch (c.ender) {
    case Ender::KEY:
        type_key('k');
        break;
    case Ender::CLOSE:
        window_runtime_event(WINDOW_EVENT_CLOSE, 0, 0);
        wait_for_exit();
    case Ender::PAUSE_THEN_KEY:
        window_runtime_event(WINDOW_EVENT_KEY, KEY_PAUSE, 1);
        window_runtime_event(WINDOW_EVENT_KEY, KEY_PAUSE, -1);
        // The loops and SLEEP hold at their next event check, which clears pending_event.
        if (c.wait != Wait::END &&
            !harness_wait_until([] { return pending_event.load() == 0; }, 10000))
            platform_exit(5);
        type_key('x'); // only lifts the pause
        type_key('y');
        expected = 'y';
        break;
    case Ender::BREAK:
        window_runtime_event(WINDOW_EVENT_KEY, KEY_BREAK, 1);
        wait_for_exit();
    }
    if (c.wait == Wait::END) wait_for_exit(); // the key ends the program
    if (!harness_wait_until([] { return result.load() != 0; }, 10000)) platform_exit(6);
    platform_exit(result.load() == expected ? 0 : 7);
}

class KeyWaits : public testing::TestWithParam<WaitCase> {};

TEST_P(KeyWaits, EndsOnlyAsItMust) {
    EXPECT_EXIT(run_case(GetParam()), testing::ExitedWithCode(0), "");
}

const WaitCase cases[] = {
    {Wait::INKEY_LOOP, Ender::KEY, "InkeyLoopKey"},
    {Wait::INKEY_LOOP, Ender::CLOSE, "InkeyLoopClose"},
    {Wait::INKEY_LOOP, Ender::PAUSE_THEN_KEY, "InkeyLoopPause"},
    {Wait::INKEY_LOOP, Ender::BREAK, "InkeyLoopBreak"},
    {Wait::KEY_HIT_LOOP, Ender::KEY, "KeyHitLoopKey"},
    {Wait::KEY_HIT_LOOP, Ender::CLOSE, "KeyHitLoopClose"},
    {Wait::KEY_HIT_LOOP, Ender::PAUSE_THEN_KEY, "KeyHitLoopPause"},
    {Wait::KEY_HIT_LOOP, Ender::BREAK, "KeyHitLoopBreak"},
    {Wait::SLEEP, Ender::KEY, "SleepKey"},
    {Wait::SLEEP, Ender::CLOSE, "SleepClose"},
    {Wait::SLEEP, Ender::PAUSE_THEN_KEY, "SleepPause"},
    {Wait::SLEEP, Ender::BREAK, "SleepBreak"},
    {Wait::END, Ender::KEY, "EndKey"},
    {Wait::END, Ender::CLOSE, "EndClose"},
    {Wait::END, Ender::PAUSE_THEN_KEY, "EndPause"},
    {Wait::END, Ender::BREAK, "EndBreak"},
};

INSTANTIATE_TEST_SUITE_P(EveryWaitAndEnder, KeyWaits, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// No key lost
// ---------------------------------------------------------------------------------------------

// A loop that only polls sleeps between its polls; the keys that come while it sleeps are read,
// each once and in order, whether they come one by one or several at a time.
TEST(KeyWaits, APollingLoopReadsEveryKeyOnceInOrder) {
    harness_init();
    std::atomic<int> read{0};
    std::atomic<bool> wrong{false};
    std::thread program([&] {
        int32_t mark = temp_count;
        for (int i = 0; i < 200; ++i) {
            int32_t code = 0;
            do {
                code = inkey_code(mark);
            } while (code == 0);
            if (code != 'a' + i % 26) wrong = true;
            read.store(i + 1);
        }
    });
    // In fives, so that the BIOS buffer (15 keys) never fills; between them the loop sleeps.
    for (int i = 0; i < 200; ++i) {
        type_key(static_cast<uint8_t>('a' + i % 26));
        if (i % 5 == 4 && !harness_wait_until([&] { return read.load() == i + 1; }, 10000)) break;
    }
    bool all = harness_wait_until([&] { return read.load() == 200; }, 10000);
    if (!all) {
        program.detach();
        FAIL() << "read " << read.load() << " of 200 keys";
    }
    program.join();
    EXPECT_FALSE(wrong.load());
}

} // namespace
