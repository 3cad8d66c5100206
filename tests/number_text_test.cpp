// number_text_test.cpp - STR$ of integers and bytes, and the decimal decomposition.
#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Copies count characters of decimal_form.digits starting at index from; the tests compare them
// with character strings, so the digits are held as text.
std::string digits_of(int32_t from, int32_t count) {
    return std::string(decimal_form.digits + from, static_cast<size_t>(count));
}

class NumberTextTest : public ::testing::Test {
  protected:
    // Runs before every test, so each string result is made with a freshly set-up string store.
    void SetUp() override { string_init(); }
};

TEST_F(NumberTextTest, StrOfLongAndByte) {
    const struct {
        int32_t n;
        const char* text;
    } longs[] = {
        {5, " 5"}, {-5, "-5"}, {0, " 0"}, {INT32_MAX, " 2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : longs) {
        StringDesc* s = number_str_long(c.n);
        EXPECT_EQ(text_of(s), c.text);
        EXPECT_EQ(s->is_temp, 1);
    }
    const struct {
        int32_t b;
        const char* text;
    } bytes[] = {{0, " 0"}, {255, " 255"}, {300, " 44"}, {-1, " 255"}};
    for (const auto& c : bytes) {
        StringDesc* s = number_str_byte(c.b);
        EXPECT_EQ(text_of(s), c.text);
        EXPECT_EQ(s->is_temp, 1);
    }
}

// The value is the 256 digits read as an integer times ten to the exponent. For 1.5, "15" plus 254
// zeros times 10^-255 gives 1.5. Zero keeps the same exponent, so its first digit sits in the
// units place.
TEST_F(NumberTextTest, DecomposesIntoDigitsAndExponent) {
    number_decompose_single(1.5f);
    EXPECT_EQ(decimal_form.negative, 0);
    EXPECT_EQ(decimal_form.count, 256);
    EXPECT_EQ(decimal_form.exponent, -255);
    EXPECT_EQ(digits_of(0, 256), "15" + std::string(254, '0'));

    number_decompose_single(0.0f);
    EXPECT_EQ(decimal_form.count, 256);
    EXPECT_EQ(decimal_form.exponent, -255);
    EXPECT_EQ(digits_of(0, 256), std::string(256, '0'));

    number_decompose_single(0.3f); // slightly above 0.3 in single precision
    EXPECT_EQ(decimal_form.negative, 0);
    EXPECT_EQ(decimal_form.count, 256);
    // Exponent -256 moves the first digit to the tenths place, so 3000000119 means 0.3000000119.
    EXPECT_EQ(decimal_form.exponent, -256);
    EXPECT_EQ(digits_of(0, 10), "3000000119");

    number_decompose_single(-0.3f);
    EXPECT_EQ(decimal_form.negative, 1);
    EXPECT_EQ(decimal_form.exponent, -256);
    EXPECT_EQ(digits_of(0, 7), "3000000");

    number_decompose_single(12345.0f);
    // count + exponent is the number of digits before the point, which is 5 for 12345.
    EXPECT_EQ(decimal_form.count + decimal_form.exponent, 5);
    EXPECT_EQ(digits_of(0, 8), "12345000");

    number_decompose_single(-0.0f);
    EXPECT_EQ(decimal_form.negative, 1);
    // Negative zero keeps its sign flag but otherwise lays out like zero, and raises no error.
    EXPECT_EQ(decimal_form.count + decimal_form.exponent, 1);
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(NumberTextTest, ExtremeValuesKeepEveryExactDigit) {
    // The largest single has 39 digits before the point; the smallest denormal's exact
    // expansion 1.40129846...E-45 ends well inside the 256 digits.
    number_decompose_single(3.40282347e38f);
    EXPECT_EQ(decimal_form.count + decimal_form.exponent, 39);
    EXPECT_EQ(digits_of(0, 39), "340282346638528859811704183484516925440");
    number_decompose_single(std::nextafter(0.0f, 1.0f));
    EXPECT_EQ(decimal_form.count + decimal_form.exponent, -44);
    EXPECT_EQ(digits_of(0, 9), "140129846");
    EXPECT_EQ(pending_error.load(), 0u);
}

// The decomposition must give exactly what the C library's exact "% .255E" print gives.
void expect_same_as_printed(float x) {
    char text[320];
    // The print gives the sign or a space, one digit, a point, 255 digits, 'E' and the exponent.
    // This puts the leading digit at index 1, the rest from index 3, and the exponent from index
    // 259.
    snprintf(text, sizeof text, "% .255E", static_cast<double>(x));
    std::string digits = std::string(1, text[1]) + std::string(text + 3, 255);
    // The printed exponent belongs to the leading digit. Subtracting 255 gives the exponent of the
    // last digit; for 1.5, E+00 gives -255.
    int32_t exponent = atoi(text + 259) - 255;
    number_decompose_single(x);
    ASSERT_EQ(decimal_form.count, 256) << text;
    ASSERT_EQ(digits_of(0, 256), digits) << text;
    ASSERT_EQ(decimal_form.exponent, exponent) << text;
    ASSERT_EQ(decimal_form.negative, text[0] == '-' ? 1 : 0) << text;
}

TEST_F(NumberTextTest, DigitsMatchThePrintedFormForEveryExponent) {
    const uint32_t mantissas[] = {0, 1, 0x400000, 0x7FFFFF, 0x123456, 0x6DB6DB};
    // Biased exponents 0 to 254 cover denormals and every finite range, while 255 (infinity and
    // NaN) is left out. Each exponent is tried with both signs and several mantissa patterns.
    for (uint32_t biased = 0; biased < 255; biased++) {
        for (uint32_t m : mantissas) {
            for (uint32_t sign : {0u, 1u}) {
                uint32_t bits = sign << 31 | biased << 23 | m;
                float x;
                memcpy(&x, &bits, sizeof x);
                expect_same_as_printed(x);
            }
        }
    }
    // A fixed seed makes any failing value repeat on every run.
    std::mt19937 random(20240229);
    for (int i = 0; i < 20000; i++) {
        uint32_t bits = static_cast<uint32_t>(random());
        if ((bits >> 23 & 0xFF) == 0xFF) continue; // infinities and not-a-numbers
        float x;
        memcpy(&x, &bits, sizeof x);
        expect_same_as_printed(x);
    }
}

TEST_F(NumberTextTest, ValuesWithoutDigitsRaiseIllegalFunctionCall) {
    const float cases[] = {INFINITY, -INFINITY, NAN};
    for (float x : cases) {
        // The error is cleared before each value, so each case shows its own error 5.
        pending_error.store(0);
        number_decompose_single(x);
        EXPECT_EQ(pending_error.load(), 5u) << x;
    }
}

} // namespace
