// template_test.cpp - PRINT USING templates: field layout, rounding, literals, wrap and errors.
#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One PRINT USING statement: the values laid out one call after the other in one template.
struct TemplateCase {
    const char* tmpl;
    std::vector<float> values;
    const char* output;           // what the statement built
    std::vector<int32_t> returns; // what each call returned
    uint32_t error;               // pending_error afterwards
    int32_t start;                // position the first call passes
};

// A non-temporary string holding text, as a named variable would.
StringDesc* make_string(const std::string& text) {
    StringDesc* s = string_new(static_cast<uint32_t>(text.size()), 0);
    memcpy(s->data, text.data(), text.size());
    s->length = static_cast<int32_t>(text.size());
    return s;
}

// Runs the calls of one case as the statement would, stopping once an error is pending.
void run_case(const TemplateCase& c) {
    pending_error.store(0);
    StringDesc* tmpl = make_string(c.tmpl);
    StringDesc* output = make_string("");
    std::vector<int32_t> returns;
    int32_t position = c.start;
    for (float v : c.values) {
        position = number_format_template(tmpl, v, position, output);
        returns.push_back(position);
        if (pending_error.load() != 0) break;
    }
    EXPECT_EQ(text_of(output), c.output) << "template \"" << c.tmpl << "\"";
    EXPECT_EQ(returns, c.returns) << "template \"" << c.tmpl << "\"";
    EXPECT_EQ(pending_error.load(), c.error) << "template \"" << c.tmpl << "\"";
    string_free(output);
    string_free(tmpl);
}

class TemplateTest : public ::testing::Test {
  protected:
    void SetUp() override { string_init(); }
};

TEST_F(TemplateTest, LaysOutEveryKindOfField) {
    const float inf = INFINITY;
    const TemplateCase cases[] = {
        // The countdown's template, two values per statement.
        {" ###:##.###", {9, 59.5f}, "   9:59.500", {5, 0}, 0, 0},
        {" ###:##.###", {10, 0}, "  10: 0.000", {5, 0}, 0, 0},
        {" ###:##.###", {0, 0.2f}, "   0: 0.200", {5, 0}, 0, 0},
        {" ###:##.###", {2, -0.3f}, "   2:-0.300", {5, 0}, 0, 0},
        {" ###:##.###", {0, 59.9996f}, "   0:60.000", {5, 0}, 0, 0},
        {" ###:##.###", {1000, 5}, " %1000: 5.000", {5, 0}, 0, 0},
        // Fixed fields: fit, overflow, sign place, rounding, zero.
        {"##.##", {1.234f}, " 1.23", {0}, 0, 0},
        {"##.##", {-1.234f}, "-1.23", {0}, 0, 0},
        {"##.##", {123.4f}, "%123.40", {0}, 0, 0},
        {"#.#", {9.96f}, "%10.0", {0}, 0, 0},
        {"#", {-5}, "%-5", {0}, 0, 0},
        {"###", {-5}, " -5", {0}, 0, 0},
        {"###", {-1234}, "%-1234", {0}, 0, 0},
        {".##", {0}, ".00", {0}, 0, 0},
        {"#.###", {0.0005f}, "0.001", {0}, 0, 0},
        {"#.###", {0.0004f}, "0.000", {0}, 0, 0},
        {"#", {0.5f}, "1", {0}, 0, 0},
        {"##.##", {-0.004f}, "-0.00", {0}, 0, 0},
        // Thousands separators.
        {"#,###", {1234}, "1,234", {0}, 0, 0},
        {"#,###", {12}, "   12", {0}, 0, 0},
        {"#,###", {-1234}, "%-1,234", {0}, 0, 0},
        {"#,###", {1234567}, "%1,234,567", {0}, 0, 0},
        {"##,###.#", {-1234.5f}, "-1,234.5", {0}, 0, 0},
        // Integer parts of exactly 3 and 6 digits get no separator in front of them.
        {"#,###", {123}, "  123", {0}, 0, 0},
        {"#,###", {-123}, " -123", {0}, 0, 0},
        {"###,###", {123456}, "123,456", {0}, 0, 0},
        {"#,###", {123456}, "%123,456", {0}, 0, 0},
        {"###,###.##", {-123456.5f}, "%-123,456.50", {0}, 0, 0},
        // Exponent fields.
        {"##.##^^^^", {12345}, " 1.23E+04", {0}, 0, 0},
        {"##.##^^^^", {-12345}, "-1.23E+04", {0}, 0, 0},
        {"+##.##^^^^", {12345}, "+12.35E+03", {0}, 0, 0},
        {"##.##^^^^", {0}, " 0.00E+00", {0}, 0, 0},
        {"#^^^^", {5}, "5E+00", {0}, 0, 0},
        {"#^^^^", {-5}, "%-5E+00", {0}, 0, 0},
        {".##^^^^", {5}, "0.5E+01", {0}, 0, 0},
        {"#.##^^^^^", {123}, "0.12E+003", {0}, 0, 0},
        {"#.#^^^^", {9.96f}, "0.1E+02", {0}, 0, 0},
        // The sign's place takes the only fraction place, and the point goes with it.
        {".#^^^^", {5}, " 5E+00", {0}, 0, 0},
        {"##.##^^^^", {0.00012345f}, " 1.23E-04", {0}, 0, 0},
        {"##^^^^-", {-5}, "50E-01-", {0}, 0, 0},
        {"#^^^^^^^^^^", {5}, "5E+000^^^^^", {0}, 0, 0}, // one field has one exponent
        // Fill and currency.
        {"$$###.##", {12.5f}, "  $12.50", {0}, 0, 0},
        {"**###.##", {12.5f}, "***12.50", {0}, 0, 0},
        {"**$##.##", {12.5f}, "**$12.50", {0}, 0, 0},
        {"**##", {-5}, "**-5", {0}, 0, 0},
        // A single star is a literal, before a field or after anything else.
        {"*##", {5}, "* 5", {0}, 0, 0},
        {"A*", {5}, "A*", {0}, 5, 0},
        // Signs before and after the digits.
        {"+##", {5}, "+ 5", {0}, 0, 0},
        {"+##", {-5}, "- 5", {0}, 0, 0},
        {"##-", {-5}, " 5-", {0}, 0, 0},
        {"##-", {5}, " 5 ", {0}, 0, 0},
        {"##+", {5}, " 5+", {0}, 0, 0},
        {"##+", {-5}, " 5-", {0}, 0, 0},
        // Literals and the escape character.
        {"_###", {5}, "# 5", {0}, 0, 0},
        {"A##B", {5}, "A 5B", {0}, 0, 0},
        {"##_", {5}, " 5_", {0}, 0, 0},
        {"+", {5}, "+", {0}, 5, 0},
        {".", {5}, ".", {0}, 5, 0},
        {"+.", {5}, "+.", {0}, 5, 0},
        // One field takes any number of values, literals included each time.
        {"A##B", {1, 2, 3}, "A 1BA 2BA 3B", {0, 0, 0}, 0, 0},
        {"## ## !", {1, 2, 3}, " 1  2 ", {3, 6, 0}, 13, 0},
        // Errors: no field, a string field, an empty template, values without digits.
        {"X", {5}, "X", {0}, 5, 0},
        {"&", {5}, "", {0}, 13, 0},
        {"\\  \\", {5}, "", {0}, 13, 0},
        {"\\ x", {5}, "\\ x", {0}, 5, 0},
        {"", {5}, "", {0}, 5, 0},
        {"##", {inf}, "", {0}, 5, 0},
        {"##", {-inf}, "", {0}, 5, 0},
        {"##", {NAN}, "", {0}, 5, 0},
        // A call that starts inside a template without fields wraps once, then gives up.
        {"XY", {5}, "YXY", {0}, 5, 1},
    };
    for (const TemplateCase& c : cases) run_case(c);
}

TEST_F(TemplateTest, PendingErrorMakesEveryCallReturnAtOnce) {
    StringDesc* tmpl = make_string("A##");
    StringDesc* output = make_string("");
    runtime_error(9);
    EXPECT_EQ(number_format_template(tmpl, 5, 0, output), 0);
    EXPECT_EQ(output->length, 0);
    EXPECT_EQ(pending_error.load(), 9u);
}

TEST_F(TemplateTest, RoundingReusesTheDecompositionInPlace) {
    // The run works on decimal_form as left by the decomposition, and rounds it.
    StringDesc* tmpl = make_string("#.#");
    StringDesc* output = make_string("");
    number_decompose_single(9.96f);
    EXPECT_EQ(number_template_run(tmpl, 0, output), 0);
    EXPECT_EQ(text_of(output), "%10.0");
    EXPECT_EQ(decimal_form.count, 257);
    EXPECT_EQ(std::string(decimal_form.digits, 3), "100");
}

TEST_F(TemplateTest, RoundingAFullDigitStringKeepsItsValue) {
    // Direct runs on a decomposition that is already full must not write past the digits.
    StringDesc* tmpl = make_string("##.#");
    StringDesc* output = make_string("");
    memset(decimal_form.digits, '9', sizeof decimal_form.digits);
    decimal_form.count = static_cast<int32_t>(sizeof decimal_form.digits);
    decimal_form.exponent = 2 - decimal_form.count; // 99.999...
    decimal_form.negative = 0;
    EXPECT_EQ(number_template_run(tmpl, 0, output), 0);
    EXPECT_EQ(text_of(output), "%100.0");
}

TEST_F(TemplateTest, LongTemplatesAndFields) {
    std::string wide(600, '#');
    StringDesc* tmpl = make_string(wide + "." + wide);
    StringDesc* output = make_string("");
    EXPECT_EQ(number_format_template(tmpl, 1.5f, 0, output), 0);
    EXPECT_EQ(pending_error.load(), 0u);
    std::string expected = std::string(599, ' ') + "1.5" + std::string(599, '0');
    EXPECT_EQ(text_of(output), expected);
}

TEST_F(TemplateTest, TheTemplateMayMoveWhileTheOutputGrows) {
    // The freed string below the template lets packing move the template's text; the
    // literals, appended one by one, fill string space many times over during the calls.
    StringDesc* below = make_string(std::string(100, 'b'));
    std::string literal(3000, 'x');
    StringDesc* tmpl = make_string(literal + "##");
    StringDesc* output = make_string("");
    string_free(below);
    uint8_t* first_text = tmpl->data;
    for (int i = 0; i < 10; i++) {
        number_format_template(tmpl, static_cast<float>(i), 0, output);
        ASSERT_EQ(pending_error.load(), 0u);
    }
    EXPECT_NE(tmpl->data, first_text);
    std::string expected;
    for (int i = 0; i < 10; i++) expected += literal + " " + std::to_string(i);
    EXPECT_EQ(text_of(output), expected);
}

// The characters of one row of the current text page, columns first..last (1-based).
std::string screen_text(int32_t row, int32_t first, int32_t last) {
    const ImageRecord& page = image_table[dest_image];
    std::string text;
    for (int32_t column = first; column <= last; column++) {
        text += static_cast<char>(page.pixels[((row - 1) * page.width + (column - 1)) * 2]);
    }
    return text;
}

TEST(PrintUsing, PrintsTheCountdownAndEndsTheLine) {
    harness_init();
    text_locate(2, 32, 0, 0, 0, 3);
    const float values[] = {9, 59.5f};
    int32_t mark = temp_count;
    runtime_print_using(string_temp_from_literal(" ###:##.###", 11), values, 2, 1);
    string_cleanup_temps(mark, 0);
    EXPECT_EQ(screen_text(2, 31, 43), "    9:59.500 ");
    EXPECT_EQ(text_cursor_row(), 3);
    EXPECT_EQ(text_cursor_column(), 1);
    EXPECT_EQ(temp_count, mark); // the output and the template copy were freed
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST(PrintUsing, AnErrorStillPrintsWhatWasBuiltWithoutEndingTheLine) {
    harness_init();
    text_locate(5, 10, 0, 0, 0, 3);
    const float values[] = {7, INFINITY, 8};
    runtime_print_using(string_temp_from_literal("A##", 3), values, 3, 1);
    EXPECT_EQ(screen_text(5, 10, 13), "A 7 ");
    EXPECT_EQ(text_cursor_row(), 5);
    EXPECT_EQ(text_cursor_column(), 13);
    EXPECT_EQ(pending_error.load(), 5u);
}

TEST(PrintUsing, DoesNothingWhileAnErrorIsPending) {
    harness_init();
    text_locate(5, 10, 0, 0, 0, 3);
    runtime_error(9);
    const float values[] = {7};
    runtime_print_using(string_temp_from_literal("A##", 3), values, 1, 1);
    EXPECT_EQ(screen_text(5, 10, 12), "   ");
    EXPECT_EQ(text_cursor_column(), 10);
    EXPECT_EQ(pending_error.load(), 9u);
}

} // namespace
