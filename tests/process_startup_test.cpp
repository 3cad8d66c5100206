// process_startup_test.cpp - start-up: the choice of front end, command line, working
// directory, the timer thread.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/terminal/terminal.h"
#include "runtime/values/values.h"
#include "runtime/window/window.h"
#include "support/harness.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string command_text() {
    return std::string(reinterpret_cast<char*>(command_line->data),
                       static_cast<size_t>(command_line->length));
}

// ---------------------------------------------------------------------------------------------
// The choice of front end
// ---------------------------------------------------------------------------------------------

int display_asked = 0;
bool display_there = false;
bool fake_display_opens() {
    ++display_asked;
    return display_there;
}

// Each choice and the lines it writes on standard error: one for a refused or ignored
// variable, one for nowhere to play, none otherwise (an unset or empty variable says nothing).
TEST(FrontEndChoice, FollowsTheVariableThenTheDisplayThenTheTerminal) {
    struct Case {
        const char* variable;
        bool display;
        bool input_tty;
        bool output_tty;
        const FrontEnd* expected;
        bool display_asked;
        int lines; // on standard error
    };
    const Case cases[] = {
        {nullptr, true, true, true, &window_front_end, true, 0},
        {nullptr, false, true, true, &terminal_front_end, true, 0},
        {nullptr, false, true, false, nullptr, true, 1}, // output to a pipe: nowhere to play
        {nullptr, false, false, true, nullptr, true, 1}, // input from a pipe
        {nullptr, true, false, false, &window_front_end, true, 0},
        {"screen", false, false, false, nullptr, true, 2},
        {"", false, true, true, &terminal_front_end, true, 0},
        {"", true, true, true, &window_front_end, true, 0},
        {"terminal", true, true, true, &terminal_front_end, false, 0},
        {"terminal", false, false, true, nullptr, false, 1},
        {"window", false, true, true, &window_front_end, false, 0},
        {"screen", false, true, true, &terminal_front_end, true, 1}, // unknown: ignored
    };
    for (const Case& c : cases) {
        display_asked = 0;
        display_there = c.display;
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " display " +
                     std::to_string(c.display) + " tty " + std::to_string(c.input_tty) +
                     std::to_string(c.output_tty));
        testing::internal::CaptureStderr();
        EXPECT_EQ(
            runtime_choose_front_end(c.variable, fake_display_opens, c.input_tty, c.output_tty),
            c.expected);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(display_asked > 0, c.display_asked);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.lines) << said;
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

// The screen a program starts on grows to 80 x 50 for a row below its 25 rather than refusing
// it, as the screen a program starts on did.
TEST(Startup, TheFirstScreenGrowsForARowBelowIt) {
    harness_init();
    text_locate(40, 1, 0, 0, 0, 3); // row and column given
    EXPECT_EQ(pending_error.load(), 0u);
    const ImageRecord* page = image_record(page_list[0]);
    EXPECT_EQ(page->width, 80);
    EXPECT_EQ(page->height, 50);
    EXPECT_EQ(page->cursor_row, 40);
}

TEST(Startup, NoArgumentsGiveAnEmptyCommandLine) {
    harness_init();
    ASSERT_NE(command_line, nullptr);
    EXPECT_EQ(command_line->length, 0);
    EXPECT_EQ(command_line->is_temp, 0);
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments; // after the program's name, as the C library hands them
    const char* joined;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(StartupCommandLine, ArgumentsAreJoinedBySingleBlanks) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> texts = {"adv"};
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    harness_init(static_cast<int>(texts.size()), argv.data());
    EXPECT_EQ(command_text(), c.joined);
    EXPECT_EQ(command_line->is_temp, 0);
}

// One argument alone is the whole command line, as much as several joined.
INSTANTIATE_TEST_SUITE_P(Startup, StartupCommandLine,
                         testing::Values(CommandLineCase{"OneArgument", {"NORTH"}, "NORTH"},
                                         // "two words" was quoted on the command line.
                                         CommandLineCase{
                                             "TwoArguments", {"a", "two words"}, "a two words"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, WorkingDirectoryBecomesTheExecutablesFolder) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/"), 0); // started from another folder
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {HD_TESTS_BINARY_DIR "/process_cwd_program", "x", "y z"}));
    ASSERT_TRUE(child_wait(&child, 20000));
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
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
    // Permanent: no cleanup of temporaries may free them.
    EXPECT_EQ(empty_string->is_temp, 0);
    EXPECT_EQ(blank_string->is_temp, 0);
}

TEST(TimerThread, EndsOnExitAndSetsItsBit) {
    ASSERT_TRUE(platform_thread_start(runtime_timer_thread));
    exit_in_progress.store(1);
    runtime_wake(); // as the housekeeping thread does when it sets the flag
    ASSERT_TRUE(harness_wait_until([] { return threads_stopped.load() == 2; }, 10000));
}

} // namespace
