// faults_e2e_test.cpp - the game closed at many moments of play, error boxes with the window
// open, and the X server going away, all in real windows under a private Xvfb.
//
// Closing the window must end the process with 0 soon after the close, whatever the program
// is doing: the housekeeping thread can only end it once the program thread has parked at an
// event check, so every wait of the game has to reach one.
#include "support/xvfb.h"

#include "game/game.h"
#include "runtime/screen/screen.h"

#include "support/helpers.h"
#include "support/programs.h"
#include "support/window_rows.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <vector>

namespace {

// For reaching a moment, and for the end after a close: the machine is shared. How soon the
// process ends after a close is a figure of the idle benchmark (tools/bench-idle.sh), not a
// pass mark here, where sanitizers and a loaded machine stretch it.
constexpr int DEADLINE_MS = 30000;
constexpr const char* END_PROMPT = "Press any key to continue";

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What the child wrote to standard output, its lines ended with a line feed alone (a Windows
// program's text output ends them with a carriage return too).
std::string output_lines(const ChildProcess* child) {
    std::string text = child_stdout(child);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string first_line(const GamePassage& passage) {
    return std::string(passage.lines[0].text, static_cast<size_t>(passage.lines[0].length));
}

// ThreadSanitizer sleeps a second in every exiting process by default, to catch races at exit;
// that sleep is not the game's, and while it lasts the game's other threads run on against a
// gone X server. The children started from here exit without it.
void exit_without_sanitizer_sleep() {
    const char* options = getenv("TSAN_OPTIONS");
    std::string value = options != nullptr ? std::string(options) + ":" : "";
    setenv("TSAN_OPTIONS", (value + "atexit_sleep_ms=0").c_str(), 1);
}

// What a step waits for after its keys: some row starting with a literal or with the first
// line of a passage of the game (read when the step runs: the game's texts are other
// globals), and, with ready, the command reader waiting with an empty prompt and the time left
// shown (keys typed before it starts are thrown away, so a command waits for it).
struct Wait {
    const char* literal = nullptr;
    const GamePassage* passage = nullptr;
    bool ready = false;

    bool nothing() const { return literal == nullptr && passage == nullptr && !ready; }
    std::string text() const {
        if (passage != nullptr) return first_line(*passage);
        return literal != nullptr ? literal : "";
    }
};

const Wait NOTHING = {};
const Wait READY = {nullptr, nullptr, true};
Wait shows(const char* literal) {
    return Wait{literal, nullptr, false};
}
Wait shows(const GamePassage& passage, bool ready = false) {
    return Wait{nullptr, &passage, ready};
}

bool screen_shows(const std::vector<std::string>& rows, const Wait& wait) {
    if (rows.empty() || (wait.ready && !rows_show_reader_waiting(rows))) return false;
    std::string text = wait.text();
    if (text.empty()) return true;
    for (const std::string& row : rows) {
        if (row.rfind(text, 0) == 0) return true;
    }
    return false;
}

// One step of a key script: keys typed (xdotool key names, one call) or one key pressed and
// held down, then what the screen must show before the next step.
struct Step {
    std::vector<std::string> keys;
    Wait wait;
    bool hold = false;
};

// A moment of play and the script that reaches it.
struct Moment {
    const char* name;
    std::vector<Step> script;
};

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << moment.name;
}

std::vector<std::string> letters(const std::string& text) {
    std::vector<std::string> keys;
    for (char c : text) keys.push_back(c == ' ' ? "space" : std::string(1, c));
    return keys;
}

// A command typed with Enter.
Step command(const std::string& text, const Wait& wait) {
    std::vector<std::string> keys = letters(text);
    keys.push_back("Return");
    return Step{keys, wait};
}

// From the introduction to the first turn's reader.
const Step START = {{"space"}, READY};
const Wait HELP = shows("HERE ARE SOME BASIC COMMANDS");

// START, the moves from location 1 to location 7, where the teacher stands, and last.
std::vector<Step> at_the_teacher(const Step& last) {
    const char* moves[] = {"n", "e", "e", "s", "e", "s"};
    std::vector<Step> steps = {START};
    for (int i = 0; i < 6; ++i)
        steps.push_back(command(moves[i], shows(room_passages[i + 1], true)));
    steps.push_back(last);
    return steps;
}

const std::vector<Moment> MOMENTS = {
    {"RightAfterTheWindowAppears", {}},
    {"DuringTheIntroduction", {{{}, shows(intro_passage)}}},
    {"PausedInTheIntroduction", {{{}, shows(intro_passage)}, {{"Pause"}, NOTHING}}},
    {"WhileTheReaderWaits", {START}},
    {"WhileTypingACommand", {START, {{"n", "o", "r"}, shows("> NOR")}}},
    {"WithAKeyHeldDown", {START, {{"w"}, shows("> W"), true}}},
    {"RightAfterEnter", {START, {{"n", "Return"}, NOTHING}}},
    {"AfterAMove", {START, command("n", shows(room_passages[1], true))}},
    {"WhileTheReaderWorksOffABacklog",
     {START, {letters("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz"), shows("> A")}}},
    {"PausedWhileTheReaderWaits", {START, {{"Pause"}, NOTHING}}},
    {"InTheHelpScreenSleep", {START, command("help", HELP)}},
    {"InTheHelpScreenAfterItsFirstKey", {START, command("help", HELP), {{"5"}, NOTHING}}},
    {"PausedInTheHelpScreen", {START, command("help", HELP), {{"Pause"}, NOTHING}}},
    {"InTheInventoryScreen", {START, command("i", shows("INVENTORY..."))}},
    {"InTheFloppyScreen", {START, command("examine floppy", shows(floppy_passage))}},
    {"InTheTeacherReplyScreen",
     at_the_teacher(command("talk to mr kern", shows(teacher_reply_passage)))},
    {"InTheTeacherDescriptionScreen",
     at_the_teacher(command("examine teacher", shows(teacher_description_passage)))},
    {"InTheCoffeeScreen", at_the_teacher(command("throw coffee", shows(coffee_passage)))},
    {"DuringEndsPrompt", {START, command("q", shows(END_PROMPT))}},
    {"PausedDuringEndsPrompt", {START, command("q", shows(END_PROMPT)), {{"Pause"}, NOTHING}}},
    {"ClosedTwice", {{{}, shows(intro_passage)}}},
};

class ClosingTheWindow : public testing::TestWithParam<Moment> {
  protected:
    XvfbServer server;
    ChildProcess child;
    unsigned long window = 0;
    std::vector<std::string> last; // the latest grab, for failure messages

    void SetUp() override {
        exit_without_sanitizer_sleep();
        ASSERT_TRUE(xvfb_start(&server));
        font_init_metrics();
        font_init_glyphs();
    }

    bool wait_for(const Wait& wait) {
        return wait_until([&] { return screen_shows(last = window_rows_grab(window).rows, wait); },
                          DEADLINE_MS);
    }

    void run(const Step& step) {
        if (step.hold) {
            ASSERT_TRUE(x_send_key_edge(window, step.keys[0], true));
        } else if (!step.keys.empty()) {
            ASSERT_TRUE(x_send_keys(window, step.keys));
        }
        if (!step.wait.nothing()) {
            ASSERT_TRUE(wait_for(step.wait))
                << "waiting for " << step.wait.text() << (step.wait.ready ? " (ready)" : "") << "\n"
                << rows_dump(last);
        }
    }
};

// The close reaches the game at the moment the script leads to; the process ends by itself
// with 0, without a sanitizer report.
TEST_P(ClosingTheWindow, EndsTheProcessWithZeroSoonAfterTheClose) {
    const Moment& moment = GetParam();
    ASSERT_TRUE(child_start(&child, {game_path()}));
    window = x_find_window("Untitled", program_start_ms(DEADLINE_MS));
    ASSERT_NE(window, 0u) << child_stderr(&child);
    for (const Step& step : moment.script) {
        run(step);
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(child_running(&child)) << "the game ended before the close";
    int64_t closed_at = now_ms();
    ASSERT_TRUE(x_send_close(window));
    if (std::string(moment.name) == "ClosedTwice") x_send_close(window); // may be gone already
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS)) << "still running after the close";
    int64_t took = now_ms() - closed_at;
    printf("close at %s: exit %d after %lld ms\n", moment.name, child.exit_code,
           static_cast<long long>(took));
    RecordProperty("close_to_exit_ms", static_cast<int>(took));
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_FALSE(has_sanitizer_report(child_stderr(&child))) << child_stderr(&child);
}

INSTANTIATE_TEST_SUITE_P(Moments, ClosingTheWindow, testing::ValuesIn(MOMENTS),
                         [](const testing::TestParamInfo<Moment>& info) {
                             return std::string(info.param.name);
                         });

// The error program's window and its box; both found, or the test fails.
struct ErrorRun {
    ChildProcess child;
    unsigned long window = 0;
    unsigned long box = 0;
};

void start_error_program(ErrorRun* run) {
    ASSERT_TRUE(child_start(&run->child, {test_program_path("fault_error_window"), "9"}));
    run->window = x_find_window("Untitled", program_start_ms(DEADLINE_MS));
    ASSERT_NE(run->window, 0u) << child_stderr(&run->child);
    run->box = x_find_window("Unhandled Error #9", DEADLINE_MS);
    ASSERT_NE(run->box, 0u) << child_stderr(&run->child);
}

// The box holds the program thread on its statement, so a close cannot end the process before
// the box is answered; whichever answer, the process then ends with 0 without going on.
TEST(ErrorBoxWithTheWindow, ClosingTheWindowDuringTheBoxEndsOnceTheBoxIsAnswered) {
    exit_without_sanitizer_sleep();
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        ErrorRun run;
        start_error_program(&run);
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(x_send_close(run.window));
        EXPECT_TRUE(child_running(&run.child)) << "ended with the box still open";
        int64_t answered_at = now_ms();
        ASSERT_TRUE(x_send_keys(run.box, {answer}));
        ASSERT_TRUE(child_wait(&run.child, DEADLINE_MS));
        int64_t took = now_ms() - answered_at;
        printf("close during the box, answered %s: exit %d %lld ms after the answer\n", answer,
               run.child.exit_code, static_cast<long long>(took));
        EXPECT_EQ(run.child.exit_code, 0);
        // After Yes the next statement may run before the event check parks the thread.
        std::string out = output_lines(&run.child);
        EXPECT_TRUE(out == "ready\n" || (out == "ready\ncontinued\n" && answer[0] == 'y')) << out;
        EXPECT_FALSE(has_sanitizer_report(child_stderr(&run.child))) << child_stderr(&run.child);
    }
}

// The program raises its error at once, while the window is still being made; the box waits
// for the window, so the player never sees a box with no game behind it, and an X server lost
// while the box is up finds the window past its graphics set-up (XServerGoingAway below).
TEST(ErrorBoxWithTheWindow, AnErrorAtStartUpOpensItsBoxOverTheMadeWindow) {
    exit_without_sanitizer_sleep();
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {test_program_path("fault_error_window"), "9"}));
    ASSERT_NE(x_find_window("Unhandled Error #9", program_start_ms(DEADLINE_MS), false), 0u)
        << child_stderr(&child);
    EXPECT_NE(x_find_window("Untitled", 0, false), 0u) << "the box came before the window";
    child_kill(&child);
}

TEST(ErrorBoxWithTheWindow, NoEndsTheProgramAndYesGoesOn) {
    XvfbServer server;
    ASSERT_TRUE(xvfb_start(&server));
    {
        ErrorRun run;
        start_error_program(&run);
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(x_send_keys(run.box, {"n"}));
        ASSERT_TRUE(child_wait(&run.child, DEADLINE_MS));
        EXPECT_EQ(run.child.exit_code, 0);
        EXPECT_EQ(output_lines(&run.child), "ready\n");
        EXPECT_FALSE(has_sanitizer_report(child_stderr(&run.child)));
    }
    {
        // Yes: the program goes on to its key wait; a key there ends it through END.
        ErrorRun run;
        start_error_program(&run);
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(x_send_keys(run.box, {"y"}));
        ASSERT_TRUE(wait_until([&] { return output_lines(&run.child) == "ready\ncontinued\n"; },
                               DEADLINE_MS));
        ASSERT_TRUE(x_send_keys(run.window, {"a"}));
        font_init_metrics();
        font_init_glyphs();
        ASSERT_TRUE(wait_until(
            [&] {
                std::vector<std::string> rows = window_rows_grab(run.window).rows;
                return !rows.empty() && rows[29] == END_PROMPT;
            },
            DEADLINE_MS));
        // END throws away keys typed before its prompt was up, so press until one ends the
        // program; the last press may make xdotool fail on the window it closed.
        ASSERT_TRUE(wait_until(
            [&] {
                x_send_keys(run.window, {"b"});
                return child_wait(&run.child, 300);
            },
            DEADLINE_MS));
        EXPECT_EQ(run.child.exit_code, 0);
        EXPECT_FALSE(has_sanitizer_report(child_stderr(&run.child)));
    }
}

// The X server going away is the toolkit's fatal error: the process ends with 1 instead of
// crashing in exit handlers or hanging, whether the game plays or a box is open.
TEST(XServerGoingAway, EndsTheProcessWithOne) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        const char* window_title;
    };
    const Case cases[] = {
        {"game", {game_path()}, "Untitled"},
        {"error box", {test_program_path("fault_error_window"), "9"}, "Unhandled Error #9"},
    };
    exit_without_sanitizer_sleep();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        ASSERT_TRUE(xvfb_start(&server));
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, c.argv));
        ASSERT_NE(x_find_window(c.window_title, DEADLINE_MS), 0u) << child_stderr(&child);
        int64_t killed_at = now_ms();
        kill(server.pid, SIGKILL);
        xvfb_stop(&server);
        ASSERT_TRUE(child_wait(&child, DEADLINE_MS)) << "hangs without its X server";
        printf("X server gone (%s): exit %d after %lld ms\n", c.name, child.exit_code,
               static_cast<long long>(now_ms() - killed_at));
        EXPECT_EQ(child.exit_code, 1) << child_stderr(&child);
        EXPECT_FALSE(has_sanitizer_report(child_stderr(&child))) << child_stderr(&child);
    }
}

} // namespace
