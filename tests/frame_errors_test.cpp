// frame_errors_test.cpp - error numbers, their boxes, and what the program does after them.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "support/harness.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

// In a death test the child's boxes are written to standard error on one line each, so that
// the parent can match them: "BOX[style]caption|text" with line feeds shown as '/'.
void write_box(const char* text, const char* caption, unsigned style) {
    std::string flat(text);
    // Line feeds become '/' so the whole box is one line, which a death test's regex can match.
    for (char& c : flat) c = (c == '\n') ? '/' : c;
    fprintf(stderr, "BOX[%u]%s|%s\n", style, caption, flat.c_str());
    // The box is flushed at once, since in the death tests the process may end right after it.
    fflush(stderr);
}

// Writes the box and answers Yes.
int print_box(const char* text, const char* caption, unsigned style) {
    write_box(text, caption, style);
    return BOX_RESULT_YES;
}

// Writes the box and answers No.
int print_box_answer_no(const char* text, const char* caption, unsigned style) {
    write_box(text, caption, style);
    return BOX_RESULT_NO;
}

struct ReportCase {
    uint32_t error;
    uint32_t line;
    const char* text;
    const char* caption;
};

TEST(ErrorFormat, TextAndCaptionOfOrdinaryUnknownAndRangeErrors) {
    // 1000, 299 and 314 have no message and read "Unprintable error". 300, 305 and 313 take a
    // Critical caption and drop "Continue?". Numbers past the int32 range print in full as
    // unsigned.
    const ReportCase cases[] = {
        {9, 16, "Line:16\nSubscript out of range\nContinue?", "Unhandled Error #9"},
        {1000, 42, "Line:42\nUnprintable error\nContinue?", "Unhandled Error #1000"},
        {299, 5, "Line:5\nUnprintable error\nContinue?", "Unhandled Error #299"},
        {300, 2, "Line:2\nMemory region out of range", "Critical Error #300"},
        {305, 7, "Line:7\nSource memory has been freed", "Critical Error #305"},
        {313, 1, "Line:1\nSource and destination memory have been freed", "Critical Error #313"},
        {314, 1, "Line:1\nUnprintable error\nContinue?", "Unhandled Error #314"},
        {262, 3, "Line:3\nFunction unavailable in AERIE\nContinue?", "Unhandled Error #262"},
        {4000000000u, 4000000001u, "Line:4000000001\nUnprintable error\nContinue?",
         "Unhandled Error #4000000000"},
    };
    for (const ReportCase& c : cases) {
        char text[512];
        char caption[512];
        runtime_error_format(c.error, c.line, text, caption);
        EXPECT_STREQ(text, c.text) << c.error;
        EXPECT_STREQ(caption, c.caption) << c.error;
    }
}

TEST(ErrorFormat, MessagesAndCriticalNumbers) {
    EXPECT_STREQ(runtime_error_message(1), "NEXT without FOR");
    EXPECT_STREQ(runtime_error_message(69), "Communication-buffer overflow");
    EXPECT_STREQ(runtime_error_message(75), "Path/File access error");
    // runtime_error_message counts 69 numbers from -5 to 1999 with their own message. 258 and 262
    // are not critical although their neighbours 257, 259, 261 and 263 are.
    EXPECT_STREQ(runtime_error_message(11), "Unprintable error"); // critical, not ordinary
    EXPECT_STREQ(runtime_error_message(0), "Unprintable error");
    int messages = 0;
    for (int n = -5; n < 2000; ++n)
        messages += runtime_error_message(n) != std::string("Unprintable error");
    EXPECT_EQ(messages, 69);
    for (int n : {11, 256, 257, 259, 260, 261, 263, 270, 271, 502, 510, 518})
        EXPECT_TRUE(runtime_error_is_critical(n)) << n;
    // The range errors 300 and 313 are not critical here, yet their boxes still carry a Critical
    // caption.
    for (int n : {0, 5, 9, 258, 262, 264, 300, 313, 501, 519})
        EXPECT_FALSE(runtime_error_is_critical(n)) << n;
}

TEST(RuntimeError, FirstErrorOfAStatementWinsAndIsReportedWithItsLine) {
    harness_capture_boxes(BOX_RESULT_YES);
    RT_STATEMENT(16, runtime_error(9); runtime_error(5));
    ASSERT_EQ(harness_box_count(), 1);
    HarnessBox box = harness_box(0);
    EXPECT_EQ(box.text, "Line:16\nSubscript out of range\nContinue?");
    EXPECT_EQ(box.caption, "Unhandled Error #9");
    EXPECT_EQ(box.style, BOX_YESNO | BOX_SYSTEMMODAL);
    EXPECT_EQ(error_line.load(), 16u);
}

TEST(RuntimeError, ZeroAndNegativeNumbersBecomeIllegalFunctionCall) {
    for (int32_t number : {0, -3}) {
        // Both atomics are cleared each time round, so each number is checked on its own call.
        pending_error.store(0);
        pending_event.store(0);
        runtime_error(number);
        EXPECT_EQ(pending_error.load(), 5u) << number;
        // Both 0 and -3 become error 5 and set pending_event to 1.
        EXPECT_EQ(pending_event.load(), 1) << number;
    }
}

TEST(RuntimeError, YesGoesOnWithTheNextStatementWithoutRepeatingTheFailedOne) {
    harness_capture_boxes(BOX_RESULT_YES);
    int failed_runs = 0;
    int next_runs = 0;
    RT_STATEMENT(10, ++failed_runs; runtime_error(1000));
    RT_STATEMENT(11, ++next_runs);
    // After Yes the failed body is not run again, and pending_error is back to 0 before the next
    // statement.
    EXPECT_EQ(failed_runs, 1);
    EXPECT_EQ(next_runs, 1);
    EXPECT_EQ(pending_error.load(), 0u);
    ASSERT_EQ(harness_box_count(), 1);
    EXPECT_EQ(harness_box(0).text, "Line:10\nUnprintable error\nContinue?");
    EXPECT_EQ(harness_box(0).caption, "Unhandled Error #1000");
}

TEST(RuntimeError, AFailedBoxCountsAsYes) {
    // A box that could not be shown goes on like Yes: the next statement runs and stop_requested
    // stays 0.
    harness_capture_boxes(BOX_RESULT_FAILED);
    int next_runs = 0;
    RT_STATEMENT(3, runtime_error(13));
    RT_STATEMENT(4, ++next_runs);
    EXPECT_EQ(next_runs, 1);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(stop_requested.load(), 0);
}

// Evaluates to false, but fails on the way.
bool failing_condition() {
    runtime_error(9);
    return false;
}

TEST(RuntimeError, AConditionThatRaisedAnErrorTakesItsBranch) {
    harness_capture_boxes(BOX_RESULT_YES);
    bool taken = false;
    RT_STATEMENT(
        20, if (RT_CONDITION(failing_condition())) { taken = true; });
    // failing_condition returns false, but because it raised an error the branch is still taken.
    EXPECT_TRUE(taken);
    ASSERT_EQ(harness_box_count(), 1);
    EXPECT_EQ(harness_box(0).text, "Line:20\nSubscript out of range\nContinue?");
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST(RuntimeError, RangeErrorShowsOkOnlyAndEndsTheProcess) {
    const std::pair<int32_t, const char*> cases[] = {
        {300, "Memory region out of range"},
        {305, "Source memory has been freed"},
        {313, "Source and destination memory have been freed"},
    };
    // Plain names, not a structured binding: the statement's lambda captures them, which C++17
    // allows only for variables (clang, the web build's compiler, holds to it).
    for (const auto& c : cases) {
        const int32_t number = c.first;
        const char* const message = c.second;
        // Exit code 0 proves the runtime ended the process itself; had it gone on,
        // platform_exit(3) would give 3. Style 0 and the missing "Continue?" mean an OK-only box.
        EXPECT_EXIT(
            {
                runtime_message_box = print_box;
                RT_STATEMENT(7, runtime_error(number));
                platform_exit(3);
            },
            testing::ExitedWithCode(0),
            "BOX\\[0\\]Critical Error #" + std::to_string(number) + "\\|Line:7/" + message + "\n");
    }
}

TEST(RuntimeError, CriticalErrorsEndAtOnceEvenWithAnErrorPending) {
    // Error 9 is still pending when 11 arrives, yet the box for 11 appears at once, with a caption
    // that carries no number.
    EXPECT_EXIT(
        {
            runtime_message_box = print_box;
            runtime_error(9);
            runtime_error(11);
            platform_exit(3);
        },
        testing::ExitedWithCode(0), "BOX\\[4096\\]Critical Error\\|Division by zero\n");
    // Error 507 is captioned "#7", which is 507 - 500.
    EXPECT_EXIT(
        {
            runtime_message_box = print_box;
            runtime_error(507);
            platform_exit(3);
        },
        testing::ExitedWithCode(0), "BOX\\[4096\\]Critical Error #7\\|Out of memory\n");
}

// An integer division left to the processor, which traps on a zero divisor (UBSan would
// report the division first, and 1 / x could be folded into a comparison).
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int
machine_divide(volatile int dividend, volatile int divisor) {
    return dividend / divisor;
}

TEST(RuntimeError, IntegerDivisionByZeroIsCriticalErrorEleven) {
    // runtime_routine_entry runs before the division; the processor's trap then ends in the
    // Division by zero box and exit 0, not death by a signal, which ExitedWithCode would reject.
    EXPECT_EXIT(
        {
            runtime_message_box = print_box;
            runtime_routine_entry();
            volatile int result = machine_divide(12345, 0);
            (void)result;
            platform_exit(3);
        },
        testing::ExitedWithCode(0), "BOX\\[4096\\]Critical Error\\|Division by zero\n");
}

// A main routine whose statement on line 16 fails, then loops in statements for ever.
[[noreturn]] void failing_main() {
    RT_STATEMENT(16, runtime_error(9));
    for (;;) RT_STATEMENT(17, platform_sleep_ms(1));
}

TEST(RuntimeError, NoEndsTheProcessWithCodeZero) {
    // Answering No gives the box style 4100 and a process that ends with 0.
    EXPECT_EXIT(
        {
            harness_init();
            runtime_message_box = print_box_answer_no;
            harness_run(failing_main, true);
            wait_for_exit();
        },
        testing::ExitedWithCode(0),
        "BOX\\[4100\\]Unhandled Error #9\\|Line:16/Subscript out of range/Continue\\?\n");
}

// Here harness_run's second argument is false, so the process goes on. No sets stop_requested, and
// bit 0 of threads_stopped shows the program thread has parked at a statement check.
TEST(RuntimeError, NoSetsStopRequestedAndParksTheProgramThread) {
    harness_init();
    harness_capture_boxes(BOX_RESULT_NO);
    harness_run(failing_main, false);
    ASSERT_TRUE(harness_wait_until([] { return (threads_stopped.load() & 1) != 0; }, 10000));
    EXPECT_EQ(stop_requested.load(), 1);
    ASSERT_EQ(harness_box_count(), 1);
    EXPECT_EQ(harness_box(0).caption, "Unhandled Error #9");
}

} // namespace
