// terminal_pty_e2e_test.cpp - the game on a pseudo-terminal of the test's own: the bytes it
// writes, the settings it leaves, and a terminal that stops reading.
#include "support/programs.h"
#include "support/pty.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr int DEADLINE_MS = 30000; // generous: the machine is shared with other builds
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int END_WITHIN_MS = 3000; // the sanitizers' own work at the end
#else
constexpr int END_WITHIN_MS = 1000;
#endif

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The terminal is as the program found it: its settings, the main screen and a visible cursor
// (the last of each pair of sequences it wrote is the one that gives back).
void expect_given_back(const PtyProgram& game) {
    EXPECT_TRUE(pty_same_settings(pty_settings(game), game.found));
    const std::string& out = game.output;
    size_t screen = out.rfind("\x1b[?1049");
    ASSERT_NE(screen, std::string::npos);
    EXPECT_EQ(out.substr(screen, 8), "\x1b[?1049l") << "left on the alternate screen";
    size_t cursor = out.rfind("\x1b[?25");
    ASSERT_NE(cursor, std::string::npos);
    EXPECT_EQ(out.substr(cursor, 6), "\x1b[?25h") << "the cursor left hidden";
    size_t paste = out.rfind("\x1b[?2004");
    ASSERT_NE(paste, std::string::npos);
    EXPECT_EQ(out.substr(paste, 8), "\x1b[?2004l") << "bracketed paste left on";
}

// Starts the game and waits until it has taken the terminal (its handlers are in place by
// then) and drawn a first whole page: at least one byte for each of its 80 x 25 cells. (Its
// text is no mark to wait for: a page may come in two frames, each writing what changed.)
void start_game(PtyProgram* game, const std::vector<std::string>& environment = {}) {
    ASSERT_TRUE(pty_start(game, 100, 40, {game_path()}, environment));
    const std::string taken = "\x1b[?1049h";
    ASSERT_TRUE(wait_until(
        [&] {
            pty_read(game);
            size_t at = game->output.find(taken);
            return at != std::string::npos && game->output.size() - at >= 80 * 25;
        },
        DEADLINE_MS))
        << game->output.size() << " bytes; standard error: " << game->errors;
}

// Every signal whose default action ends a process gives the terminal back first, then ends
// it as that signal does.
TEST(GameOnAPty, EveryEndingSignalGivesTheTerminalBack) {
    for (int signal_number : {SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                              SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGRTMIN + 2}) {
        SCOPED_TRACE(strsignal(signal_number));
        PtyProgram game;
        ASSERT_NO_FATAL_FAILURE(start_game(&game));
        ASSERT_EQ(kill(game.pid, signal_number), 0);
        ASSERT_TRUE(pty_wait_exit(&game, DEADLINE_MS));
        EXPECT_TRUE(WIFSIGNALED(game.status) && WTERMSIG(game.status) == signal_number)
            << game.status << "\n"
            << game.errors;
        expect_given_back(game);
    }
}

// Stops reading the game's terminal until its buffer is full: each new size draws the whole
// screen again, and nobody reads it.
void stall(PtyProgram* game) {
    int64_t deadline = now_ms() + DEADLINE_MS;
    for (int turn = 0; !pty_output_full(*game) && now_ms() < deadline; ++turn) {
        pty_resize(*game, 100 + turn % 2, 40);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(pty_output_full(*game)) << "the terminal's buffer never filled";
}

// A terminal that reads nothing more (a stalled connection): the output thread's writes fill
// its buffer. SIGTERM and Ctrl+C still end the game at once, and the terminal is given back:
// the frames it had not read are dropped to make room for the sequence that does.
TEST(GameOnAPty, AStalledTerminalStillEndsAtOnceAndIsGivenBack) {
    const struct {
        const char* name;
        bool interrupt_key; // Ctrl+C typed; else SIGTERM sent
    } cases[] = {{"SIGTERM", false}, {"Ctrl+C", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProgram game;
        ASSERT_NO_FATAL_FAILURE(start_game(&game));
        ASSERT_NO_FATAL_FAILURE(stall(&game));
        int64_t start = now_ms();
        if (c.interrupt_key)
            ASSERT_TRUE(pty_type(game, "\x03"));
        else
            ASSERT_EQ(kill(game.pid, SIGTERM), 0);
        bool ended = pty_wait_exit(&game, DEADLINE_MS, false);
        int64_t took = now_ms() - start;
        ASSERT_TRUE(ended) << "still running " << DEADLINE_MS << " ms later";
        EXPECT_LE(took, END_WITHIN_MS);
        if (c.interrupt_key)
            EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << game.status;
        else
            EXPECT_TRUE(WIFSIGNALED(game.status) && WTERMSIG(game.status) == SIGTERM);
        pty_read(&game);
        expect_given_back(game);
    }
}

// A terminal that stalls for a while (a slow connection, Ctrl+S) and then reads again is drawn
// again: a full buffer is no terminal gone. The line asking for room shows only what the game
// wrote after the stall.
TEST(GameOnAPty, AStalledTerminalThatReadsAgainIsDrawnAgain) {
    PtyProgram game;
    ASSERT_NO_FATAL_FAILURE(start_game(&game));
    ASSERT_NO_FATAL_FAILURE(stall(&game));
    const std::string too_small = "Please make the terminal at least";
    ASSERT_EQ(game.output.find(too_small), std::string::npos);
    ASSERT_TRUE(pty_resize(game, 60, 20));
    EXPECT_TRUE(pty_wait_output(&game, too_small, DEADLINE_MS)) << game.errors;
    ASSERT_TRUE(pty_type(game, "\x03"));
    ASSERT_TRUE(pty_wait_exit(&game, DEADLINE_MS));
    EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << game.status;
    expect_given_back(game);
}

// A terminal that cannot place the cursor is refused with one line and code 1, untouched:
// dumb, none named, and one whose terminfo entry has no cup (compiled here by tic).
TEST(GameOnAPty, ATerminalThatCannotPlaceTheCursorIsRefused) {
    char folder[] = "/tmp/hd-terminfo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string source = std::string(folder) + "/entry";
    FILE* entry = fopen(source.c_str(), "w");
    ASSERT_NE(entry, nullptr);
    fputs("hd-no-cup|a terminal without cursor addressing,\n\tam, cols#80, lines#40,\n"
          "\tbel=^G, clear=\\E[H\\E[2J, cr=\\r, cud1=\\n,\n",
          entry);
    fclose(entry);
    const std::string compile = "tic -o '" + std::string(folder) + "' '" + source + "'";
    ASSERT_EQ(system(compile.c_str()), 0);
    const std::string terminfo = "TERMINFO=" + std::string(folder);
    for (const char* term : {"TERM=dumb", "TERM", "TERM=", "TERM=hd-no-cup"}) {
        SCOPED_TRACE(term);
        PtyProgram game;
        ASSERT_TRUE(pty_start(&game, 100, 40, {game_path()}, {term, terminfo}));
        ASSERT_TRUE(pty_wait_exit(&game, DEADLINE_MS));
        EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 1) << game.status;
        EXPECT_EQ(std::count(game.errors.begin(), game.errors.end(), '\n'), 1) << game.errors;
        EXPECT_NE(game.errors.find("cannot place the cursor"), std::string::npos) << game.errors;
        EXPECT_EQ(game.output, "");
        EXPECT_TRUE(pty_same_settings(pty_settings(game), game.found));
    }
    const std::string remove = "rm -rf '" + std::string(folder) + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}

// True when one of the SGR sequences in text sets a colour.
bool sets_colour(const std::string& text) {
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    for (std::sregex_iterator i(text.begin(), text.end(), sgr), end; i != end; ++i) {
        std::string parameters = (*i)[1].str() + ";";
        for (size_t at = 0, next; (next = parameters.find(';', at)) != std::string::npos;
             at = next + 1) {
            int p = std::atoi(parameters.substr(at, next - at).c_str());
            if ((p >= 30 && p <= 38) || (p >= 40 && p <= 48) || (p >= 90 && p <= 97) ||
                (p >= 100 && p <= 107))
                return true;
        }
    }
    return false;
}

// NO_COLOR (set and not empty): not one colour is sent; the terminal's own colours show.
TEST(GameOnAPty, NoColorSendsNoColour) {
    const struct {
        const char* no_color;
        bool colours;
    } cases[] = {{"NO_COLOR=1", false}, {"NO_COLOR=", true}, {"NO_COLOR", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no_color);
        PtyProgram game;
        ASSERT_NO_FATAL_FAILURE(start_game(&game, {c.no_color, "COLORTERM"}));
        EXPECT_EQ(sets_colour(game.output), c.colours);
        ASSERT_TRUE(pty_type(game, "\x03"));
        ASSERT_TRUE(pty_wait_exit(&game, DEADLINE_MS));
        expect_given_back(game);
    }
}

// TERM=xterm without COLORTERM: terminfo's 8-colour setaf and setab draw the game's grey on
// black, and nothing it cannot show (bright or 24-bit colours) is sent.
TEST(GameOnAPty, AnEightColourTerminalGetsTerminfosColours) {
    PtyProgram game;
    ASSERT_NO_FATAL_FAILURE(start_game(&game, {"TERM=xterm", "COLORTERM"}));
    const std::string& out = game.output;
    EXPECT_NE(out.find("\x1b[37m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[40m"), std::string::npos);
    EXPECT_EQ(out.find("38;2"), std::string::npos);
    EXPECT_EQ(out.find("48;2"), std::string::npos);
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[(9|10)[0-7]m")));
    ASSERT_TRUE(pty_type(game, "\x03"));
    ASSERT_TRUE(pty_wait_exit(&game, DEADLINE_MS));
    expect_given_back(game);
}

// The key events and INKEY$ strings input_echo reported, in its words without the times:
// "HIT 13", "INKEY 13".
std::vector<std::string> echo_reports(const std::string& errors) {
    std::vector<std::string> reports;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("HIT ", 0) == 0) reports.push_back(line.substr(0, line.find(' ', 4)));
        if (line.rfind("INKEY ", 0) == 0) reports.push_back(line);
    }
    return reports;
}

// Enter reaches the program as CR (13), as in the window, whether the terminal sends CR for it
// or a line feed; never as Ctrl+Enter (INKEY$ 10). While the program runs, the line discipline
// hands CR over as it came (no icrnl, inlcr or igncr) and writes the output untouched.
TEST(GameOnAPty, EnterReachesTheProgramAsCarriageReturn) {
    for (const char* enter : {"\r", "\n"}) {
        SCOPED_TRACE(enter[0] == '\r' ? "CR" : "line feed");
        PtyProgram echo;
        ASSERT_TRUE(pty_start(&echo, 100, 40, {test_program_path("input_echo")}));
        ASSERT_TRUE(pty_wait_errors(&echo, "READY\n", DEADLINE_MS)) << echo.errors;
        ASSERT_TRUE(pty_wait_output(&echo, "\x1b[?1049h", DEADLINE_MS)) << echo.errors;
        struct termios playing = pty_settings(echo);
        EXPECT_EQ(playing.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
        EXPECT_EQ(playing.c_oflag & OPOST, 0u);
        ASSERT_TRUE(pty_type(echo, enter));
        // A letter after it: once its events show, every event of Enter has been reported.
        // The letter's release may enter the ring after the program read its press and its
        // INKEY$, so both are awaited.
        ASSERT_TRUE(pty_type(echo, "x"));
        ASSERT_TRUE(pty_wait_errors(&echo, "INKEY 120\n", DEADLINE_MS)) << echo.errors;
        ASSERT_TRUE(pty_wait_errors(&echo, "HIT -120 ", DEADLINE_MS)) << echo.errors;
        std::vector<std::string> reports = echo_reports(echo.errors);
        std::vector<std::string> hits, inkeys;
        for (const std::string& r : reports) (r[0] == 'H' ? hits : inkeys).push_back(r);
        EXPECT_EQ(hits, (std::vector<std::string>{"HIT 13", "HIT -13", "HIT 120", "HIT -120"}));
        EXPECT_EQ(inkeys, (std::vector<std::string>{"INKEY 13", "INKEY 120"}));
        ASSERT_TRUE(pty_type(echo, "\x03"));
        ASSERT_TRUE(pty_wait_exit(&echo, DEADLINE_MS));
        expect_given_back(echo);
    }
}

} // namespace
