// process_housekeeping_test.cpp - BIOS ticks, capture turns and the orderly end of the process.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "runtime/screen/screen.h"
#include "support/harness.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(BiosTicks, CountFromLocalMidnightAndWrap) {
    struct Case {
        uint32_t clock, start, offset, ticks;
    };
    const Case cases[] = {
        {5000, 5000, 0, 0},          // at midnight
        {6000, 5000, 0, 18},         // one second after: 18.2 truncated
        {1000, 0, 86399000, 0},      // the day ends: wraps to 0
        {2000, 0, 86399000, 18},     // and one second later
        {500, 0, 86399000, 1572470}, // just before midnight (86,399,500 ms)
        {3600000, 0, 0, 65520},      // one hour
        {100, 4294967196u, 0, 3},    // the process clock's low 32 bits wrapped: 200 ms
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime_bios_ticks(c.clock, c.start, c.offset), c.ticks) << c.clock;
}

TEST(Housekeeping, KeepsTheBiosTickCount) {
    harness_init();
    auto_display.store(0);
    clock_day_offset_ms = 3600000; // one in the morning, since the capture
    clock_start_ms = static_cast<uint32_t>(runtime_clock_ms());
    ASSERT_TRUE(platform_thread_start(runtime_housekeeping_thread));
    auto ticks = [] {
        int value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 |
                    __atomic_load_n(&conventional_memory[BIOS_TICKS + i], __ATOMIC_RELAXED);
        return value;
    };
    ASSERT_TRUE(harness_wait_until([&] { return ticks() >= 65520 + 2; }, 10000));
    EXPECT_LT(ticks(), 65520 + 18 * 10); // also: the byte at 0x46F stays 0
}

TEST(Housekeeping, CaptureTurnsAdvanceWithoutCapturesWhenDisplayIsOnRequest) {
    harness_init();
    auto_display.store(0);
    ASSERT_TRUE(platform_thread_start(runtime_housekeeping_thread));
    ASSERT_TRUE(harness_wait_until([] { return capture_ticks.load() >= 4; }, 10000));
    EXPECT_EQ(capture_done.load(), 0);
}

// A program that never ends by itself: a loop of statements.
[[noreturn]] void looping_main() {
    for (;;) RT_STATEMENT(30, platform_sleep_ms(1));
}

TEST(Housekeeping, ClosingTheWindowEndsALoopingProgramWithCodeZero) {
    EXPECT_EXIT(
        {
            harness_init();
            harness_run(looping_main, true);
            close_requested.store(1);
            wait_for_exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST(Housekeeping, ClosingTheWindowWhilePausedEndsWithCodeZero) {
    EXPECT_EXIT(
        {
            harness_init();
            paused.store(1);
            pending_event.store(1);
            harness_run(looping_main, true);
            close_requested.store(1);
            wait_for_exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST(Housekeeping, TheEndWaitsForTheProgramThreadToPark) {
    // A program stuck inside a statement keeps the process alive; once it reaches its event
    // check it parks and the process ends.
    EXPECT_EXIT(
        {
            static std::atomic<bool> release{false};
            harness_init();
            harness_run(
                [] {
                    for (;;) RT_STATEMENT(40, while (!release.load()) platform_sleep_ms(1));
                },
                true);
            close_requested.store(1);
            if (!harness_wait_until([] { return exit_in_progress.load() != 0; }, 10000))
                platform_exit(4);
            if ((threads_stopped.load() & 1) != 0) platform_exit(5); // parked too early
            release.store(true);
            wait_for_exit();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
