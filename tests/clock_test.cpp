// clock_test.cpp - TIMER with and without accuracy, the start-up capture, and rounding.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

namespace {

// Reads TIMER(.001) as if the reference had been captured elapsed_ms ago at day_offset_ms.
// *slack is how many milliseconds the process clock moved while the reading was taken.
long double timer_after(uint32_t day_offset_ms, uint32_t elapsed_ms, long double* slack) {
    uint64_t before = runtime_clock_ms();
    clock_day_offset_ms = day_offset_ms;
    clock_start_ms = static_cast<uint32_t>(before) - elapsed_ms;
    long double t = number_timer(0.001, 1);
    *slack = (runtime_clock_ms() - before) / 1000.0L;
    return t;
}

TEST(Timer, WrapsAtMidnight) {
    long double slack;
    long double t = timer_after(86399000, 1500, &slack);
    EXPECT_GE(t, 0.5L);
    EXPECT_LE(t, 0.5L + slack + 1e-9L);
    // Just before midnight it is still the old day.
    t = timer_after(86399000, 500, &slack);
    EXPECT_GE(t, 86399.5L);
    EXPECT_LE(t, 86399.5L + slack + 1e-9L);
}

TEST(Timer, MillisecondReadingsFollowElapsedTime) {
    long double slack_a;
    long double slack_b;
    long double a = timer_after(3600000, 0, &slack_a);
    long double b = timer_after(3600000, 1500, &slack_b);
    EXPECT_NEAR(static_cast<double>(b - a), 1.5, static_cast<double>(slack_a + slack_b) + 1e-9);
    // The result is a whole number of milliseconds.
    EXPECT_EQ(std::nearbyint(static_cast<double>(b) * 1000) / 1000, static_cast<double>(b));
}

TEST(Timer, WithoutAccuracyItCountsPcTicksInSinglePrecision) {
    clock_day_offset_ms = 12 * 3600000 + 34 * 60000 + 56000;
    clock_start_ms = static_cast<uint32_t>(runtime_clock_ms());
    long double t = number_timer(0, 0);
    EXPECT_EQ(static_cast<long double>(static_cast<float>(t)), t);
    double ticks = static_cast<double>(t) * 18.2;
    EXPECT_NEAR(ticks, std::nearbyint(ticks), 18.2 * 45271 * 1e-7); // within single precision
    EXPECT_NEAR(static_cast<double>(t), 45296.0, 1.0);
}

TEST(Timer, AccuracyMustBePositive) {
    const double accuracies[] = {0, -1, NAN};
    for (double accuracy : accuracies) {
        pending_error.store(0);
        EXPECT_EQ(number_timer(accuracy, 1), 0) << accuracy;
        EXPECT_EQ(pending_error.load(), 5u) << accuracy;
    }
}

TEST(Timer, APendingErrorGivesZeroAndRaisesNothing) {
    clock_day_offset_ms = 3600000;
    runtime_error(9);
    EXPECT_EQ(number_timer(0.001, 1), 0);
    EXPECT_EQ(number_timer(-1, 1), 0);
    EXPECT_EQ(pending_error.load(), 9u);
}

TEST(Clock, CaptureTakesWholeSecondsOfLocalTime) {
    runtime_clock_capture();
    int64_t now = platform_calendar_time();
    uint64_t captured_at = clock_start_ms;
    EXPECT_LE(captured_at, runtime_clock_ms());
    EXPECT_EQ(clock_day_offset_ms % 1000, 0u);
    int hour;
    int minute;
    int second;
    ASSERT_TRUE(platform_local_time(now, &hour, &minute, &second));
    uint32_t expected = static_cast<uint32_t>(hour * 3600000 + minute * 60000 + second * 1000);
    // The calendar may have turned one more second since the capture (or passed midnight).
    uint32_t behind = (expected + 86400000 - clock_day_offset_ms) % 86400000;
    EXPECT_LE(behind, 1000u);
}

// Seconds since local midnight by the system clock, with its fraction.
// (std::localtime's one shared result is safe here: the test starts no other thread.)
double wall_clock_seconds() {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    time_t whole = std::chrono::system_clock::to_time_t(now);
    double fraction =
        std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(whole)).count();
    const tm* parts = std::localtime(&whole);
    return parts->tm_hour * 3600.0 + parts->tm_min * 60.0 + parts->tm_sec + fraction;
}

// Seconds from b to a on a clock that wraps at midnight, between -12 and 12 hours.
double seconds_between(double a, double b) {
    return std::fmod(a - b + 86400 + 43200, 86400) - 43200;
}

// Started half-way through a second, the capture returns only in the next one, and TIMER's
// reference is taken between that boundary and the return: TIMER then runs behind the wall
// clock by no more than the capture's own delay after the boundary (which a loaded machine
// may stretch), and never ahead of it. A capture taken at once would return in the second it
// started in; a reference taken before the wait would put TIMER half a second ahead.
TEST(Clock, CaptureTakesItsReferenceJustAfterTheNextSecondBegins) {
    ASSERT_TRUE(harness_wait_until(
        [] {
            double fraction = std::fmod(wall_clock_seconds(), 1.0);
            return fraction >= 0.45 && fraction < 0.55;
        },
        5000));
    int64_t started = platform_calendar_time();
    runtime_clock_capture();
    double returned = wall_clock_seconds();
    EXPECT_GT(platform_calendar_time(), started);
    double boundary = clock_day_offset_ms / 1000.0;
    double timer = static_cast<double>(number_timer(0.001, 1));
    double behind = seconds_between(wall_clock_seconds(), timer);
    EXPECT_GE(behind, -0.01) << "TIMER " << timer;
    EXPECT_LE(behind, seconds_between(returned, boundary) + 0.01) << "TIMER " << timer;
}

TEST(Rounding, TiesGoToEven) {
    EXPECT_EQ(number_round_single(2.5f), 2);
    EXPECT_EQ(number_round_single(3.5f), 4);
    EXPECT_EQ(number_round_single(-2.5f), -2);
    EXPECT_EQ(number_round_single(2.4f), 2);
    EXPECT_EQ(number_round_double(-3.5), -4);
    EXPECT_EQ(number_round_double(1e300), INT32_MIN);
    EXPECT_EQ(number_round_extended(59.5L), 60);
    EXPECT_EQ(number_round_extended(60.5L), 60);
    EXPECT_EQ(number_round_extended(4294967296.5L), 4294967296);
}

// As the x87's 64-bit store: whatever does not round into the 64-bit range, and a
// not-a-number, gives the integer indefinite value; the ends of the range stay themselves.
TEST(Rounding, ExtendedOutsideTheRangeIsTheIndefiniteValue) {
    const long double two_63 = ldexpl(1, 63);
    const struct {
        long double value;
        int64_t rounded;
    } cases[] = {
        {1e300L, INT64_MIN},
        {-1e300L, INT64_MIN},
        {-1e19L, INT64_MIN},
        {std::numeric_limits<long double>::infinity(), INT64_MIN},
        {std::numeric_limits<long double>::quiet_NaN(), INT64_MIN},
        {two_63, INT64_MIN},
        {two_63 - 0.5L, INT64_MIN}, // a tie that goes up, to the even 2^63
        {two_63 - 1, INT64_MAX},
        {-two_63, INT64_MIN},
        {-two_63 - 0.5L, INT64_MIN}, // a tie that goes up, to the even -2^63: in range
        {-two_63 - 1, INT64_MIN},
        {-4294967296.5L, -4294967296},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_round_extended(c.value), c.rounded) << static_cast<double>(c.value);
}

// Each step of the extended arithmetic keeps 64 significant bits, ties to even, as the x87
// does, also where long double holds more (the values below are made by arithmetic, so that a
// wider long double really holds the extra bits when it has them).
TEST(Rounding, ExtendedValuesKeepSixtyFourBits) {
    volatile long double one = 1;
    const long double ulp = ldexpl(1, -63); // the last bit of a 64-bit significand at 1
    const struct {
        long double value;
        long double kept;
    } cases[] = {
        {one + ulp / 2, 1},               // a tie: stays at the even 1
        {one + ulp * 3 / 2, 1 + 2 * ulp}, // a tie: up to the even neighbour
        {one + ulp * 3 / 4, 1 + ulp},     // past the tie
        {-(one + ulp / 4), -1},
        {0.0L, 0.0L},
    };
    for (const auto& c : cases) EXPECT_EQ(number_extended(c.value), c.kept);
    EXPECT_TRUE(std::isinf(number_extended(std::numeric_limits<long double>::infinity())));
    EXPECT_TRUE(std::isnan(number_extended(std::numeric_limits<long double>::quiet_NaN())));
}

TEST(IntegerDivision, TruncatesTowardZero) {
    const struct {
        int64_t dividend;
        int64_t divisor;
        int64_t quotient;
    } cases[] = {
        {599, 60, 9},
        {600, 60, 10},
        {-599, 60, -9},
        {599, -60, -9},
        {INT64_MIN, 1, INT64_MIN},
        {INT64_MIN, 2, INT64_MIN / 2},
        {INT64_MAX, -1, -INT64_MAX},
        {0, -7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_divide_integer(c.dividend, c.divisor), c.quotient)
            << c.dividend << " \\ " << c.divisor;
}

// The division error is the critical error 11 wherever the processor would trap, on every
// system: the box, then the end of the process with 0.
int write_box(const char* text, const char* caption, unsigned) {
    fprintf(stderr, "BOX %s|%s\n", caption, text);
    fflush(stderr);
    return BOX_RESULT_OK;
}

TEST(IntegerDivision, ByZeroOrPastTheRangeIsTheDivisionError) {
    const int64_t cases[][2] = {{12345, 0}, {0, 0}, {INT64_MIN, -1}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                runtime_message_box = write_box;
                volatile int64_t quotient = number_divide_integer(c[0], c[1]);
                (void)quotient;
                platform_exit(3);
            },
            testing::ExitedWithCode(0), "BOX Critical Error\\|Division by zero\n")
            << c[0] << " \\ " << c[1];
    }
}

} // namespace
