// game_e2e_test.cpp - the game in its real window under a private Xvfb: typed with xdotool, read
// back from grabs of the window by matching 8 x 16 cells against the font.
#include "support/xvfb.h"

#include "game/game.h"
#include "runtime/screen/screen.h"
#include "support/helpers.h"
#include "support/programs.h"
#include "support/window_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int DEADLINE_MS = 30000; // generous: the machine is shared with other builds
constexpr const char* END_PROMPT = "Press any key to continue";
constexpr uint32_t VGA_GREEN = 0x00AA00; // colour 2 of the default palette
const std::string intro_start = "It is the first week back at school";

class GameWindow : public GameWindowFixture {
  protected:
    // Starts the game (behind the given command prefix) and waits for its introduction.
    void launch(std::vector<std::string> argv = {}) {
        argv.push_back(game_path());
        ASSERT_TRUE(child_start(&child, argv));
        window = x_find_window("Untitled", program_start_ms(DEADLINE_MS));
        ASSERT_NE(window, 0u) << child_stderr(&child);
        // The introduction is on the screen once anything is drawn; where it stands is the
        // business of TheIntroductionStandsAtTheTop.
        ASSERT_TRUE(wait_rows([](const WindowRows& s) {
            return std::any_of(s.frame.begin(), s.frame.end(), [](uint32_t p) { return p != 0; });
        })) << last.dump();
    }

    // xdotool's name of a character's key.
    static std::string key_name(char c) {
        if (c == ' ') return "space";
        if (c == '\b') return "BackSpace";
        if (c == '\r') return "Return";
        return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }

    // Types text, waiting for each letter's echo on the prompt row.
    bool type(const std::string& text) {
        int row = last.prompt_row();
        return type_at_prompt(
            text, [&](char c) { return x_send_keys(window, {key_name(c)}); },
            [&](const std::string& echo) {
                return wait_rows([&](const WindowRows& s) { return s.row(row) == echo; });
            });
    }

    // Types a command and Enter and waits for the next turn's reader; with a location, the
    // turn must also show that location's description (a move's next turn). The command must
    // show on the prompt row (see reader_ready).
    bool command(const std::string& text, int location = 0) {
        const std::string description =
            location == 0 ? "" : text_of(room_passages[location - 1].lines[0]);
        return type(text) && x_send_keys(window, {"Return"}) && wait_rows([&](const WindowRows& s) {
                   return s.reader_ready() && (location == 0 || s.row(20) == description);
               });
    }

    // Presses a key (a digit: the command reader ignores it) until the condition holds; the
    // game's key waits show nothing when they begin.
    bool press_until(const std::function<bool()>& condition) {
        for (int attempt = 0; attempt < DEADLINE_MS / 300; ++attempt) {
            // A press that ends the program can make xdotool fail on the window it closed;
            // the process may take a while longer to end on a loaded machine, so a failed send
            // leaves the condition the whole deadline.
            bool sent = x_send_keys(window, {"5"});
            if (wait_until(condition, 300)) return true;
            if (!sent) return wait_until(condition, DEADLINE_MS);
        }
        return false;
    }

    // END's prompt on the bottom row, then a key ends the process with code 0.
    void expect_end() {
        ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.row(30) == END_PROMPT; }))
            << last.dump();
        ASSERT_TRUE(press_until([&] { return !child_running(&child); }));
        ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
        EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
    }

    // Leaves the introduction and checks the first turn's screen.
    void first_turn() {
        ASSERT_TRUE(x_send_keys(window, {"space"}));
        ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.reader_ready(); })) << last.dump();
        expect_first_turn_rows([&](int n) { return last.row(n); });
    }

    void walk_to_the_lab() {
        ::walk_to_the_lab([&](const char* step, int location) { return command(step, location); },
                          [&] { return last.dump(); });
        if (HasFatalFailure()) return;
        EXPECT_EQ(last.row(20), text_of(room_passages[8].lines[0]));
        EXPECT_EQ(last.row(15).substr(36, 5), "W +  ");
    }

    // The ending's lines, each drawn in green. They are printed a line at a time: the ending
    // is shown once every line is.
    void expect_ending(const GamePassage& ending) {
        ASSERT_TRUE(wait_rows([&](const WindowRows& s) {
            return rows_show_passage([&](int n) { return s.row(n); }, ending, 1);
        })) << last.dump();
        for (int i = 0; i < ending.count; ++i) EXPECT_EQ(last.row(i + 1), text_of(ending.lines[i]));
        size_t lit = std::count(last.frame.begin(), last.frame.begin() + 640 * 48, VGA_GREEN);
        EXPECT_GT(lit, 1000u) << "the ending text is not green";
    }
};

// The first screen the window shows: the introduction from row 3, under two empty rows.
TEST_F(GameWindow, TheIntroductionStandsAtTheTop) {
    launch();
    ASSERT_TRUE(wait_rows([](const WindowRows& s) {
        return rows_show_passage([&](int n) { return s.row(n); }, intro_passage, 3);
    })) << last.dump();
    for (int i = 0; i < intro_passage.count; ++i)
        EXPECT_EQ(last.row(i + 3), text_of(intro_passage.lines[i]));
    first_turn();
}

// Closing the window while the introduction waits for its key ends the game with code 0.
TEST_F(GameWindow, ClosingAtTheIntroductionEndsWithCodeZero) {
    launch();
    ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.row(3).rfind(intro_start, 0) == 0; }))
        << last.dump();
    ASSERT_TRUE(x_send_close(window));
    ASSERT_TRUE(child_wait(&child, DEADLINE_MS));
    EXPECT_EQ(child.exit_code, 0) << child_stderr(&child);
}

// The thread that leaves last unmaps the whole process; one kept at the lowest priority by a
// library (Mesa's shader cache thread is one) made the end wait for it on a busy machine.
TEST_F(GameWindow, NoThreadRunsBelowNormalPriority) {
    launch();
    ASSERT_TRUE(wait_rows([](const WindowRows& s) { return s.row(3).rfind(intro_start, 0) == 0; }))
        << last.dump();
    std::string tasks = "/proc/" + std::to_string(child.pid) + "/task";
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A thread that ended between the listing and the read leaves nothing to judge.
        if (stat.rfind(')') == std::string::npos) continue;
        // The fields after the name in parentheses, from the third on: nice is the 19th field
        // and the scheduling policy the 41st.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
        ASSERT_GT(field.size(), 38u) << stat;
        EXPECT_EQ(field[16], "0") << "nice: " << stat;
        EXPECT_EQ(field[38], "0") << "policy: " << stat;
        ++threads;
    }
    EXPECT_GT(threads, 3);
}

TEST_F(GameWindow, WinningEndsWithTheGreenTextAndCodeZero) {
    launch();
    first_turn();
    std::string first = last.countdown();
    ASSERT_TRUE(wait_rows([&](const WindowRows& s) {
        return !s.countdown().empty() && s.countdown() != first;
    })) << "the time left does not change: "
        << first;
    walk_to_the_lab();
    ASSERT_TRUE(type("sit down and use floppy") && x_send_keys(window, {"Return"}));
    expect_ending(won_passage);
    expect_end();
}

TEST_F(GameWindow, ReturningToClassEndsWithCodeZero) {
    launch();
    first_turn();
    walk_to_the_lab();
    ASSERT_TRUE(type("return to class") && x_send_keys(window, {"Return"}));
    expect_ending(returned_passage);
    expect_end();
}

TEST_F(GameWindow, QuittingEndsWithCodeZero) {
    launch();
    first_turn();
    ASSERT_TRUE(command("n", 2)) << last.dump();
    EXPECT_EQ(last.row(20), "The hall is quite and not a soul in sight.");
    EXPECT_EQ(last.row(15).substr(36, 5), "  + E");
    EXPECT_EQ(last.row(16), std::string(38, ' ') + "S");
    ASSERT_TRUE(type("quit") && x_send_keys(window, {"Return"}));
    expect_end();
}

// The ten minutes run forty times faster under faketime, which the game's clock follows.
TEST_F(GameWindow, RunningOutOfTimeEndsWithCodeZero) {
    launch({"/usr/bin/faketime", "-f", "+0 x40"});
    first_turn();
    ASSERT_TRUE(wait_rows(
        [](const WindowRows& s) { return s.row(1) == text_of(timeout_passage.lines[0]); }, 60000))
        << last.dump();
    EXPECT_EQ(last.row(2), text_of(timeout_passage.lines[1]));
    EXPECT_EQ(last.row(3), text_of(timeout_passage.lines[2]));
    expect_end();
}

// Under a window manager: Alt+Tab to another window and back in the middle of a turn. Alt went
// down in the game's window and its release to the manager; were Alt still held, the letters
// typed back in the game would be Alt+letters, which the reader ignores, and Enter Alt+Enter:
// no command could be taken while the clock runs.
class GameWindowManaged : public GameWindow {
  protected:
    void SetUp() override {
        GameWindow::SetUp();
        ASSERT_TRUE(x_start_manager(&manager, DEADLINE_MS)) << child_stderr(&manager);
        other_window = x_start_other_client(&other, DEADLINE_MS);
        ASSERT_NE(other_window, 0ul) << child_stderr(&other);
    }
    ChildProcess manager;
    ChildProcess other; // a second client to switch to
    unsigned long other_window = 0;
};

TEST_F(GameWindowManaged, ACommandIsTakenAfterAltTabAwayAndBack) {
    launch();
    first_turn();
    ASSERT_TRUE(x_alt_tab(window, other_window, DEADLINE_MS)) << child_stderr(&manager);
    ASSERT_TRUE(command("n", 2)) << last.dump();
    EXPECT_EQ(last.row(20), "The hall is quite and not a soul in sight.");
}

} // namespace
