// string_ops_test.cpp - the BASIC string functions: results, consumption of temporaries and
// the in-place rule for owning temporaries.
#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

namespace {

StringDesc* literal(const char* text) {
    return string_temp_from_cstr(text);
}

// True when desc is still a live temporary (on temp_list at its slot).
bool live_temp(const StringDesc* desc) {
    return desc->is_temp && desc->temp_index > 0 && desc->temp_index < temp_count &&
           temp_list[desc->temp_index] == desc;
}

class StringOpsTest : public ::testing::Test {
  protected:
    void SetUp() override { string_init(); }
};

// One cut, trim or case operation applied to one argument.
using UnaryOp = std::function<StringDesc*(StringDesc*)>;

struct UnaryCase {
    const char* name;
    UnaryOp op;
    const char* input;
    const char* expected;
};

void PrintTo(const UnaryCase& c, std::ostream* os) {
    *os << c.name;
}

UnaryOp left(int32_t n) {
    return [n](StringDesc* s) { return string_left(s, n); };
}
UnaryOp right(int32_t n) {
    return [n](StringDesc* s) { return string_right(s, n); };
}
UnaryOp mid(int32_t start) {
    return [start](StringDesc* s) { return string_mid(s, start, 0, 0); };
}
UnaryOp mid(int32_t start, int32_t n) {
    return [start, n](StringDesc* s) { return string_mid(s, start, n, 1); };
}
const UnaryOp ltrim = string_ltrim;
const UnaryOp rtrim = string_rtrim;
const UnaryOp ucase = string_ucase;

const UnaryCase UNARY_CASES[] = {
    {"LeftNegative", left(-3), "NORTH", ""},
    {"LeftTwo", left(2), "NORTH", "NO"},
    {"LeftAll", left(5), "NORTH", "NORTH"},
    {"LeftTooMany", left(9), "NORTH", "NORTH"},
    {"LeftZero", left(0), "NORTH", ""},
    {"RightTwo", right(2), "NORTH", "TH"},
    {"RightNegative", right(-1), "NORTH", ""},
    {"RightTooMany", right(99), "NORTH", "NORTH"},
    {"MidFrom2", mid(2), "NORTH", "ORTH"},
    {"MidFrom2Count99", mid(2, 99), "NORTH", "ORTH"},
    {"MidFrom0Count3", mid(0, 3), "NORTH", "NO"},
    {"MidFromMinus1Count3", mid(-1, 3), "NORTH", "N"},
    {"MidFrom6", mid(6), "NORTH", ""},
    {"MidFrom6Count1", mid(6, 1), "NORTH", ""},
    {"MidFrom1Count5", mid(1, 5), "NORTH", "NORTH"},
    {"MidFrom3Count2", mid(3, 2), "NORTH", "RT"},
    {"MidCountZero", mid(2, 0), "NORTH", ""},
    {"MidFromMinus5", mid(-5), "NORTH", "NORTH"},
    {"LtrimBlanksOnly", ltrim, "   ", ""},
    {"LtrimLeading", ltrim, "  GO N ", "GO N "},
    {"LtrimLetterFirst", ltrim, "NORTH ", "NORTH "},
    {"LtrimKeepsTab", ltrim, "\tX", "\tX"},
    {"RtrimBlanksOnly", rtrim, "   ", ""},
    {"RtrimTrailing", rtrim, " GO N  ", " GO N"},
    {"RtrimKeepsTab", rtrim, "X\t", "X\t"},
    {"UcaseLower", ucase, "north", "NORTH"},
    {"UcaseMixed", ucase, "Get floppy 2!", "GET FLOPPY 2!"},
    {"UcaseUpper", ucase, "NORTH", "NORTH"},
    {"UcaseHighBytes", ucase, "\xe4z\x80{`", "\xe4Z\x80{`"},
    {"UcaseEmpty", ucase, "", ""},
};

class StringUnaryTest : public StringOpsTest, public ::testing::WithParamInterface<UnaryCase> {};

} // namespace

// ---------------------------------------------------------------------------------------------
// Cutting, trimming and case: one table, three kinds of argument
// ---------------------------------------------------------------------------------------------

TEST_P(StringUnaryTest, OnAVariableReturnsItWhenUnchangedElseANewTemporary) {
    const UnaryCase& c = GetParam();
    StringDesc* v = variable(c.input);
    int32_t temps = temp_count;
    StringDesc* result = c.op(v);
    EXPECT_EQ(text_of(result), c.expected);
    EXPECT_EQ(text_of(v), c.input); // a variable is read, never changed
    if (result == v) {
        EXPECT_EQ(temp_count, temps);
        EXPECT_STREQ(c.input, c.expected);
    } else {
        EXPECT_TRUE(live_temp(result));
    }
}

TEST_P(StringUnaryTest, OnAnOwningTemporaryWorksInPlace) {
    const UnaryCase& c = GetParam();
    StringDesc* t = owning_temp(c.input);
    uint8_t* start = t->data;
    uint8_t* end = t->data + t->length;
    StringDesc* result = c.op(t);
    EXPECT_EQ(result, t);
    EXPECT_EQ(text_of(result), c.expected);
    EXPECT_GE(result->data, start); // a window onto its own text
    EXPECT_LE(result->data + result->length, end);
}

TEST_P(StringUnaryTest, OnABorrowedTemporaryFreesItWhenACopyIsMade) {
    const UnaryCase& c = GetParam();
    StringDesc* lit = literal(c.input);
    const uint8_t* text = lit->data;
    StringDesc* result = c.op(lit);
    EXPECT_EQ(text_of(result), c.expected);
    if (result == lit) {
        EXPECT_EQ(result->data, text); // untouched, still a temporary for the cleanup
        EXPECT_TRUE(live_temp(lit));
    } else {
        EXPECT_FALSE(result->is_borrowed);
        EXPECT_EQ(temp_list[1], EMPTY_SLOT); // the literal was freed out of order
        EXPECT_TRUE(live_temp(result));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StringUnaryTest, ::testing::ValuesIn(UNARY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringOpsTest, RightOfAnOwningTemporaryMovesItsDataForward) {
    StringDesc* t = owning_temp("NORTH");
    uint8_t* data = t->data;
    EXPECT_EQ(string_right(t, 2), t);
    EXPECT_EQ(t->data, data + 3);
}

TEST_F(StringOpsTest, UcaseOfAnUpperCaseVariableIsThatVariable) {
    // Lengths in the first word, the second and past both; only the text itself counts.
    for (const char* text :
         {"NORTH", "GO NORTH", "GO NORTH!", "GET FLOPPY DISK2", "GET FLOPPY DISK 2"}) {
        StringDesc* v = variable(text);
        EXPECT_EQ(string_ucase(v), v) << text;
    }
    // Shrunk in place: its old lower-case text follows it.
    StringDesc* v = variable("NORTHqqqqqqqqqqqqqqqq");
    string_assign(v, literal("NORTH"));
    EXPECT_EQ(string_ucase(v), v);
    EXPECT_EQ(text_of(v), "NORTH");
    StringDesc* lower = variable("north");
    StringDesc* copy = string_ucase(lower);
    EXPECT_NE(copy, lower);
    EXPECT_EQ(text_of(lower), "north");
    EXPECT_EQ(text_of(copy), "NORTH");
}

TEST_F(StringOpsTest, TheGameCommandChainMakesOneCopyAndAssignmentTakesItOver) {
    // c$ = LTRIM$(RTRIM$(UCASE$(c$))) on a typed command with lower-case letters.
    StringDesc* command = variable("  go north ");
    int32_t mark = temp_count;
    uint32_t used = string_space_used;
    StringDesc* result = string_ltrim(string_rtrim(string_ucase(command)));
    EXPECT_EQ(string_space_used, used + 11 + 32); // the one copy
    uint8_t* data = result->data;
    string_assign(command, result);
    EXPECT_EQ(text_of(command), "GO NORTH");
    EXPECT_EQ(command->data, data); // taken over, not copied
    EXPECT_EQ(temp_count, mark);
}

// ---------------------------------------------------------------------------------------------
// Concatenation, SPACE$ and CHR$
// ---------------------------------------------------------------------------------------------

TEST_F(StringOpsTest, ConcatenationReturnsTheOtherSideOfAnEmptyString) {
    StringDesc* empty = owning_temp("");
    StringDesc* north = variable("NORTH");
    EXPECT_EQ(string_concat(empty, north), north);
    EXPECT_TRUE(live_temp(empty)); // not freed: it waits for the cleanup
    EXPECT_EQ(string_concat(north, literal("")), north);
}

TEST_F(StringOpsTest, ConcatenationFreesTemporaryArgumentsAndKeepsVariables) {
    StringDesc* v = variable("GO ");
    StringDesc* t = owning_temp("NORTH");
    StringDesc* both = string_concat(v, t);
    EXPECT_EQ(text_of(both), "GO NORTH");
    EXPECT_EQ(text_of(v), "GO ");
    EXPECT_EQ(temp_count, 3); // t's slot is empty, both sits above it
    EXPECT_EQ(temp_list[1], EMPTY_SLOT);
    StringDesc* longer = string_concat(both, literal("!"));
    EXPECT_EQ(text_of(longer), "GO NORTH!");
    EXPECT_EQ(temp_count, 5);
    string_cleanup_temps(1, 0);
    EXPECT_EQ(string_list_top, 1); // only the variable is left
}

TEST_F(StringOpsTest, TypingAKeyWorksForEveryShortLengthAndLeavesTheBytesPastTheTextAlone) {
    // typed = UCASE$(typed + CHR$(k)) across the word boundaries of short texts; the bytes
    // after each result are the owning temporary's own old text and must stay lower case.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (size_t n = 1; n <= 18; ++n) {
        SCOPED_TRACE(n);
        // Shrunk in place, so that its old text still follows it.
        StringDesc* typed = variable(letters.substr(0, n) + "qqqqqqqqqqqqqqqqqq");
        string_assign(typed, literal(letters.substr(0, n).c_str()));
        StringDesc* both = string_concat(typed, string_chr('z'));
        EXPECT_EQ(text_of(typed), letters.substr(0, n));
        EXPECT_EQ(text_of(both), letters.substr(0, n) + "z");
        StringDesc* padded = owning_temp(letters.substr(0, n) + "xxxxxxxxxxxxxxxxxx");
        StringDesc* upper = string_ucase(string_left(padded, static_cast<int32_t>(n)));
        EXPECT_EQ(upper, padded); // in place
        std::string expected = letters.substr(0, n);
        for (char& c : expected) c = static_cast<char>(c - 32);
        EXPECT_EQ(text_of(upper), expected);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(upper->data) + n, 18), std::string(18, 'x'));
        string_cleanup_temps(1, 0);
        string_free(typed);
    }
    EXPECT_EQ(string_space_used, 0u); // nothing left behind
}

TEST_F(StringOpsTest, TypingAKeyFreesTheTemporaryTextAndKey) {
    // typed$ + CHR$(k) where typed$ is itself a temporary, for every length of the short path:
    // both arguments are given back at once, so only the result is left in string space.
    const std::string letters = "abcdefghijklmnopq";
    for (size_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        int32_t mark = temp_count;
        StringDesc* typed = owning_temp(letters.substr(0, n));
        StringDesc* both = string_concat(typed, string_chr('z'));
        EXPECT_EQ(text_of(both), letters.substr(0, n) + "z");
        EXPECT_EQ(temp_list[mark], EMPTY_SLOT);
        EXPECT_EQ(temp_list[mark + 1], EMPTY_SLOT);
        EXPECT_TRUE(live_temp(both));
        int32_t live = 0;
        for (int32_t i = 0; i < string_list_top; ++i) live += string_list[i] != EMPTY_SLOT;
        EXPECT_EQ(live, 1);
        string_cleanup_temps(mark, 0);
        EXPECT_EQ(string_space_used, 0u);
    }
}

TEST_F(StringOpsTest, SpacesClampNegativeCounts) {
    EXPECT_EQ(text_of(string_spaces(-1)), "");
    EXPECT_EQ(text_of(string_spaces(38)), std::string(38, ' '));
}

struct ChrCase {
    int32_t code;
    int32_t length;
    uint32_t error;
};

class StringChrTest : public StringOpsTest, public ::testing::WithParamInterface<ChrCase> {};

TEST_P(StringChrTest, MakesOneByteOrRaisesIllegalFunctionCall) {
    const ChrCase& c = GetParam();
    StringDesc* s = string_chr(c.code);
    EXPECT_TRUE(live_temp(s));
    EXPECT_EQ(s->length, c.length);
    if (c.length == 1) {
        EXPECT_EQ(s->data[0], static_cast<uint8_t>(c.code));
    }
    EXPECT_EQ(pending_error.load(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Codes, StringChrTest,
                         ::testing::Values(ChrCase{0, 1, 0}, ChrCase{65, 1, 0}, ChrCase{255, 1, 0},
                                           ChrCase{256, 0, 5}, ChrCase{-1, 0, 5}),
                         [](const auto& info) {
                             int32_t code = info.param.code;
                             return (code < 0 ? "Minus" : "") +
                                    std::to_string(code < 0 ? -code : code);
                         });

// ---------------------------------------------------------------------------------------------
// INSTR and comparisons (read only)
// ---------------------------------------------------------------------------------------------

struct InstrCase {
    const char* s;
    const char* find;
    int32_t start; // 0x7fffffff: no start given
    int32_t expected;
};

constexpr int32_t NO_START = 0x7fffffff;

class StringInstrTest : public StringOpsTest, public ::testing::WithParamInterface<InstrCase> {};

void PrintTo(const InstrCase& c, std::ostream* os) {
    *os << '"' << c.find << "\" in \"" << c.s << "\" from " << c.start;
}

TEST_P(StringInstrTest, FindsTheFirstOccurrenceAtOrAfterStart) {
    const InstrCase& c = GetParam();
    bool given = c.start != NO_START;
    // The text as a literal and as a variable of string space whose old, longer text still
    // follows it: nothing past the end of the text may be found.
    StringDesc* junk = variable(std::string(c.s) + "EASTWEST ORAB");
    string_assign(junk, literal(c.s));
    for (StringDesc* s : {literal(c.s), junk}) {
        StringDesc* find = literal(c.find);
        EXPECT_EQ(string_instr(given ? c.start : 0, s, find, given), c.expected);
        EXPECT_TRUE(!s->is_temp || live_temp(s)); // read, not consumed
        EXPECT_TRUE(live_temp(find));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringInstrTest,
    ::testing::Values(
        InstrCase{"WEST", "", NO_START, 1}, InstrCase{"WEST", "", 0, 0},
        InstrCase{"WEST", "", 4, 4}, InstrCase{"WEST", "", 5, 0}, InstrCase{"", "", NO_START, 0},
        InstrCase{"", "A", NO_START, 0}, InstrCase{"NORTH OR EAST", "EAST", NO_START, 10},
        InstrCase{"WEST", "WEST OR", NO_START, 0}, InstrCase{"NORTH OR EAST", "NORTH", 2, 0},
        InstrCase{"NORTH OR EAST", "OR", 3, 7}, InstrCase{"NORTH OR EAST", "OR", -4, 2},
        InstrCase{"AAAB", "AAB", NO_START, 2}, // a false start, then the match
        InstrCase{"ABAB", "B", 4, 4}, InstrCase{"ABAB", "AB", 4, 0},
        InstrCase{"NORTH", "T", NO_START, 4}, InstrCase{"NORTH", "E", NO_START, 0},
        InstrCase{"NORTH OR NORTHEAST", "NORTHE", NO_START, 10},
        InstrCase{"ABABABABABAC", "ABAC", NO_START, 9}, InstrCase{"SOUTH OR WEST", "T", 6, 13},
        // Texts long enough for the library scan: a first byte found only at the last place
        // find can begin, and finds of more than 16 bytes that differ only in their last one.
        InstrCase{"xxxxxxxxxxxxxxxxxxxxB", "B", NO_START, 21},
        InstrCase{"xxxxxxxxxxxxxxxxxxxxAB", "AB", NO_START, 21},
        InstrCase{"xxxxxxxxxxxxxxxxxxxxAB", "AB", 3, 21},
        InstrCase{"ABCDEFGHIJKLMNOPQRX ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS", NO_START, 21},
        InstrCase{"ABCDEFGHIJKLMNOPQRX", "ABCDEFGHIJKLMNOPQRS", NO_START, 0}));

TEST_F(StringOpsTest, EqualityIsByBytesAndCaseSensitive) {
    EXPECT_EQ(string_equal(literal(""), owning_temp("")), -1);
    EXPECT_EQ(string_equal(literal("N"), literal("n")), 0);
    EXPECT_EQ(string_equal(literal("WEST"), variable("WEST")), -1);
    EXPECT_EQ(string_equal(literal("WEST"), literal("WES")), 0);
    EXPECT_EQ(string_not_equal(literal("WEST"), literal("WEST OR SOUTH")), -1);
    EXPECT_EQ(string_not_equal(literal("WEST"), literal("WEST")), 0);
    EXPECT_EQ(temp_count, 12); // nothing was freed
}

struct EqualCase {
    const char* name;
    int32_t length;
    int32_t differs_at; // -1: the same bytes
    int32_t expected;
};

class StringEqualTest : public StringOpsTest, public ::testing::WithParamInterface<EqualCase> {};

void PrintTo(const EqualCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(StringEqualTest, ComparesEveryByteOfLongTexts) {
    const EqualCase& c = GetParam();
    std::string a(c.length, 'E');
    std::string b = a;
    if (c.differs_at >= 0) b[c.differs_at] = 'e';
    EXPECT_EQ(string_equal(variable(a), variable(b)), c.expected);
    EXPECT_EQ(string_not_equal(variable(a), variable(b)), ~c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, StringEqualTest,
    ::testing::Values(EqualCase{"Same17", 17, -1, -1}, EqualCase{"Last17", 17, 16, 0},
                      EqualCase{"First17", 17, 0, 0}, EqualCase{"Last16", 16, 15, 0},
                      EqualCase{"Same40", 40, -1, -1}, EqualCase{"Last40", 40, 39, 0}),
    [](const auto& info) { return std::string(info.param.name); });
