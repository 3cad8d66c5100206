// number_text.cpp - STR$ forms of integers and the decimal decomposition of single values.
#include "runtime/values/values.h"

#include "runtime/frame/frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t STR_LONG_ROOM = 11;      // a sign and ten digits
constexpr int32_t STR_BYTE_ROOM = 4;       // a blank and three digits
constexpr int32_t DECOMPOSE_DIGITS = 256;  // one digit before the point and 255 after it
constexpr int MANTISSA_BITS = 24;          // a single's significand, hidden bit included
constexpr uint64_t LIMB_BASE = 1000000000; // big integers are kept in base 1e9
constexpr int32_t LIMB_DIGITS = 9;
constexpr int32_t LIMB_ROOM = 16; // 144 digits: more than any single needs

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

DecimalForm decimal_form; // the value the template engine lays out next

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Makes a temporary of room characters and fills it from text, which holds length <= room.
static StringDesc* short_text(const char* text, int32_t length, int32_t room) {
    StringDesc* s = string_new(static_cast<uint32_t>(room), 1);
    memcpy(s->data, text, static_cast<size_t>(length));
    s->length = length;
    return s;
}

// STR$ of a 32-bit integer: a blank or "-", then the digits. Returns a new temporary (makes a
// string, so string memory may move).
StringDesc* number_str_long(int32_t n) {
    char text[STR_LONG_ROOM + 1];
    int length = snprintf(text, sizeof text, "% i", n);
    return short_text(text, length, STR_LONG_ROOM);
}

// " %u" of the low byte of b: a blank and 1 to 3 digits. Returns a new temporary (string
// memory may move).
StringDesc* number_str_byte(int32_t b) {
    char text[STR_BYTE_ROOM + 1];
    int length = snprintf(text, sizeof text, " %u", static_cast<unsigned>(b & 0xFF));
    return short_text(text, length, STR_BYTE_ROOM);
}

// Multiplies the base-1e9 number limbs[0..*count) (least significant first) by factor, which
// is at most 2^32: every partial product stays below 2^64.
static void limbs_multiply(uint32_t* limbs, int32_t* count, uint64_t factor) {
    uint64_t carry = 0;
    for (int32_t i = 0; i < *count; i++) {
        uint64_t product = limbs[i] * factor + carry;
        limbs[i] = static_cast<uint32_t>(product % LIMB_BASE);
        carry = product / LIMB_BASE;
    }
    while (carry > 0) {
        limbs[(*count)++] = static_cast<uint32_t>(carry % LIMB_BASE);
        carry /= LIMB_BASE;
    }
}

// limbs = mantissa x base^power.
static void limbs_power(uint32_t* limbs, int32_t* count, uint32_t mantissa, uint64_t base,
                        int32_t power, int32_t step, uint64_t step_factor) {
    limbs[0] = mantissa % LIMB_BASE;
    limbs[1] = mantissa / LIMB_BASE;
    *count = limbs[1] > 0 ? 2 : 1;
    for (; power >= step; power -= step) limbs_multiply(limbs, count, step_factor);
    for (; power > 0; power--) limbs_multiply(limbs, count, base);
}

// Writes the decimal digits of the limbs into out, most significant first; returns how many.
static int32_t limbs_to_digits(const uint32_t* limbs, int32_t count, char* out) {
    int32_t length = snprintf(out, LIMB_DIGITS + 1, "%u", limbs[count - 1]);
    for (int32_t i = count - 2; i >= 0; i--) {
        uint32_t limb = limbs[i];
        for (int32_t k = LIMB_DIGITS - 1; k >= 0; k--) {
            out[length + k] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
        length += LIMB_DIGITS;
    }
    return length;
}

// The exact decimal digits of a single value, laid out as the C library's "% .255E" print
// of the value widened to double gives them (one digit, the point, 255 digits), without the
// cost of that print. Every single is m x 2^e with m < 2^24 and -172 <= e <= 104, so its exact
// expansion has at most 128 digits and the 256 printed digits are exact, ending in zeros. The
// integer m x 2^e, or for e < 0 the integer m x 5^-e (the digits of m x 2^e shifted by -e
// places), is built in base 1e9 and printed.
void number_decompose_single(float x) {
    DecimalForm& f = decimal_form;
    if (!std::isfinite(x)) { // "% .255E" prints these as letters, which have no digits
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    f.negative = std::signbit(x) ? 1 : 0;
    f.count = DECOMPOSE_DIGITS;
    int binary_exponent = 0;
    float fraction = std::frexp(std::fabs(x), &binary_exponent); // |x| = fraction x 2^exp
    auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, MANTISSA_BITS));
    int32_t e = binary_exponent - MANTISSA_BITS;
    memset(f.digits, '0', DECOMPOSE_DIGITS);
    if (mantissa == 0) {
        f.exponent = -(DECOMPOSE_DIGITS - 1);
        return;
    }
    uint32_t limbs[LIMB_ROOM];
    int32_t count = 0;
    if (e >= 0) {
        limbs_power(limbs, &count, mantissa, 2, e, 30, uint64_t{1} << 30);
    } else {
        limbs_power(limbs, &count, mantissa, 5, -e, 13, 1220703125); // 5^13
    }
    char text[LIMB_ROOM * LIMB_DIGITS + 1];
    int32_t length = limbs_to_digits(limbs, count, text);
    memcpy(f.digits, text, static_cast<size_t>(length));
    int32_t printed = length - 1 + (e < 0 ? e : 0); // the exponent after the "E"
    f.exponent = printed - (DECOMPOSE_DIGITS - 1);
}
