// string_space_test.cpp - descriptors, string space packing and growth, assignment and
// temporaries.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

#include "support/heap.h"
#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

namespace {

uint32_t offset_of(const StringDesc* s) {
    return static_cast<uint32_t>(s->data - string_space);
}

class StringSpaceTest : public ::testing::Test {
  protected:
    void SetUp() override { string_init(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Making and freeing
// ---------------------------------------------------------------------------------------------

TEST_F(StringSpaceTest, NewStringsAreAppendedWithSlackAndListedInOrder) {
    StringDesc* a = string_new(0, 1);
    StringDesc* b = string_new(10, 0);
    EXPECT_EQ(a->data, string_space); // even an empty temporary has its place and slack
    EXPECT_EQ(offset_of(b), 32u);
    EXPECT_EQ(string_space_used, 32u + 10u + 32u);
    EXPECT_EQ(string_list_top, 2);
    EXPECT_EQ(string_list[a->list_index], a);
    EXPECT_EQ(string_list[b->list_index], b);
    EXPECT_EQ(a->is_temp, 1);
    EXPECT_EQ(temp_list[a->temp_index], a);
    EXPECT_EQ(b->is_temp, 0);
    EXPECT_EQ(b->temp_index, 0);
}

TEST_F(StringSpaceTest, FreeingGivesTheTopBackAndEverythingResetsUsedToZero) {
    StringDesc* a = variable("first");
    StringDesc* b = variable("second");
    StringDesc* c = variable("third");
    string_free(b); // a hole in the middle: nothing comes back yet
    EXPECT_EQ(string_space_used, offset_of(c) + 5 + 32);
    string_free(c); // the top falls back over the hole, to the end of a plus its slack
    EXPECT_EQ(string_list_top, 1);
    EXPECT_EQ(string_space_used, offset_of(a) + 5 + 32);
    string_free(a);
    EXPECT_EQ(string_list_top, 0);
    EXPECT_EQ(string_space_used, 0u);
}

// A take-over moves the variable into the temporary's lower slot and leaves the top slot
// empty; freeing the variable then must step over that empty top, not read it as a string.
TEST_F(StringSpaceTest, FreeingAfterATakeOverStepsOverTheEmptyTopSlot) {
    StringDesc* t = owning_temp("taken over");
    StringDesc* v = variable("old text");
    ASSERT_EQ(string_assign(v, t), v);
    EXPECT_EQ(text_of(v), "taken over");
    EXPECT_EQ(string_list[string_list_top - 1], EMPTY_SLOT);
    string_free(v);
    EXPECT_EQ(string_list_top, 0);
    EXPECT_EQ(string_space_used, 0u);
}

TEST_F(StringSpaceTest, DescriptorsAreRecycledBeforeTheBlockIsUsed) {
    StringDesc* a = variable("x");
    string_free(a);
    StringDesc* b = string_desc_get();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->data, nullptr); // handed out zero-filled
    EXPECT_EQ(b->length, 0);
    StringDesc* fresh = string_desc_get();
    EXPECT_NE(fresh, a);
}

TEST_F(StringSpaceTest, ManyDescriptorsSpanSeveralBlocksAndListGrowth) {
    // Enough live strings to outgrow the first descriptor block and the list's first capacity.
    std::vector<StringDesc*> all;
    for (int i = 0; i < 3 * DESC_BLOCK_SIZE; ++i) all.push_back(string_new(1, 0));
    EXPECT_EQ(pending_error.load(), 0u); // a new block is no shortage of memory
    EXPECT_GT(string_list_capacity, STRING_LIST_INITIAL);
    for (size_t i = 1; i < all.size(); ++i) ASSERT_NE(all[i], all[i - 1]);
    for (int i = 0; i < string_list_top; ++i) ASSERT_EQ(string_list[i]->list_index, i);
    for (StringDesc* s : all) string_free(s);
    EXPECT_EQ(string_space_used, 0u);
}

TEST_F(StringSpaceTest, BorrowedTemporariesPointAtTheTextItself) {
    static const char hello[] = "HELLO";
    StringDesc* lit = string_temp_from_literal(hello, 5);
    StringDesc* cstr = string_temp_from_cstr("abc");
    StringDesc* none = string_temp_from_cstr(nullptr);
    EXPECT_EQ(lit->data, reinterpret_cast<const uint8_t*>(hello));
    EXPECT_EQ(lit->is_borrowed, 1);
    EXPECT_EQ(cstr->length, 3);
    EXPECT_EQ(none->length, 0);
    EXPECT_EQ(string_space_used, 0u); // nothing was placed in string space
    EXPECT_EQ(temp_count, 4);
    string_cleanup_temps(1, 0);
    EXPECT_EQ(temp_count, 1);
}

// ---------------------------------------------------------------------------------------------
// Temporaries
// ---------------------------------------------------------------------------------------------

TEST_F(StringSpaceTest, OutOfOrderFreesLeaveEmptySlotsAndTheCountNeverFallsBelowOne) {
    StringDesc* a = owning_temp("a");
    StringDesc* b = owning_temp("b");
    StringDesc* c = owning_temp("c");
    EXPECT_EQ(temp_count, 4);
    string_free(b);
    EXPECT_EQ(temp_list[2], EMPTY_SLOT);
    EXPECT_EQ(temp_count, 4); // c still holds the top
    string_free(c);
    EXPECT_EQ(temp_count, 2); // falls back over c's slot and b's empty one
    string_free(a);
    EXPECT_EQ(temp_count, 1); // the sentinel stops it
    EXPECT_EQ(temp_list[0], nullptr);
    EXPECT_EQ(string_cleanup_temps(0, 7), 7); // a mark below the sentinel frees nothing more
    EXPECT_EQ(temp_count, 1);
}

TEST_F(StringSpaceTest, CleanupFreesBackToTheMarkAndReturnsItsValue) {
    StringDesc* keep = owning_temp("keep");
    int32_t mark = temp_count;
    owning_temp("one");
    string_temp_from_cstr("two");
    owning_temp("three");
    EXPECT_EQ(string_cleanup_temps(mark, -1), -1);
    EXPECT_EQ(temp_count, mark);
    EXPECT_EQ(string_list_top, 1); // only keep is left in string space
    EXPECT_EQ(string_list[0], keep);
    EXPECT_EQ(string_cleanup_temps(temp_count, 5), 5);
    EXPECT_EQ(text_of(keep), "keep");
}

TEST_F(StringSpaceTest, MarkTempPutsAResultOnTheListOnce) {
    StringDesc* result = variable("result");
    int32_t mark = temp_count;
    EXPECT_EQ(string_mark_temp(result), result);
    EXPECT_EQ(string_mark_temp(result), result);
    EXPECT_EQ(temp_count, mark + 1);
    string_cleanup_temps(mark, 0);
    EXPECT_EQ(string_list_top, 0);
}

// ---------------------------------------------------------------------------------------------
// Assignment
// ---------------------------------------------------------------------------------------------

enum class SourceKind { OwningTemp, Borrowed, Variable, LowTemp };

struct AssignCase {
    const char* name;
    SourceKind kind;
    bool takes_over;
};

class StringAssignTest : public StringSpaceTest,
                         public ::testing::WithParamInterface<AssignCase> {};

TEST_P(StringAssignTest, TakesOverOwningTemporariesAndCopiesEverythingElse) {
    const AssignCase& c = GetParam();
    StringDesc* destination = variable("old");
    StringDesc* source = nullptr;
    switch (c.kind) {
    case SourceKind::OwningTemp:
        source = owning_temp("new text");
        break;
    case SourceKind::Borrowed:
        source = string_temp_from_cstr("new text");
        break;
    case SourceKind::Variable:
        source = variable("new text");
        break;
    case SourceKind::LowTemp:
        source = string_new_low(8, 1);
        memcpy(source->data, "new text", 8);
        break;
    }
    uint8_t* source_data = source->data;
    int32_t temps_before = temp_count;
    EXPECT_EQ(string_assign(destination, source), destination);
    EXPECT_EQ(text_of(destination), "new text");
    EXPECT_EQ(destination->data == source_data, c.takes_over);
    if (c.takes_over) {
        EXPECT_EQ(string_list[destination->list_index], destination);
        EXPECT_EQ(string_desc_get(), source); // the source's descriptor went back to the stack
    }
    if (c.kind == SourceKind::Variable) {
        EXPECT_EQ(text_of(source), "new text"); // read, not consumed
        EXPECT_EQ(temp_count, temps_before);
    } else {
        EXPECT_EQ(temp_count, temps_before - 1); // a temporary source is gone either way
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, StringAssignTest,
                         ::testing::Values(AssignCase{"OwningTemp", SourceKind::OwningTemp, true},
                                           AssignCase{"Borrowed", SourceKind::Borrowed, false},
                                           AssignCase{"Variable", SourceKind::Variable, false},
                                           AssignCase{"LowTemp", SourceKind::LowTemp, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GrowCase {
    const char* name;
    int32_t new_length; // the variable starts with 4 characters; the next string is 36 on
    bool in_place;
};

class StringGrowTest : public StringSpaceTest, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(StringGrowTest, GrowsInPlaceUpToTheNextLiveStringElseRelocates) {
    const GrowCase& c = GetParam();
    StringDesc* v = variable("ABCD");
    StringDesc* next = variable("next");
    ASSERT_EQ(next->data, v->data + 36);
    uint8_t* old_data = v->data;
    uint32_t old_used = string_space_used;
    std::string text(c.new_length, 'x');
    string_assign(v, string_temp_from_cstr(text.c_str()));
    EXPECT_EQ(text_of(v), text);
    EXPECT_EQ(text_of(next), "next");
    if (c.in_place) {
        EXPECT_EQ(v->data, old_data);
        EXPECT_EQ(string_space_used, old_used);
    } else {
        EXPECT_EQ(offset_of(v), old_used); // moved to the end, without slack
        EXPECT_EQ(string_space_used, old_used + c.new_length);
        EXPECT_EQ(string_list[v->list_index], v);
        EXPECT_EQ(v->list_index, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringGrowTest,
                         ::testing::Values(GrowCase{"ByOneIntoTheSlack", 5, true},
                                           GrowCase{"ExactlyToTheNextString", 36, true},
                                           GrowCase{"OneByteTooFar", 37, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringSpaceTest, GrowthTakesTheTopWhenOnlyEmptySlotsFollow) {
    StringDesc* older = owning_temp("T");
    StringDesc* v = variable("AB");
    string_assign(v, older); // v takes slot 0 over; its old slot 1 stays behind, empty
    ASSERT_EQ(v->list_index, 0);
    ASSERT_EQ(string_list_top, 2);
    std::string text(100, 'y');
    string_assign(v, string_temp_from_cstr(text.c_str()));
    EXPECT_EQ(v->data, string_space); // grew in place over its own abandoned text
    EXPECT_EQ(string_list_top, 1);
    EXPECT_EQ(string_space_used, 100u);
    EXPECT_EQ(text_of(v), text);
}

TEST_F(StringSpaceTest, TheLastStringGrowsToTheVeryEndWithoutPacking) {
    StringDesc* hole = variable("hole");
    StringDesc* last = variable("L");
    string_free(hole);
    uint32_t room = string_space_size - offset_of(last);
    std::string text(room, 'z');
    uint8_t* old_data = last->data;
    string_assign(last, string_temp_from_literal(text.data(), static_cast<int32_t>(room)));
    EXPECT_EQ(last->data, old_data); // not packed down over the hole
    EXPECT_EQ(string_space_used, string_space_size);
    std::string more(room + 1, 'w'); // one byte more does not fit: relocation packs first
    string_assign(last, string_temp_from_literal(more.data(), static_cast<int32_t>(room + 1)));
    EXPECT_EQ(text_of(last), more);
}

TEST_F(StringSpaceTest, ShrinkingKeepsTheTextWhereItIs) {
    StringDesc* v = variable("NORTH");
    uint8_t* data = v->data;
    string_assign(v, string_temp_from_cstr("N"));
    EXPECT_EQ(v->data, data);
    EXPECT_EQ(text_of(v), "N");
    string_assign(v, v); // assigning a string to itself changes nothing
    EXPECT_EQ(text_of(v), "N");
}

// ---------------------------------------------------------------------------------------------
// Packing and growth of string space
// ---------------------------------------------------------------------------------------------

struct PackCase {
    int32_t gap;
    bool moves;
};

class StringPackTest : public StringSpaceTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(StringPackTest, LeavesGapsOfUpTo32BytesAndClosesLargerOnes) {
    const PackCase& c = GetParam();
    StringDesc* first = variable(std::string(10, 'a'));
    StringDesc* filler = string_new(0, 0);
    StringDesc* second = variable("second");
    ASSERT_EQ(offset_of(second), 74u);
    string_free(filler);
    // Grow first in place so that exactly gap bytes remain between it and second.
    std::string grown(74 - c.gap, 'a');
    string_assign(first, string_temp_from_cstr(grown.c_str()));
    ASSERT_EQ(first->data, string_space);
    string_space_compact(0);
    EXPECT_EQ(offset_of(second), c.moves ? grown.size() : 74u);
    EXPECT_EQ(text_of(second), "second");
    EXPECT_EQ(string_space_used, offset_of(second) + 6); // packing leaves no slack at the end
    EXPECT_EQ(string_space_size, STRING_SPACE_INITIAL);
}

INSTANTIATE_TEST_SUITE_P(Gaps, StringPackTest,
                         ::testing::Values(PackCase{20, false}, PackCase{32, false},
                                           PackCase{33, true}, PackCase{40, true}),
                         [](const auto& info) { return "Gap" + std::to_string(info.param.gap); });

struct SpaceGrowthCase {
    uint32_t live;          // bytes of live text when the big string is asked for
    uint32_t expected_size; // string_space_size afterwards
};

class StringSpaceGrowthTest : public StringSpaceTest,
                              public ::testing::WithParamInterface<SpaceGrowthCase> {};

TEST_P(StringSpaceGrowthTest, PacksFirstAndGrowsOnlyWhenStillTooFull) {
    const SpaceGrowthCase& c = GetParam();
    // A dead string below the live one brings string_space_used to exactly 1,000,000.
    StringDesc* dead = string_new(1000000 - 64 - c.live, 0);
    StringDesc* live = string_new(c.live, 0);
    memset(live->data, 'L', c.live);
    string_free(dead);
    ASSERT_EQ(string_space_used, 1000000u);
    StringDesc* big = string_new(100000, 1);
    EXPECT_EQ(string_space_size, c.expected_size);
    EXPECT_EQ(live->data, string_space); // packed down over the dead string
    EXPECT_EQ(offset_of(big), c.live);
    EXPECT_EQ(string_space_used, c.live + 100000 + 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(live->data), c.live), std::string(c.live, 'L'));
}

INSTANTIATE_TEST_SUITE_P(Figures, StringSpaceGrowthTest,
                         ::testing::Values(SpaceGrowthCase{300000, 1048576},
                                           SpaceGrowthCase{500000, 2197184}),
                         [](const auto& info) { return "Live" + std::to_string(info.param.live); });

TEST_F(StringSpaceTest, ANewStringThatExactlyFillsTheSpaceDoesNotPack) {
    StringDesc* dead = string_new(100, 0);
    StringDesc* live = string_new(STRING_SPACE_INITIAL - 132 - 42 - 32, 0);
    string_free(dead);
    ASSERT_EQ(string_space_used, STRING_SPACE_INITIAL - 42);
    uint8_t* live_data = live->data;
    StringDesc* s = string_new(10, 0);
    EXPECT_EQ(live->data, live_data);
    EXPECT_EQ(offset_of(s), STRING_SPACE_INITIAL - 42);
    EXPECT_EQ(string_space_used, STRING_SPACE_INITIAL);
}

// The short-text paths load whole words, which for a text at the very end of string space
// reach into the pad behind it: AddressSanitizer reports a read past the block, and without
// it the block's usable size shows whether the words fit.
class StringSpaceEndTest : public StringSpaceTest {
  protected:
    void SetUp() override {
        heap_keep_blocks_tight();
        StringSpaceTest::SetUp();
    }
    // An owning temporary of the last n bytes of LETTERS whose text ends exactly at the end of
    // string space; *front is an empty variable at its start, whose slot is free for a take-over.
    StringDesc* temp_at_the_end(int32_t n, StringDesc** front) {
        *front = variable("");
        StringDesc* dead = string_new(string_space_size - 96, 0);
        StringDesc* last = string_new(0, 0); // its slack ends at the end of string space
        string_free(dead);                   // the top stays with last, so nothing moves
        string_assign(last, string_temp_from_cstr(LETTERS)); // grows in place to the very end
        EXPECT_EQ(last->data + 32, string_space + string_space_size);
        StringDesc* t = string_right(string_mark_temp(last), n);
        EXPECT_EQ(t->data + n, string_space + string_space_size);
        EXPECT_LE(t->data + 16, string_space + heap_usable_size(string_space))
            << "the two words at the text reach past the block";
        return t;
    }
    // Everything given back: each case starts from an empty string space of the first size.
    void free_all(StringDesc* front) {
        string_cleanup_temps(1, 0);
        if (!front->is_temp) string_free(front);
        EXPECT_EQ(string_space_used, 0u);
        EXPECT_EQ(string_space_size, STRING_SPACE_INITIAL);
    }
    // The text with its letters a to z made A to Z.
    static std::string upper(std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return text;
    }
    static constexpr const char* LETTERS = "xxxxxxxxxxxxxxxxabcdefghijklmnop";
};

TEST_F(StringSpaceEndTest, UcaseOfAShortTemporaryAtTheVeryEndConvertsInPlace) {
    for (int32_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        StringDesc* front = nullptr;
        StringDesc* t = temp_at_the_end(n, &front);
        EXPECT_EQ(string_ucase(t), t);
        EXPECT_EQ(text_of(t), upper(std::string(LETTERS).substr(32 - n)));
        free_all(front);
    }
}

TEST_F(StringSpaceEndTest, UcaseOfAShortVariableAtTheVeryEndMakesACopy) {
    for (int32_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        StringDesc* front = nullptr;
        StringDesc* t = temp_at_the_end(n, &front);
        string_assign(front, t); // taken over: the variable's text is now at the very end
        ASSERT_EQ(front->data + n, string_space + string_space_size);
        const std::string text = std::string(LETTERS).substr(32 - n);
        StringDesc* copy = string_ucase(front);
        EXPECT_NE(copy, front);
        EXPECT_EQ(text_of(copy), upper(text));
        EXPECT_EQ(text_of(front), text);
        free_all(front);
    }
}

// ---------------------------------------------------------------------------------------------
// The low area
// ---------------------------------------------------------------------------------------------

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

TEST_F(StringSpaceTest, LowStringsKeepTheirRecordsThroughAssignmentAndPacking) {
    StringDesc* a = string_new_low(3, 0);
    StringDesc* b = string_new_low(2, 0);
    memcpy(a->data, "abc", 3);
    memcpy(b->data, "de", 2);
    EXPECT_EQ(a->data, low_segment() + LOW_AREA_START);
    EXPECT_EQ(low_record_top, LOW_SEGMENT_SIZE - 8);
    EXPECT_EQ(b->low_record, low_segment() + b->low_record_offset);
    EXPECT_EQ(read16(b->low_record), 2);
    EXPECT_EQ(read16(b->low_record + 2), LOW_AREA_START + 3);
    string_assign(b, string_temp_from_cstr("defgh")); // b is the top entry: grows in place
    EXPECT_EQ(read16(b->low_record), 5);
    string_free(a);
    low_area_compact(0);
    EXPECT_EQ(b->data, low_segment() + LOW_AREA_START);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 5), "defgh");
    EXPECT_EQ(read16(b->low_record + 2), LOW_AREA_START);
    EXPECT_EQ(low_area_used, LOW_AREA_START + 5u);
}

// ---------------------------------------------------------------------------------------------
// Critical errors
// ---------------------------------------------------------------------------------------------

// Prints the box to standard error so that a death test can match it, and closes it at once.
int box_to_stderr(const char* text, const char* caption, unsigned) {
    fprintf(stderr, "[%s] %s\n", caption, text);
    return BOX_RESULT_OK;
}

TEST_F(StringSpaceTest, AFullLowAreaIsCriticalError13) {
    runtime_message_box = box_to_stderr;
    EXPECT_EXIT(string_new_low(LOW_SEGMENT_SIZE, 0), ::testing::ExitedWithCode(0),
                "\\[Critical Error #13\\] Out of memory");
}

TEST_F(StringSpaceTest, ARecordBelowTheTextIsCriticalError14) {
    runtime_message_box = box_to_stderr;
    // The text fits exactly up to the records, so there is no room left for its own record.
    EXPECT_EXIT(string_new_low(LOW_SEGMENT_SIZE - LOW_AREA_START, 0), ::testing::ExitedWithCode(0),
                "\\[Critical Error #14\\] Out of memory");
}
