// frame_startup_test.cpp - start-up: command line, working directory, the timer thread.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Reads exactly command_line->length bytes, so the comparison needs no terminator in data and
// never includes one.
std::string command_text() {
    return std::string(reinterpret_cast<char*>(command_line->data),
                       static_cast<size_t>(command_line->length));
}

TEST(Startup, NoArgumentsGiveAnEmptyCommandLine) {
    harness_init();
    ASSERT_NE(command_line, nullptr);
    EXPECT_EQ(command_line->length, 0);
    EXPECT_EQ(command_line->is_temp, 0);
}

TEST(Startup, ArgumentsAreJoinedBySingleBlanks) {
    // As the C library hands them over: "two words" was quoted on the command line.
    char program[] = "adv";
    char first[] = "a";
    char second[] = "two words";
    char* argv[] = {program, first, second, nullptr};
    // argc is 3 because it counts the program name, which is left out: the text is "a", one blank,
    // then "two words" with its own inner blank kept.
    harness_init(3, argv);
    EXPECT_EQ(command_text(), "a two words");
    EXPECT_EQ(command_line->is_temp, 0);
}

TEST(Startup, WorkingDirectoryBecomesTheExecutablesFolder) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Starting the child from "/" means its working directory can only match the binary folder if
    // start-up changed it.
    ASSERT_EQ(chdir("/"), 0); // started from another folder
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {HD_TESTS_BINARY_DIR "/frame_cwd_program", "x", "y z"}));
    ASSERT_TRUE(child_wait(&child, 20000));
    // The original folder is restored before the remaining checks so that later tests do not run
    // from "/".
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
    // Comparing against realpath keeps a symbolic link in HD_TESTS_BINARY_DIR from making the same
    // folder look different.
    char* real = realpath(HD_TESTS_BINARY_DIR, nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(child_stdout(&child), "cwd=" + std::string(real) + "\ncommand=[x y z]\n");
    free(real);
}

TEST(Startup, StartupReservesTheTopOfTheLowSegmentAndMakesThePermanentStrings) {
    harness_init();
    EXPECT_EQ(empty_string->length, 0);
    ASSERT_EQ(blank_string->length, 1);
    EXPECT_EQ(blank_string->data[0], ' ');
    EXPECT_EQ(empty_string->in_low_area, 1);
    EXPECT_EQ(blank_string->in_low_area, 1);
}

TEST(TimerThread, EndsOnExitAndSetsItsBit) {
    ASSERT_TRUE(platform_thread_start(runtime_timer_thread));
    exit_in_progress.store(1);
    runtime_wake(); // as the housekeeping thread does when it sets the flag
    // The value must be exactly 2, so the timer thread's bit is set and no other thread's is.
    ASSERT_TRUE(harness_wait_until([] { return threads_stopped.load() == 2; }, 10000));
}

} // namespace
