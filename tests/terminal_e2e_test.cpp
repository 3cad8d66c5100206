// terminal_e2e_test.cpp - the game in a real terminal without an X display: a pane of a private
// tmux server, typed with send-keys and read back with capture-pane.
#include "support/helpers.h"
#include "support/thread_times.h"
#include "support/tmux.h"
#include "support/window_rows.h"
#include "support/xvfb.h"

#include "game/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <sys/syscall.h>

namespace {

constexpr int DEADLINE_MS = 30000; // generous: the machine is shared with other builds
constexpr int COLUMNS = 100;       // the pane is larger than the game's 80 x 30 screen
constexpr int ROWS = 40;
constexpr const char* END_PROMPT = "Press any key to continue";
constexpr const char* BEFORE_THE_GAME = "before the game";
constexpr const char* AFTER_THE_GAME = "after the game";
const std::string intro_start = "It is the first week back at school";

std::string game_path() {
    const char* other = std::getenv("HD_GAME");
    return other != nullptr && *other != '\0' ? other : HD_BINARY_DIR "/hallway-dash";
}

// True when a row captured with its colours begins with the passage's first word drawn in the
// foreground colour the SGR parameters name (tmux may set other attributes around it).
bool starts_in_colour(const std::string& row, const std::string& sgr, const GamePassage& passage) {
    std::string first = text_of(passage.lines[0]);
    first = first.substr(0, first.find(' '));
    const std::string any = "(\\x1b\\[[0-9;]*m)*";
    return std::regex_search(row, std::regex("^" + any + "\\x1b\\[" + sgr + "m" + any + first));
}

// One capture of the pane, as the game's 30 rows (trailing blanks removed).
struct Screen {
    std::vector<std::string> rows;

    const std::string& row(int number) const {
        static const std::string none;
        return number < 1 || static_cast<size_t>(number) > rows.size() ? none : rows[number - 1];
    }
    // Row 2 columns 32 to 42, when they hold the time left.
    std::string countdown() const { return countdown_in(row(2)); }
    int prompt_row() const {
        for (int number = 14; number <= 30; ++number) {
            if (row(number).rfind(">", 0) == 0) return number;
        }
        return 0;
    }
    // Between turns: the reader waits for a new command (one capture is one moment). The
    // pane is taller than the game's 30 rows, which stand at its top.
    bool reader_ready() const {
        if (rows.size() < GAME_TEXT_ROWS) return false;
        return rows_show_reader_waiting({rows.begin(), rows.begin() + GAME_TEXT_ROWS});
    }
    std::string dump() const { return rows_dump(rows); }
};

class GameTerminal : public testing::Test {
  protected:
    TmuxPane pane;
    Screen last;                                   // the latest capture, for failure messages
    std::string program = "'" + game_path() + "'"; // what launch starts, and arguments

    // Starts the game in a 100 x 40 pane, without DISPLAY, from a shell that notes the
    // terminal's settings before and after it, and its exit code; the shell then waits, so
    // that the pane shows what the game left behind. environment: more VAR=value words;
    // prefix: a command the game runs under; shell_first: what the shell does first.
    // options: tmux's global options for the pane.
    void launch(const std::string& environment = "", int columns = COLUMNS, int rows = ROWS,
                const std::string& prefix = "", const std::string& shell_first = "",
                const std::vector<std::string>& options = {}) {
        std::string f = "\"$HD_FOLDER\"";
        std::string script = shell_first + "stty -a > " + f + "/before; echo " +
                             std::string(BEFORE_THE_GAME) +
                             "; env -u DISPLAY -u HALLWAY_DASH_DISPLAY " + environment + " " +
                             prefix + " " + program + " 2> " + f + "/stderr; echo $? > " + f +
                             "/code.new; echo " + std::string(AFTER_THE_GAME) + "; stty -a > " + f +
                             "/after; mv " + f + "/code.new " + f + "/code; read line";
        ASSERT_TRUE(tmux_start(&pane, columns, rows, script, options));
    }

    Screen capture(bool colours = false) {
        Screen screen;
        screen.rows = tmux_rows(pane, colours);
        return screen;
    }

    bool wait_screen(const std::function<bool(const Screen&)>& condition,
                     int timeout_ms = DEADLINE_MS) {
        return wait_until([&] { return condition(last = capture()); }, timeout_ms);
    }

    void wait_introduction() {
        ASSERT_TRUE(wait_screen([](const Screen& s) {
            return s.row(3).rfind(intro_start, 0) == 0;
        })) << last.dump()
            << "standard error: " << tmux_file(pane, "stderr")
            << "exit code: " << tmux_file(pane, "code");
    }

    static std::string key_name(char c) {
        if (c == ' ') return "Space";
        return std::string(1, c);
    }

    // Types text, waiting for each letter's echo on the prompt row.
    bool type(const std::string& text) {
        int row = last.prompt_row();
        return type_at_prompt(
            text, [&](char c) { return tmux_send(pane, {key_name(c)}); },
            [&](const std::string& echo) {
                return wait_screen([&](const Screen& s) { return s.row(row) == echo; });
            });
    }

    // Types a command and Enter and waits for the next turn's reader (at the location, when
    // given: its description then shows too).
    bool command(const std::string& text, int location = 0) {
        const std::string description =
            location == 0 ? "" : text_of(room_passages[location - 1].lines[0]);
        return type(text) && tmux_send(pane, {"Enter"}) && wait_screen([&](const Screen& s) {
                   return s.reader_ready() && (location == 0 || s.row(20) == description);
               });
    }

    void first_turn() {
        ASSERT_TRUE(tmux_send(pane, {"Space"}));
        ASSERT_TRUE(wait_screen([](const Screen& s) { return s.reader_ready(); })) << last.dump();
        expect_first_turn_rows([&](int n) { return last.row(n); });
    }

    void walk_to_the_lab() {
        ::walk_to_the_lab([&](const char* step, int location) { return command(step, location); },
                          [&] { return last.dump(); });
        if (HasFatalFailure()) return;
        EXPECT_EQ(last.row(20), text_of(room_passages[8].lines[0]));
    }

    // From the introduction: the first turn, the walk to the lab and back to class; *row is
    // then the ending's first row with its colours.
    void return_to_class(std::string* row) {
        ASSERT_NO_FATAL_FAILURE(first_turn());
        ASSERT_NO_FATAL_FAILURE(walk_to_the_lab());
        ASSERT_TRUE(type("return to class") && tmux_send(pane, {"Enter"}));
        ASSERT_NO_FATAL_FAILURE(expect_ending(returned_passage));
        *row = capture(true).row(1);
    }

    // The ending is printed a line at a time: it is shown once every line is.
    void expect_ending(const GamePassage& ending) {
        ASSERT_TRUE(wait_screen([&](const Screen& s) {
            return rows_show_passage([&](int n) { return s.row(n); }, ending, 1);
        })) << last.dump();
        for (int i = 0; i < ending.count; ++i) EXPECT_EQ(last.row(i + 1), text_of(ending.lines[i]));
    }

    // Presses a digit (the game's key waits show nothing when they begin) until the game has
    // ended. Returns the number of presses it took; 0 when it did not end.
    int press_until_ended() {
        for (int presses = 1; presses <= DEADLINE_MS / 300; ++presses) {
            tmux_send(pane, {"5"});
            if (wait_until([&] { return !tmux_file(pane, "code").empty(); }, 300)) return presses;
        }
        return 0;
    }

    // The game's exit code was 0 and the terminal is as the shell found it: the same settings,
    // and the shell's own screen, not the game's, in the pane.
    void expect_clean_end() {
        ASSERT_TRUE(wait_until([&] { return !tmux_file(pane, "code").empty(); }, DEADLINE_MS))
            << last.dump();
        EXPECT_EQ(tmux_file(pane, "code"), "0\n") << tmux_file(pane, "stderr");
        EXPECT_FALSE(has_sanitizer_report(tmux_file(pane, "stderr"))) << tmux_file(pane, "stderr");
        EXPECT_EQ(tmux_file(pane, "after"), tmux_file(pane, "before"));
        EXPECT_TRUE(wait_screen([](const Screen& s) { return s.row(1) == BEFORE_THE_GAME; }))
            << last.dump();
    }

    void expect_end() {
        ASSERT_TRUE(wait_screen([](const Screen& s) { return s.row(30) == END_PROMPT; }))
            << last.dump();
        ASSERT_NE(press_until_ended(), 0);
        ASSERT_NO_FATAL_FAILURE(expect_clean_end());
    }
};

// The introduction, room 1's compass and description, and typing with Backspace.
TEST_F(GameTerminal, TheFirstTurnShowsAndTakesKeysAsInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    // The introduction is printed a line at a time: it is shown once its last line is.
    ASSERT_TRUE(wait_screen([](const Screen& s) {
        return rows_show_passage([&](int n) { return s.row(n); }, intro_passage, 3);
    })) << last.dump();
    for (int i = 0; i < intro_passage.count; ++i)
        EXPECT_EQ(last.row(i + 3), text_of(intro_passage.lines[i]));
    ASSERT_NO_FATAL_FAILURE(first_turn());
    int prompt = last.prompt_row();
    ASSERT_TRUE(type("nx"));
    ASSERT_TRUE(tmux_send(pane, {"BSpace"}));
    ASSERT_TRUE(wait_screen([&](const Screen& s) { return s.row(prompt) == "> N"; }))
        << last.dump();
    std::string first = last.countdown();
    ASSERT_TRUE(wait_screen([&](const Screen& s) {
        return !s.countdown().empty() && s.countdown() != first;
    })) << "the time left does not change: "
        << first;
}

// Ctrl+C at the prompt is Ctrl+Break: the game ends with 0 and the terminal is as it was.
TEST_F(GameTerminal, CtrlCEndsWithCodeZeroAndGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    ASSERT_TRUE(tmux_send(pane, {"C-c"}));
    ASSERT_NO_FATAL_FAILURE(expect_clean_end());
}

// The first key after HELP only ends its wait; leaving the help screen takes a second.
TEST_F(GameTerminal, TheHelpScreenTakesTwoKeys) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    ASSERT_TRUE(type("help") && tmux_send(pane, {"Enter"}));
    ASSERT_TRUE(wait_screen([](const Screen& s) {
        return s.row(1) == "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME..." &&
               s.row(13) == "PRESS ANY KEY...";
    })) << last.dump();
    int presses = 0;
    for (; presses < DEADLINE_MS / 300 && !last.reader_ready(); ++presses) {
        ASSERT_TRUE(tmux_send(pane, {"5"}));
        wait_screen([](const Screen& s) { return s.reader_ready(); }, 300);
    }
    ASSERT_TRUE(last.reader_ready()) << last.dump();
    EXPECT_GE(presses, 2);
    EXPECT_EQ(last.row(20), text_of(room_passages[0].lines[0]));
}

// With COLORTERM=truecolor the ending's green is the palette's own.
TEST_F(GameTerminal, WinningShowsTheGreenTextAndEndsWithCodeZero) {
    ASSERT_NO_FATAL_FAILURE(launch("COLORTERM=truecolor"));
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    ASSERT_NO_FATAL_FAILURE(walk_to_the_lab());
    ASSERT_TRUE(type("sit down and use floppy") && tmux_send(pane, {"Enter"}));
    ASSERT_NO_FATAL_FAILURE(expect_ending(won_passage));
    std::string row = capture(true).row(1);
    EXPECT_TRUE(starts_in_colour(row, "38;2;0;170;0", won_passage)) << row;
    ASSERT_NO_FATAL_FAILURE(expect_end());
}

// Without COLORTERM the green is the nearest of the terminal's sixteen colours.
TEST_F(GameTerminal, ReturningToClassEndsInSixteenColours) {
    ASSERT_NO_FATAL_FAILURE(launch("COLORTERM="));
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    std::string row;
    ASSERT_NO_FATAL_FAILURE(return_to_class(&row));
    EXPECT_TRUE(starts_in_colour(row, "32", returned_passage)) << row;
    EXPECT_EQ(row.find("38;2"), std::string::npos) << row;
    ASSERT_NO_FATAL_FAILURE(expect_end());
}

// An 8-colour terminal (TERM=xterm without COLORTERM, what many terminals and most SSH
// sessions give) shows the game's colours through terminfo's setaf: grey text, the green of
// the ending, nothing bright or 24-bit it could not show.
TEST_F(GameTerminal, AnEightColourTerminalShowsTheGamesColours) {
    ASSERT_NO_FATAL_FAILURE(launch("TERM=xterm COLORTERM="));
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    std::string intro = capture(true).row(3);
    EXPECT_TRUE(starts_in_colour(intro, "37", intro_passage)) << intro;
    std::string row;
    ASSERT_NO_FATAL_FAILURE(return_to_class(&row));
    EXPECT_TRUE(starts_in_colour(row, "32", returned_passage)) << row;
    for (const std::string& shown : capture(true).rows) {
        EXPECT_EQ(shown.find("38;2"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\x1b[9"), std::string::npos) << shown;
    }
    ASSERT_NO_FATAL_FAILURE(expect_end());
}

// A pasted route, one command a line, reaches the lab every time, bracketed or not: the game
// empties its key buffers before each prompt, and no key of the paste may go meanwhile.
TEST_F(GameTerminal, APastedRouteReachesTheLab) {
    const std::string lab = text_of(room_passages[8].lines[0]);
    for (bool bracketed : {true, false}) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(std::string(bracketed ? "bracketed" : "not bracketed") + ", attempt " +
                         std::to_string(attempt));
            ASSERT_NO_FATAL_FAILURE(launch());
            ASSERT_NO_FATAL_FAILURE(wait_introduction());
            ASSERT_NO_FATAL_FAILURE(first_turn());
            ASSERT_TRUE(tmux_paste(pane, "n\ne\ne\ns\ne\ns\ne\ne\n", bracketed));
            EXPECT_TRUE(wait_screen([&](const Screen& s) {
                return s.reader_ready() && s.row(20) == lab;
            })) << last.dump();
            ASSERT_TRUE(tmux_send(pane, {"C-c"}));
            ASSERT_NO_FATAL_FAILURE(expect_clean_end());
            tmux_stop(&pane);
        }
    }
}

// A pasted "n" and "abcd", a line each, ten times over, bracketed or not: every prompt gets
// its whole command, as the game shows the text typed so far at its prompt. A paste that lost
// keys shows prompts like "> BCD" (the game empties its key buffers before each prompt).
TEST_F(GameTerminal, APastedBlockShowsEveryPromptWhole) {
    for (bool bracketed : {true, false}) {
        SCOPED_TRACE(bracketed ? "bracketed" : "not bracketed");
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(wait_introduction());
        ASSERT_NO_FATAL_FAILURE(first_turn());
        std::string block;
        for (int i = 0; i < 10; ++i) block += "n\nabcd\n";
        // A last line without its Enter: once it shows whole, every line before has been read.
        ASSERT_TRUE(tmux_paste(pane, block + "xyz", bracketed));
        std::vector<std::string> prompts; // each prompt text seen, in order, without repeats
        ASSERT_TRUE(wait_screen([&](const Screen& s) {
            std::string now = s.row(s.prompt_row());
            if (s.prompt_row() != 0 && (prompts.empty() || prompts.back() != now))
                prompts.push_back(now);
            return now == "> XYZ";
        })) << last.dump();
        for (const std::string& seen : prompts) {
            bool whole_so_far = std::string("> ABCD").rfind(seen, 0) == 0 ||
                                std::string("> N").rfind(seen, 0) == 0 ||
                                std::string("> XYZ").rfind(seen, 0) == 0;
            EXPECT_TRUE(whole_so_far) << seen;
        }
        ASSERT_TRUE(tmux_send(pane, {"C-c"}));
        ASSERT_NO_FATAL_FAILURE(expect_clean_end());
        tmux_stop(&pane);
    }
}

TEST_F(GameTerminal, QuittingEndsWithCodeZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    ASSERT_TRUE(command("n", 2)) << last.dump();
    EXPECT_EQ(last.row(15).substr(36, 5), "  + E");
    ASSERT_TRUE(type("quit") && tmux_send(pane, {"Enter"}));
    ASSERT_NO_FATAL_FAILURE(expect_end());
}

// The ten minutes run forty times faster under faketime, which the game's clock follows.
TEST_F(GameTerminal, RunningOutOfTimeEndsWithCodeZero) {
    ASSERT_NO_FATAL_FAILURE(launch("", COLUMNS, ROWS, "/usr/bin/faketime -f '+0 x40'"));
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    ASSERT_TRUE(wait_screen(
        [](const Screen& s) { return s.row(1) == text_of(timeout_passage.lines[0]); }, 60000))
        << last.dump();
    ASSERT_NO_FATAL_FAILURE(expect_end());
}

// The game's process id: the shell's child.
int game_pid(const TmuxPane& pane) {
    int shell = tmux_pane_pid(pane);
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                           "/children");
    int game = 0;
    return children >> game ? game : 0;
}

// True when the game's key loop (its main thread) sleeps in its poll of the terminal again:
// every byte it read before has been decoded by then, taken or dropped. (The bytes gone from
// the terminal's queue show only that the read has taken them.)
bool key_loop_polls(int game) {
    const std::string task = "/proc/" + std::to_string(game) + "/task/" + std::to_string(game);
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    size_t end = stat.rfind(") ");
    if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] != 'S') return false;
    long number = -1;
    std::ifstream(task + "/syscall") >> number;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// A signal from outside: an interrupt is Ctrl+Break, the others end the process as they would
// have, and every one of them leaves the terminal as it was found.
TEST_F(GameTerminal, SignalsGiveTheTerminalBack) {
    const struct {
        int signal_number;
        const char* code; // as the shell reports it
    } cases[] = {{SIGINT, "0\n"}, {SIGTERM, "143\n"}, {SIGSEGV, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal_number));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(wait_introduction());
        int game = game_pid(pane);
        ASSERT_GT(game, 0);
        ASSERT_EQ(kill(game, c.signal_number), 0);
        ASSERT_TRUE(wait_until([&] { return !tmux_file(pane, "code").empty(); }, DEADLINE_MS));
        if (c.code != nullptr) {
            EXPECT_EQ(tmux_file(pane, "code"), c.code) << tmux_file(pane, "stderr");
        } else {
            EXPECT_NE(tmux_file(pane, "code"), "0\n"); // a crash, in whatever way it is reported
        }
        EXPECT_EQ(tmux_file(pane, "after"), tmux_file(pane, "before"));
        EXPECT_TRUE(wait_screen([](const Screen& s) { return s.row(1) == BEFORE_THE_GAME; }))
            << last.dump();
        tmux_stop(&pane);
    }
}

// The runtime's message boxes show over the page and take the window's keys: N ends the
// program, Y goes on, Enter closes a critical error's box, which then ends the process. Ctrl+C,
// an interrupt and a hang-up end the program with a box open as they do elsewhere.
TEST_F(GameTerminal, ErrorBoxesAreAnsweredInTheTerminal) {
    const std::string fault = "'" HD_TESTS_BINARY_DIR "/fault_error_window'";
    const struct {
        const char* error;
        const char* caption;
        const char* buttons;
        const char* key;   // typed; null when signal_number is sent instead
        int signal_number; // sent to the program
        bool goes_on;      // the program carries on after the answer
    } cases[] = {
        {"9", "Unhandled Error #9", "[ Yes ]   [ No ]", "n", 0, false},
        {"9", "Unhandled Error #9", "[ Yes ]   [ No ]", "y", 0, true},
        {"257", "Critical Error #1", "[ OK ]", "Enter", 0, false},
        {"9", "Unhandled Error #9", "[ Yes ]   [ No ]", "C-c", 0, false},
        {"9", "Unhandled Error #9", "[ Yes ]   [ No ]", nullptr, SIGINT, false},
        {"9", "Unhandled Error #9", "[ Yes ]   [ No ]", nullptr, SIGHUP, false},
        {"257", "Critical Error #1", "[ OK ]", nullptr, SIGHUP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error) + " answered " +
                     (c.key != nullptr ? c.key : strsignal(c.signal_number)));
        program = fault + " " + c.error;
        ASSERT_NO_FATAL_FAILURE(launch());
        auto boxed = [&](const Screen& s) {
            bool caption = false, buttons = false;
            for (const std::string& row : s.rows) {
                caption |= row.find(c.caption) != std::string::npos;
                buttons |= row.find(c.buttons) != std::string::npos;
            }
            return caption && buttons && s.row(1) == "Before the error";
        };
        ASSERT_TRUE(wait_screen(boxed)) << last.dump() << tmux_file(pane, "stderr");
        if (c.key != nullptr)
            ASSERT_TRUE(tmux_send(pane, {c.key}));
        else
            ASSERT_EQ(kill(game_pid(pane), c.signal_number), 0);
        if (c.goes_on) {
            ASSERT_TRUE(wait_screen([&](const Screen& s) { return !boxed(s); })) << last.dump();
            EXPECT_EQ(last.row(1), "Before the error");
            ASSERT_TRUE(tmux_send(pane, {"C-c"}));
        }
        ASSERT_NO_FATAL_FAILURE(expect_clean_end());
        tmux_stop(&pane);
    }
}

// A division by zero sent from outside is the program thread's: its box shows and is
// answered, and the game ends.
TEST_F(GameTerminal, AFloatingPointSignalFromOutsideShowsItsBox) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_EQ(kill(game_pid(pane), SIGFPE), 0);
    ASSERT_TRUE(wait_screen([](const Screen& s) {
        bool caption = false, text = false;
        for (const std::string& row : s.rows) {
            caption |= row.find("Critical Error") != std::string::npos;
            text |= row.find("Division by zero") != std::string::npos;
        }
        return caption && text;
    })) << last.dump();
    ASSERT_TRUE(tmux_send(pane, {"Enter"}));
    ASSERT_NO_FATAL_FAILURE(expect_clean_end());
}

// The terminal going away is the window closing: the game ends with code 0. (The shell
// ignores the hang-up so that it lives on to note the code.)
TEST_F(GameTerminal, KillingThePaneEndsTheGameWithCodeZero) {
    launch("", COLUMNS, ROWS, "", "trap '' HUP; ");
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_TRUE(tmux_kill_pane(pane));
    ASSERT_TRUE(wait_until([&] { return !tmux_file(pane, "code").empty(); }, DEADLINE_MS));
    EXPECT_EQ(tmux_file(pane, "code"), "0\n") << tmux_file(pane, "stderr");
}

// A terminal exactly as large as the game's screen holds it; one column or row fewer asks for
// room, and the game shows once it has it.
TEST_F(GameTerminal, ATooSmallTerminalAsksForRoomUntilItHasIt) {
    const struct {
        int columns, rows;
        bool large_enough;
    } cases[] = {{80, 30, true}, {79, 30, false}, {80, 29, false}, {70, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        ASSERT_NO_FATAL_FAILURE(launch("", c.columns, c.rows));
        if (!c.large_enough) {
            ASSERT_TRUE(wait_screen([](const Screen& s) {
                return s.row(1).rfind("Please make the terminal at least 80 x 30", 0) == 0;
            })) << last.dump();
            ASSERT_TRUE(tmux_resize(pane, COLUMNS, ROWS));
        }
        ASSERT_NO_FATAL_FAILURE(wait_introduction());
        tmux_stop(&pane);
    }
}

// While the terminal is too small, keys do not reach the game: "q" and Enter typed then do not
// quit it (the countdown goes on meanwhile).
TEST_F(GameTerminal, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    int prompt = last.prompt_row();
    ASSERT_TRUE(tmux_resize(pane, 80, 24));
    ASSERT_TRUE(wait_screen([](const Screen& s) {
        return s.row(1).rfind("Please make the terminal", 0) == 0;
    })) << last.dump();
    ASSERT_TRUE(tmux_send(pane, {"q", "Enter"}));
    int game = game_pid(pane);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(wait_until([&] { return tmux_unread_input(pane) == 0 && key_loop_polls(game); },
                           DEADLINE_MS));
    ASSERT_TRUE(tmux_resize(pane, COLUMNS, ROWS));
    ASSERT_TRUE(wait_screen([&](const Screen& s) { return s.reader_ready(); })) << last.dump();
    EXPECT_EQ(last.row(prompt), ">");
    ASSERT_TRUE(type("n"));
    ASSERT_TRUE(tmux_send(pane, {"C-c"}));
    ASSERT_NO_FATAL_FAILURE(expect_clean_end());
}

// Without an alternate screen the last frame stays, and the shell goes on at the start of the
// line after it rather than at the end of its last line.
TEST_F(GameTerminal, WithoutAnAlternateScreenTheShellGoesOnBelowThePage) {
    ASSERT_NO_FATAL_FAILURE(launch("", COLUMNS, ROWS, "", "", {"alternate-screen off"}));
    ASSERT_NO_FATAL_FAILURE(wait_introduction());
    ASSERT_NO_FATAL_FAILURE(first_turn());
    ASSERT_TRUE(type("quit") && tmux_send(pane, {"Enter"}));
    ASSERT_TRUE(wait_screen([](const Screen& s) { return s.row(30) == END_PROMPT; }))
        << last.dump();
    ASSERT_NE(press_until_ended(), 0);
    // Presses beyond the one that ended the game (a slow end under sanitizers) are echoed by
    // the shell's terminal before its own line: what matters is that the line starts below the
    // page.
    ASSERT_TRUE(wait_screen([](const Screen& s) {
        std::string row = s.row(31);
        return row.substr(row.find_first_not_of('5') == std::string::npos
                              ? row.size()
                              : row.find_first_not_of('5')) == AFTER_THE_GAME;
    })) << last.dump();
    EXPECT_EQ(last.row(30), END_PROMPT);
    EXPECT_EQ(tmux_file(pane, "code"), "0\n");
    EXPECT_EQ(tmux_file(pane, "after"), tmux_file(pane, "before"));
}

// ESCDELAY: the bytes of an arrow key that arrive 150 ms apart are one key when the delay is
// longer, and Escape followed by "[A" (typing "A") when it is the usual 50 ms.
TEST_F(GameTerminal, TheEscapeDelayFollowsEscdelay) {
    const struct {
        const char* environment;
        const char* typed;
    } cases[] = {{"ESCDELAY=5000", "> N"}, {"", "> AN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        ASSERT_NO_FATAL_FAILURE(launch(c.environment));
        ASSERT_NO_FATAL_FAILURE(wait_introduction());
        ASSERT_NO_FATAL_FAILURE(first_turn());
        int prompt = last.prompt_row();
        ASSERT_TRUE(tmux_send(pane, {"\x1b"}, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the slow link's gap
        ASSERT_TRUE(tmux_send(pane, {"[A"}, true));
        ASSERT_TRUE(tmux_send(pane, {"n"}));
        ASSERT_TRUE(wait_screen([&](const Screen& s) {
            return s.row(prompt).size() > 2 && s.row(prompt).back() == 'N';
        })) << last.dump();
        EXPECT_EQ(last.row(prompt), c.typed);
        ASSERT_TRUE(tmux_send(pane, {"C-c"}));
        ASSERT_NO_FATAL_FAILURE(expect_clean_end());
        tmux_stop(&pane);
    }
}

// A pane with an interactive dash, a shell that puts back no settings of its own, to start,
// stop and resume the game from.
struct ShellPane {
    TmuxPane pane;

    std::vector<std::string> rows() const { return tmux_rows(pane); }
    // True once a row holds text, within the deadline.
    bool shows(const std::string& text) const {
        return wait_until(
            [&] {
                for (const std::string& row : rows())
                    if (row.find(text) != std::string::npos) return true;
                return false;
            },
            DEADLINE_MS);
    }
    bool run(const std::string& command) const {
        return tmux_send(pane, {command}, true) && tmux_send(pane, {"Enter"});
    }
    // The shell in a pane of columns x rows, its prompt shown, its terminal's settings noted.
    bool start(int columns, int rows) {
        return tmux_start(&pane, columns, rows, "PS1='dash> ' ENV= exec dash -i") &&
               shows("dash>") && run("stty -a > \"$HD_FOLDER/before\"; clear");
    }
    bool start_game() const {
        return run("env -u DISPLAY -u HALLWAY_DASH_DISPLAY '" + game_path() +
                   "' 2> \"$HD_FOLDER/stderr\"");
    }
    bool shows_introduction() const {
        return wait_until(
            [&] {
                std::vector<std::string> now = rows();
                return now.size() > 3 && now[2].rfind(intro_start, 0) == 0;
            },
            DEADLINE_MS);
    }
    // The game's process: the shell's child.
    int game() const { return game_pid(pane); }
};

// A stop (Ctrl+Z, or SIGTSTP from outside) under a shell that puts back no settings (dash):
// the shell gets its terminal as it was and takes commands; fg brings the game back whole.
TEST(GameTerminalStop, AStopAndFgLeaveAWorkingShell) {
    const struct {
        const char* name;
        bool from_outside;
    } cases[] = {{"Ctrl+Z", false}, {"SIGTSTP", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellPane shell;
        const TmuxPane& pane = shell.pane;
        ASSERT_TRUE(shell.start(COLUMNS, ROWS));
        ASSERT_TRUE(shell.start_game());
        ASSERT_TRUE(shell.shows_introduction()) << rows_dump(shell.rows());
        if (c.from_outside) {
            ASSERT_EQ(kill(shell.game(), SIGTSTP), 0);
        } else {
            ASSERT_TRUE(tmux_send(pane, {"C-z"}));
        }
        ASSERT_TRUE(shell.shows("Stopped")) << rows_dump(shell.rows());
        ASSERT_TRUE(shell.run("stty -a > \"$HD_FOLDER/stopped\"; echo stopped-''ok"));
        ASSERT_TRUE(shell.shows("stopped-ok")) << rows_dump(shell.rows());
        EXPECT_EQ(tmux_file(pane, "stopped"), tmux_file(pane, "before"));
        ASSERT_TRUE(shell.run("fg"));
        ASSERT_TRUE(shell.shows_introduction()) << rows_dump(shell.rows());
        ASSERT_TRUE(tmux_send(pane, {"C-c"}));
        // The earlier prompts come back with the shell's screen before the game has ended, and
        // one of them may have nothing typed after it: only the game's process gone (the shell
        // has reaped it) shows that what is typed next goes to the shell.
        ASSERT_TRUE(wait_until(
            [&] {
                if (shell.game() != 0) return false;
                for (const std::string& row : shell.rows())
                    if (row == "dash>" || row == "dash> ") return true;
                return false;
            },
            DEADLINE_MS))
            << rows_dump(shell.rows());
        ASSERT_TRUE(shell.run("stty -a > \"$HD_FOLDER/after\"; echo ended-''ok"));
        ASSERT_TRUE(shell.shows("ended-ok")) << rows_dump(shell.rows());
        EXPECT_EQ(tmux_file(pane, "after"), tmux_file(pane, "before"));
    }
}

// The terminal resized while the game is stopped (SIGWINCH then goes to the shell): after fg
// the game draws for the size the terminal has now. Made large enough, the request for room
// gives way to the game at exactly 80 x 30; made too small, the request shows alone, and no
// part of the page wraps into the pane (tmux has no rmam).
TEST(GameTerminalStop, AResizeWhileStoppedIsSeenAfterFg) {
    const std::string asks = "Please make the terminal at least 80 x 30";
    const struct {
        const char* name;
        int columns, rows;         // before the stop
        int new_columns, new_rows; // while stopped
        bool large_enough;         // after it
    } cases[] = {{"larger", 70, 24, 80, 30, true}, {"smaller", COLUMNS, ROWS, 70, 24, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellPane shell;
        ASSERT_TRUE(shell.start(c.columns, c.rows));
        ASSERT_TRUE(shell.start_game());
        if (c.large_enough) {
            ASSERT_TRUE(shell.shows(asks)) << rows_dump(shell.rows());
        } else {
            ASSERT_TRUE(shell.shows_introduction()) << rows_dump(shell.rows());
        }
        ASSERT_TRUE(tmux_send(shell.pane, {"C-z"}));
        ASSERT_TRUE(shell.shows("Stopped")) << rows_dump(shell.rows());
        ASSERT_TRUE(tmux_resize(shell.pane, c.new_columns, c.new_rows));
        ASSERT_TRUE(wait_until(
            [&] { return shell.rows().size() == static_cast<size_t>(c.new_rows); }, DEADLINE_MS));
        ASSERT_TRUE(shell.run("fg"));
        if (c.large_enough) {
            ASSERT_TRUE(shell.shows_introduction()) << rows_dump(shell.rows());
            for (const std::string& row : shell.rows())
                EXPECT_EQ(row.find(asks), std::string::npos) << rows_dump(shell.rows());
        } else {
            // Only the request, on the first row: every other row is blank.
            auto alone = [&] {
                std::vector<std::string> now = shell.rows();
                if (now.empty() || now[0].rfind(asks, 0) != 0) return false;
                for (size_t i = 1; i < now.size(); ++i)
                    if (!now[i].empty()) return false;
                return true;
            };
            ASSERT_TRUE(wait_until(alone, DEADLINE_MS)) << rows_dump(shell.rows());
            for (const std::string& row : shell.rows())
                EXPECT_LE(row.size(), static_cast<size_t>(c.new_columns)) << row;
            // And once the terminal is large enough again, the game is back.
            ASSERT_TRUE(tmux_resize(shell.pane, COLUMNS, ROWS));
            ASSERT_TRUE(shell.shows_introduction()) << rows_dump(shell.rows());
        }
        ASSERT_TRUE(tmux_send(shell.pane, {"C-c"}));
        ASSERT_TRUE(shell.shows("dash>")) << rows_dump(shell.rows());
    }
}

// Without a display and without a terminal (here both are files) the game ends with code 1 and
// one line on standard error: in its own words, that there is neither and how to get either,
// with DISPLAY unset or naming a display that does not open; asking for the terminal there is
// refused alike, and the window asked for reports the missing display.
TEST(GameWithoutTerminal, EndsWithCodeOneAndOneLine) {
    const std::string neither =
        "There is neither an X display (DISPLAY is not set) nor a terminal (standard input and "
        "output are not one): start the game from a terminal, or in a desktop session; "
        "HALLWAY_DASH_DISPLAY=terminal or =window chooses one of them.";
    const std::string neither_opens =
        "There is neither an X display (DISPLAY does not open: :9999) nor a terminal";
    const struct {
        const char* display;  // DISPLAY, null for unset
        const char* variable; // HALLWAY_DASH_DISPLAY, null for unset
        std::string says;     // part of the line
    } cases[] = {{nullptr, nullptr, neither},
                 {":9999", nullptr, neither_opens},
                 {nullptr, "screen", neither},
                 {nullptr, "window", "display"},
                 {nullptr, "terminal", "must be a terminal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " " +
                     (c.variable ? c.variable : "(unset)"));
        if (c.display != nullptr)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        if (c.variable != nullptr)
            setenv("HALLWAY_DASH_DISPLAY", c.variable, 1);
        else
            unsetenv("HALLWAY_DASH_DISPLAY");
        ChildProcess game;
        ASSERT_TRUE(child_start(&game, {game_path()}));
        ASSERT_TRUE(child_wait(&game, DEADLINE_MS));
        EXPECT_EQ(game.exit_code, 1);
        std::string said = child_stderr(&game);
        size_t lines = c.variable != nullptr && std::strcmp(c.variable, "screen") == 0 ? 2 : 1;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), lines) << said; // with "ignored"
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace
