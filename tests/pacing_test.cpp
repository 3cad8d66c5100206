// pacing_test.cpp - the rate limit's cadence, SLEEP, and the hand-over between automatic
// display and display on request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "runtime/screen/screen.h"
#include "support/harness.h"

namespace {

// A clock that moves only when the code under test sleeps or the test says work was done.
uint64_t fake_now = 1000;
std::vector<uint32_t> sleeps;
int press_on_sleep = -1; // when >= 0: a key is pressed during that sleep (0 = the first)

uint64_t fake_clock() {
    return fake_now;
}

void fake_sleep(uint32_t ms) {
    if (press_on_sleep == static_cast<int>(sleeps.size())) key_press(KEY_LEFT_SHIFT);
    sleeps.push_back(ms);
    fake_now += ms;
}

class Pacing : public ::testing::Test {
  protected:
    void SetUp() override {
        pacing_clock_ms = fake_clock;
        pacing_sleep_ms = fake_sleep;
        pacing_wait_ms = fake_sleep;
    }
    // One pass of a loop held by the rate limit: work_ms of work, then the limit.
    std::vector<uint32_t> pass(double rate, uint64_t work_ms) {
        fake_now += work_ms;
        sleeps.clear();
        runtime_limit_rate(rate);
        return sleeps;
    }
};

TEST_F(Pacing, RateLimitKeepsAnEvenCadenceInSlices) {
    const double period = 1000.0 / 30;
    EXPECT_TRUE(pass(30, 0).empty()); // the first call only starts the cadence
    EXPECT_EQ(limit_last_ms, 1000);
    double expected = 1000;
    for (int i = 0; i < 10; ++i) {
        std::vector<uint32_t> slept = pass(30, 5);
        ASSERT_EQ(slept.size(), 4u) << i; // three 9 ms slices and a short last wait
        EXPECT_EQ(slept[0], 9u);
        EXPECT_EQ(slept[2], 9u);
        EXPECT_LE(slept[3], 2u);
        expected += period;
        EXPECT_DOUBLE_EQ(limit_last_ms, expected);
    }
    // The passes end on the cadence: the last wait is truncated, so each pass ends within a
    // millisecond before its period boundary.
    EXPECT_LE(static_cast<double>(fake_now), expected);
    EXPECT_GT(static_cast<double>(fake_now), expected - 1);
}

TEST_F(Pacing, OverrunningPassesCatchUpOrRestartTheCadence) {
    const double period = 1000.0 / 30;
    pass(30, 0);
    EXPECT_TRUE(pass(30, 40).empty()); // 40 ms: within the allowance, next pass is shorter
    EXPECT_DOUBLE_EQ(limit_last_ms, 1000 + period);
    std::vector<uint32_t> short_pass = pass(30, 0);
    EXPECT_EQ(std::accumulate(short_pass.begin(), short_pass.end(), 0u), 26u);
    EXPECT_DOUBLE_EQ(limit_last_ms, 1000 + 2 * period);
    EXPECT_TRUE(pass(30, 60).empty()); // 60 ms: beyond the allowance, the debt is dropped
    EXPECT_EQ(limit_last_ms, static_cast<double>(fake_now));
    limit_last_ms = static_cast<double>(fake_now) + 500; // a clock running backwards
    EXPECT_TRUE(pass(30, 0).empty());
    EXPECT_EQ(limit_last_ms, static_cast<double>(fake_now));
}

TEST_F(Pacing, RatesOutsideTheRangeAreIllegalFunctionCalls) {
    struct Case {
        double rate;
        uint32_t error;
    };
    const Case cases[] = {{0, 5}, {-1, 5}, {0.01, 5}, {0.02, 0}, {30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        pending_error.store(0);
        limit_last_ms = 0;
        EXPECT_TRUE(pass(c.rate, 0).empty());
        EXPECT_EQ(pending_error.load(), c.error);
        EXPECT_EQ(limit_last_ms, c.error == 0 ? static_cast<double>(fake_now) : 0);
    }
    pending_error.store(0);
    std::vector<uint32_t> slow = pass(0.02, 0); // 50 s period, waited in slices
    EXPECT_EQ(std::accumulate(slow.begin(), slow.end(), 0u), 50000u);
}

TEST_F(Pacing, NothingWaitsWhileAnErrorIsPending) {
    pass(30, 0);
    runtime_error(9);
    EXPECT_TRUE(pass(30, 0).empty());
    EXPECT_EQ(limit_last_ms, 1000);
    key_press_seen.store(1);
    runtime_sleep(0, 0); // would wait for a key; returns at once instead
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(key_press_seen.load(), 1);
}

// Each pass of the rate limit, slept or late, and each SLEEP counts as a wait of the program
// (the terminal holds a paste's next line until it sees one); nothing counts while an error
// is pending, when neither waits.
TEST_F(Pacing, EveryPassAndEverySleepIsAWaitOfTheProgram) {
    uint32_t before = key_program_waits.load();
    pass(30, 0);
    EXPECT_EQ(key_program_waits.load() - before, 1u);
    EXPECT_FALSE(pass(30, 5).empty());
    EXPECT_TRUE(pass(30, 200).empty()); // late: no sleep, still a pass
    EXPECT_EQ(key_program_waits.load() - before, 3u);
    runtime_sleep(1, 1);
    EXPECT_EQ(key_program_waits.load() - before, 4u);
    runtime_error(9);
    pass(30, 0);
    runtime_sleep(1, 1);
    EXPECT_EQ(key_program_waits.load() - before, 4u);
}

TEST_F(Pacing, TimedSleepWaitsItsDurationInSlices) {
    runtime_sleep(1, 1);
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), 0u), 1000u);
    for (uint32_t s : sleeps) EXPECT_LE(s, 9u);
    press_on_sleep = 3; // SLEEP 0 and negative durations wait for a key like SLEEP alone
    for (int32_t seconds : {0, -2}) {
        sleeps.clear();
        runtime_sleep(seconds, 1);
        EXPECT_EQ(sleeps.size(), 4u) << seconds;
    }
}

TEST_F(Pacing, TimedSleepEndsEarlyAtAKeyPress) {
    press_on_sleep = 5;
    runtime_sleep(2, 1);
    EXPECT_EQ(sleeps.size(), 6u);
    EXPECT_EQ(key_hit(), KEY_LEFT_SHIFT); // the key stays for the program to read
}

// The real clock and sleep: SLEEP without an argument ends when another thread presses Shift.
TEST(PacingRealTime, SleepWithoutArgumentEndsAtShiftFromAnotherThread) {
    std::atomic<bool> slept{false};
    std::atomic<bool> stop{false};
    std::thread sleeper([&slept] {
        runtime_sleep(0, 0);
        slept = true;
    });
    // Shift is pressed again and again until SLEEP has seen one, since a press made before
    // SLEEP cleared its flag does not count.
    std::thread keyboard([&stop] {
        while (!stop.load()) {
            key_press(KEY_LEFT_SHIFT);
            key_release(KEY_LEFT_SHIFT);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    bool ended = harness_wait_until([&slept] { return slept.load(); }, 10000);
    stop = true;
    keyboard.join();
    if (!ended) sleeper.detach();
    ASSERT_TRUE(ended);
    sleeper.join();
}

TEST(PacingRealTime, RateLimitHoldsALoopToItsRate) {
    harness_init(); // the process clock is past 0, which stands for "no period started yet"
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 11; ++i) runtime_limit_rate(100); // ten periods after the first call
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 95);
}

// The first display request waits for the housekeeping thread's next capture, which ends
// automatic display; later requests capture on the calling thread.
TEST(FrameDisplay, FirstRequestWaitsForOneCaptureThenCapturesItself) {
    harness_init();
    std::atomic<bool> stop{false};
    std::thread housekeeping([&stop] { // the capture turns of the housekeeping thread
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(32));
            if (auto_display.load() != 0) frame_capture();
        }
    });
    capture_done.store(0);
    frame_display();
    EXPECT_EQ(auto_display.load(), 0);
    EXPECT_TRUE(harness_wait_until([] { return capture_done.load() == 1; }, 5000));
    stop = true;
    housekeeping.join();
    capture_done.store(0);
    frame_display();
    EXPECT_EQ(capture_done.load(), 1);
    EXPECT_EQ(auto_display.load(), 0);
    frame_auto_display();
    EXPECT_EQ(auto_display.load(), 1);
}

} // namespace
