// clock.cpp - the BASIC clock (TIMER), the float-to-integer conversions and integer division.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t MS_PER_DAY = 86400000;
constexpr double TICKS_PER_SECOND = 18.2; // the PC timer's tick, which TIMER and the BIOS count
constexpr double TICKS_PER_MS = TICKS_PER_SECOND / 1000; // exactly the double nearest 0.0182
constexpr int EXTENDED_DIGITS = 64;        // bits of the x87 extended format's significand
constexpr long double INT64_END = 0x1p63L; // the first whole number past the 64-bit range

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

uint32_t clock_start_ms;      // runtime_clock_ms (low 32 bits) at the start-up capture
uint32_t clock_day_offset_ms; // ms since local midnight at that moment, whole seconds only

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Elapsed wall-clock milliseconds since the process started (advances while waiting).
uint64_t runtime_clock_ms() {
    return platform_clock_ms();
}

uint32_t runtime_bios_ticks(uint32_t clock_ms, uint32_t start_ms, uint32_t day_offset_ms) {
    uint32_t t = (clock_ms - start_ms + day_offset_ms) % MS_PER_DAY; // wraps at 32 bits first
    return static_cast<uint32_t>(static_cast<double>(t) * TICKS_PER_MS);
}

// Spins (without sleeping) until the calendar second changes, so the reference is taken just
// after a second boundary and TIMER's fraction starts at .000 there.
void runtime_clock_capture() {
    int64_t first = platform_calendar_time();
    int64_t now = 0;
    if (first != -1) {
        do {
            now = platform_calendar_time();
        } while (now == first);
    }
    clock_start_ms = static_cast<uint32_t>(runtime_clock_ms());
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (now == -1 || !platform_local_time(now, &hour, &minute, &second)) {
        clock_day_offset_ms = 0;
        return;
    }
    clock_day_offset_ms = static_cast<uint32_t>(hour * 3600000 + minute * 60000 + second * 1000);
}

// TIMER and TIMER(accuracy): seconds since local midnight, following elapsed process time
// from the captured reference (later changes of the system clock do not show) and wrapping
// every 24 hours. Quantised to 1/18.2 s and single precision without an accuracy; to the
// accuracy, in double precision, with one (error 5 and 0 for an accuracy <= 0). 0 while an
// error is pending.
long double number_timer(double accuracy, int given) {
    if (pending_error.load(std::memory_order_relaxed) != 0) return 0;
    uint32_t ms = static_cast<uint32_t>(runtime_clock_ms()) - clock_start_ms + clock_day_offset_ms;
    double seconds = (ms % MS_PER_DAY) / 1000.0;
    double rate = TICKS_PER_SECOND;
    if (given) {
        if (!(accuracy > 0)) { // also refuses a not-a-number accuracy
            runtime_error(ERROR_ILLEGAL_CALL);
            return 0;
        }
        rate = 1 / accuracy; // rounded to double: TIMER(.001) steps by exactly 1/1000
    }
    long double ticks = static_cast<long double>(number_round_extended(
        number_extended(static_cast<long double>(seconds) * static_cast<long double>(rate))));
    double result = static_cast<double>(number_extended(ticks / rate));
    if (!given) return static_cast<float>(result);
    return result;
}

// A 64-bit rounded value as a 32-bit integer; one outside the range gives the processor's
// "integer indefinite" value, as a 32-bit store of the floating-point unit does.
static int32_t narrow_rounded(long value) {
    if (value < INT32_MIN || value > INT32_MAX) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The conversions use the current rounding mode (round to nearest, ties to even). The C
// library's rint family is used rather than casts, so out-of-range values and not-a-numbers
// give the "integer indefinite" value instead of undefined behaviour.
int32_t number_round_single(float x) {
    return narrow_rounded(lrintf(x));
}

int32_t number_round_double(double x) {
    return narrow_rounded(lrint(x));
}

// Range-checked here rather than left to llrintl: the x87's store gives the integer indefinite
// value, but not every machine's conversion does (WebAssembly's saturates).
int64_t number_round_extended(long double x) {
    long double whole = rintl(x);
    if (!(whole >= -INT64_END && whole < INT64_END)) return INT64_MIN;
    return static_cast<int64_t>(whole);
}

// Where long double is the x87's own format, every value has 64 significant bits already and
// this changes nothing; a wider long double (WebAssembly's has 113) is rounded to them, so that
// each step of a calculation rounds as it does on a PC.
long double number_extended(long double x) {
    if (!std::isfinite(x) || x == 0) return x;
    int exponent = 0;
    long double fraction = frexpl(x, &exponent); // 0.5 <= |fraction| < 1
    return ldexpl(rintl(ldexpl(fraction, EXTENDED_DIGITS)), exponent - EXTENDED_DIGITS);
}

// The processor's division traps on a zero divisor and on the one quotient that does not fit,
// and on a PC either reaches the program as the division error. Checked before dividing, so
// that the error is the same where a trap would end the program instead (WebAssembly).
int64_t number_divide_integer(int64_t dividend, int64_t divisor) {
    if (divisor == 0 || (divisor == -1 && dividend == INT64_MIN)) {
        runtime_error(ERROR_DIVISION_BY_ZERO);
        return 0;
    }
    return dividend / divisor;
}
