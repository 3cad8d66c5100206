// game_test.cpp - the whole game without a window: keys go in through the key layer as the
// window thread would send them, and the screen is read back from the visible page.
#include "game/game.h"
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/helpers.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int WAIT_MS = 20000;    // generous: the machine is shared with other builds
constexpr int PROMPT_ROOM_1 = 22; // header 13, compass 3, hint 3, two description lines
constexpr const char* END_PROMPT = "Press any key to continue";

// ---------------------------------------------------------------------------------------------
// Reading the screen
// ---------------------------------------------------------------------------------------------

std::string row_text(int row) {
    return screen_visible_row_trimmed(row);
}

int find_row(const std::string& text) {
    return screen_find_row(display_image.load(), text);
}

// The whole visible screen, for failure messages.
std::string screen_dump() {
    std::string dump;
    for (int row = 1; row <= 30; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", row);
        dump += number + row_text(row) + "\n";
    }
    return dump;
}

// The time left on the visible screen.
std::string countdown() {
    return countdown_in(screen_visible_row_text(2));
}

// The countdown as seconds.
double countdown_seconds(const std::string& field) {
    return std::atoi(field.substr(0, 4).c_str()) * 60.0 + std::atof(field.substr(5).c_str());
}

// The row holding the command prompt, 0 when none does.
int prompt_row() {
    for (int row = 14; row <= 30; ++row) {
        if (screen_visible_row_text(row).rfind("> ", 0) == 0) return row;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Driving the game
// ---------------------------------------------------------------------------------------------

// A key as the window thread hands it over: press, then release.
void press(uint8_t code) {
    key_press(code);
    key_release(code);
}

// Waits for the condition; on failure records what the screen showed.
bool wait_for(const std::function<bool()>& condition, std::string* failure,
              const std::string& what) {
    if (harness_wait_until(condition, WAIT_MS)) return true;
    *failure = "timed out waiting for " + what + "\n" + screen_dump();
    return false;
}

// True when one reading of the screen (screen_visible_rows_trimmed) shows the reader waiting
// for a new command (rows_show_reader_waiting); with location, row 20 also holds the first line
// of that location's description.
bool reader_waiting(int location = 0) {
    const std::vector<std::string> rows = screen_visible_rows_trimmed();
    if (!rows_show_reader_waiting(rows)) return false;
    return location == 0 || rows[19] == text_of(room_passages[location - 1].lines[0]);
}

// Waits until reader_waiting(location) holds.
bool reader_ready(std::string* failure, int location = 0) {
    return wait_for([location] { return reader_waiting(location); }, failure,
                    location == 0 ? std::string("the command reader")
                                  : "the command reader in location " + std::to_string(location));
}

// Starts the game with the housekeeping thread and leaves the introduction.
bool start_game(std::string* failure) {
    harness_init();
    harness_run(game_main, true);
    if (!wait_for([] { return find_row("It is the first week back at school") != 0; }, failure,
                  "the introduction")) {
        return false;
    }
    press(' ');
    return reader_ready(failure);
}

// Types text into the reader, waiting after every accepted key until the echo shows it.
// Characters the reader drops are sent without waiting: the next accepted key's echo shows
// they have been taken. kept, when given, receives the text the reader has kept.
bool type_text(const std::string& text, std::string* failure, std::string* kept = nullptr) {
    int row = prompt_row();
    std::string typed;
    for (char c : text) {
        press(static_cast<uint8_t>(c));
        if (c == 8) {
            if (!typed.empty()) typed.pop_back();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == ' ') {
            typed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            continue;
        }
        std::string expected = "> " + typed;
        while (expected.back() == ' ') expected.pop_back(); // rows are read trimmed
        if (!wait_for([&] { return row_text(row) == expected; }, failure,
                      "echo [" + expected + "]")) {
            return false;
        }
    }
    if (kept != nullptr) *kept = typed;
    return true;
}

// Types a command and Enter, then waits for the next turn's reader (see reader_waiting), in
// location when one is given. The command must leave something on the prompt row, or its own
// turn could not be told from the next.
bool command(const std::string& text, std::string* failure, int location = 0) {
    std::string kept;
    if (!type_text(text, failure, &kept)) return false;
    if (kept.find_first_not_of(' ') == std::string::npos) {
        *failure = "[" + text + "] leaves the prompt empty: use command_no_wait";
        return false;
    }
    press(13);
    return reader_ready(failure, location);
}

// Types a command and Enter without waiting for what follows.
bool command_no_wait(const std::string& text, std::string* failure) {
    if (!type_text(text, failure)) return false;
    press(13);
    return true;
}

// Ends a death-test child with code 1 and the failure on standard error.
void fail_child(const std::string& failure) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    platform_exit(1);
}

// Presses a digit again and again until the condition holds. The game's key waits start
// right after their screen is drawn, with nothing to show it, and one of them first throws
// away what is in the buffer; a digit is a key for them but is ignored by the command reader,
// so a press that arrives late does no harm.
bool press_until(const std::function<bool()>& condition, std::string* failure,
                 const std::string& what) {
    for (int attempt = 0; attempt < WAIT_MS / 250; ++attempt) {
        press('5');
        if (harness_wait_until(condition, 250)) return true;
    }
    *failure = "no key led to " + what + "\n" + screen_dump();
    return false;
}

// Waits until END's prompt shows, then presses keys until the process ends by itself; exits
// with 3 when it does not.
void finish_with_key(std::string* failure) {
    if (!wait_for([] { return row_text(30) == END_PROMPT; }, failure, "END's prompt"))
        fail_child(*failure);
    press_until([] { return false; }, failure, "the end of the process");
    std::fprintf(stderr, "%s\n", failure->c_str());
    platform_exit(3);
}

// The compass letters of rows 14 to 16 as "NWES" with '.' for a missing one.
std::string compass() {
    std::string n = screen_visible_row_text(14), middle = screen_visible_row_text(15),
                s = screen_visible_row_text(16);
    std::string found;
    found += n.size() >= 39 && n[38] == 'N' ? 'N' : '.';
    found += middle.size() >= 37 && middle[36] == 'W' ? 'W' : '.';
    found += middle.size() >= 41 && middle[40] == 'E' ? 'E' : '.';
    found += s.size() >= 39 && s[38] == 'S' ? 'S' : '.';
    return found;
}

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

// Every passage has the number of lines and the line lengths the game's layout is built on.
TEST(GameTexts, PassagesHaveTheirLineCountsAndLengths) {
    struct Shape {
        const GamePassage* passage;
        std::vector<int> lengths;
    };
    const Shape shapes[] = {
        {&intro_passage, {72, 76, 76, 76, 18}},
        {&room_passages[0], {61, 41}},
        {&room_passages[1], {42}},
        {&room_passages[2], {65, 21}},
        {&room_passages[3], {60, 61, 7}},
        {&room_passages[4], {62, 30}},
        {&room_passages[5], {66, 25}},
        {&room_passages[6], {65, 55}},
        {&room_passages[7], {64, 20}},
        {&room_passages[8], {65, 56}},
        {&teacher_reply_passage, {66, 52}},
        {&teacher_description_passage, {68, 66, 52}},
        {&floppy_passage, {64, 52}},
        {&coffee_passage, {66, 67, 65, 22}},
        {&won_passage, {59, 61, 63}},
        {&returned_passage, {63, 64, 63}},
        {&timeout_passage, {72, 71, 10}},
    };
    for (const Shape& shape : shapes) {
        const GamePassage& passage = *shape.passage;
        ASSERT_EQ(passage.count, static_cast<int>(shape.lengths.size())) << passage.name;
        for (int i = 0; i < passage.count; ++i) {
            EXPECT_EQ(passage.lines[i].length, shape.lengths[i]) << passage.name << " line " << i;
        }
    }
    EXPECT_EQ(text_of(room_passages[1].lines[0]), "The hall is quite and not a soul in sight.");
}

// The header rows: blanks, the title centred as printed, the credit heading in column 34.
TEST(GameTexts, HeaderRowsKeepTheirLayout) {
    ASSERT_EQ(header_passage.count, 13);
    const std::string blanks(74, ' ');
    for (int row : {1, 2, 11, 13}) EXPECT_EQ(header_passage.lines[row - 1].text, nullptr) << row;
    for (int row : {3, 4, 5, 7, 9})
        EXPECT_EQ(text_of(header_passage.lines[row - 1]), blanks) << row;
    EXPECT_EQ(text_of(header_passage.lines[5]),
              std::string(27, ' ') + "The Great Hallway Dash" + std::string(25, ' '));
    std::string heading = text_of(header_passage.lines[7]);
    EXPECT_EQ(heading.size(), 74u);
    EXPECT_EQ(heading.find_first_not_of(' '), 33u);
    for (int row : {10, 12}) {
        std::string credit = text_of(header_passage.lines[row - 1]);
        EXPECT_FALSE(credit.empty());
        EXPECT_LE(credit.size(), 80u);
    }
}

TEST(GameTexts, HelpScreenLinesAreQuotedExactly) {
    ASSERT_EQ(help_passage.count, 13);
    EXPECT_EQ(text_of(help_passage.lines[0]),
              "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...");
    EXPECT_EQ(text_of(help_passage.lines[2]),
              "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION");
    EXPECT_EQ(text_of(help_passage.lines[10]), "END                          - END GAME");
    EXPECT_EQ(text_of(help_passage.lines[12]), "PRESS ANY KEY...");
}

// ---------------------------------------------------------------------------------------------
// Playing
// ---------------------------------------------------------------------------------------------

class GamePlay : public testing::Test {
  protected:
    // The game still runs when a test ends. The process leaves at once, as the runtime's own
    // end does: static destructors would free memory that its threads are still using.
    void TearDown() override {
        std::fflush(stdout);
        platform_set_exit_hook(nullptr); // this end is the case's own, not the runtime's
        platform_exit(HasFailure() ? 1 : 0);
    }
};

// The path to the lab, checking each location's compass, description and prompt row.
TEST_F(GamePlay, WalkingThePathShowsEachLocation) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    EXPECT_EQ(row_text(6), "                           The Great Hallway Dash");
    struct Step {
        const char* command; // the command that leads here
        int location;
        const char* compass;
        int prompt;
    };
    const Step steps[] = {
        {nullptr, 1, "N...", PROMPT_ROOM_1},
        {"N", 2, "..ES", 21},
        {"E", 3, ".WE.", 22},
        {"E", 4, ".W.S", 23},
        {"S", 5, "N.E.", 22},
        {"E", 6, ".W.S", 22},
        {"S", 7, "N.E.", 22},
        {"E", 8, ".WE.", 22},
        {"E", 9, ".W..", 22},
    };
    for (const Step& step : steps) {
        if (step.command != nullptr) {
            ASSERT_TRUE(command(step.command, &failure, step.location)) << failure;
        }
        const GamePassage& description = room_passages[step.location - 1];
        EXPECT_EQ(row_text(20), text_of(description.lines[0])) << "location " << step.location;
        EXPECT_EQ(compass(), step.compass) << "location " << step.location;
        EXPECT_EQ(prompt_row(), step.prompt) << "location " << step.location;
        EXPECT_EQ(row_text(18), "If you are stuck just type HELP.");
    }
}

// Commands that match nothing, and moves that have no exit, leave the player where he is.
TEST_F(GamePlay, CommandsThatMatchNothingChangeNothing) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    for (const char* text : {"GO  NORTH", "SOUTH", "RETURN TO CLASS", "THROW COFFEE", "USE"}) {
        ASSERT_TRUE(command(text, &failure)) << text << "\n" << failure;
        EXPECT_EQ(row_text(20), text_of(room_passages[0].lines[0])) << text;
    }
    ASSERT_TRUE(command("go north", &failure)) << failure; // the reader upper-cases
    EXPECT_EQ(row_text(20), text_of(room_passages[1].lines[0]));
}

// Only letters and blanks are kept; Backspace removes the last one and the screen shows it.
TEST_F(GamePlay, TheReaderKeepsLettersAndHonoursBackspace) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    int row = prompt_row();
    ASSERT_TRUE(type_text("r2d2", &failure)) << failure;
    EXPECT_EQ(row_text(row), "> RD");
    press(8);
    ASSERT_TRUE(harness_wait_until([&] { return row_text(row) == "> R"; }, WAIT_MS))
        << "the 2 after the D must not have been kept\n"
        << screen_dump();
    press(8);
    press(8); // on an empty text it does nothing
    ASSERT_TRUE(type_text("ab.", &failure)) << failure;
    press(8);
    ASSERT_TRUE(harness_wait_until([&] { return row_text(row) == "> A"; }, WAIT_MS))
        << screen_dump();
    EXPECT_EQ(screen_visible_row_text(row).substr(0, 5), "> A  "); // the B is gone from the page
}

// The time left is shown at columns 32 to 42 of row 2 and goes down.
TEST_F(GamePlay, TheCountdownGoesDown) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    std::string first;
    ASSERT_TRUE(
        harness_wait_until([&] { return (first = countdown()).rfind("   9:5", 0) == 0; }, WAIT_MS))
        << screen_dump();
    std::string later;
    ASSERT_TRUE(harness_wait_until(
        [&] {
            later = countdown();
            return !later.empty() && countdown_seconds(later) <= countdown_seconds(first) - 0.5;
        },
        WAIT_MS))
        << "first [" << first << "] then [" << later << "]";
    EXPECT_GT(countdown_seconds(later), 500.0);
}

// Leaving the help screen takes two keys: the first only ends the SLEEP.
TEST_F(GamePlay, HelpNeedsTwoKeys) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    ASSERT_TRUE(command_no_wait("help", &failure)) << failure;
    ASSERT_TRUE(harness_wait_until([] { return row_text(13) == "PRESS ANY KEY..."; }, WAIT_MS))
        << screen_dump();
    EXPECT_EQ(row_text(1), text_of(help_passage.lines[0]));
    EXPECT_EQ(row_text(3), "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION");
    // SLEEP clears the key-press flag when it starts; the command's own keys had set it.
    ASSERT_TRUE(harness_wait_until([] { return key_press_seen.load() == 0; }, WAIT_MS));
    press('a');
    EXPECT_FALSE(harness_wait_until([] { return countdown() != ""; }, 500))
        << "one key left the help screen";
    EXPECT_EQ(row_text(13), "PRESS ANY KEY...");
    ASSERT_TRUE(press_until([] { return reader_waiting(); }, &failure, "the next turn")) << failure;
}

// Inventory and the floppy work everywhere; the teacher answers in location 7 now that his
// name can be typed; coffee in his face keeps the player where he is.
TEST_F(GamePlay, ScreensOfTheInventoryTheFloppyAndTheTeacher) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    struct Screen {
        const char* command;
        std::string first_line;
        int row;
    };
    auto show = [&](const Screen& screen) {
        if (!command_no_wait(screen.command, &failure)) return false;
        if (!wait_for([&] { return row_text(screen.row) == screen.first_line; }, &failure,
                      screen.command)) {
            return false;
        }
        return press_until([] { return reader_waiting(); }, &failure, "the next turn");
    };
    ASSERT_TRUE(show({"I", "INVENTORY...", 1})) << failure;
    ASSERT_TRUE(show({"EXAMINE FLOPPY", text_of(floppy_passage.lines[0]), 1})) << failure;
    int location = 1;
    for (const char* move : {"N", "E", "E", "S", "E", "S"}) {
        ASSERT_TRUE(command(move, &failure, ++location)) << failure;
    }
    ASSERT_EQ(row_text(20), text_of(room_passages[6].lines[0]));
    ASSERT_TRUE(show({"TALK TO MR KERN", text_of(teacher_reply_passage.lines[0]), 1})) << failure;
    ASSERT_TRUE(show({"EXAMINE TEACHER", text_of(teacher_description_passage.lines[0]), 1}))
        << failure;
    ASSERT_TRUE(show({"THROW COFFEE", text_of(coffee_passage.lines[0]), 1})) << failure;
    EXPECT_EQ(row_text(20), text_of(room_passages[6].lines[0]));
}

// The teacher's two commands and the lab's winning command, typed in the first location,
// match nothing there: the next turn shows location 1 again, with no screen in between.
TEST_F(GamePlay, TheTeacherAndLabCommandsDoNothingInOtherLocations) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    struct Case {
        const char* command;
        const GamePassage* passage; // what it shows in its own location
    };
    const Case cases[] = {
        {"TALK TO MR KERN", &teacher_reply_passage},
        {"EXAMINE TEACHER", &teacher_description_passage},
        {"SIT DOWN AND USE FLOPPY", &won_passage},
    };
    const int row = prompt_row();
    for (const Case& c : cases) {
        ASSERT_TRUE(command_no_wait(c.command, &failure)) << failure;
        // The row held the typed command: an empty prompt with the time is the next turn.
        const std::string first = text_of(c.passage->lines[0]);
        ASSERT_TRUE(wait_for(
            [&] { return row_text(1) == first || (row_text(row) == ">" && !countdown().empty()); },
            &failure, c.command))
            << failure;
        ASSERT_NE(row_text(1), first) << c.command;
        EXPECT_EQ(row_text(20), text_of(room_passages[0].lines[0])) << c.command;
    }
}

// The help screen as it shows, row by row; the other names of the help and inventory screens
// show theirs.
TEST_F(GamePlay, HelpAndInventoryShowEveryRowUnderEachOfTheirNames) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    const std::vector<std::string> help = {
        "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...",
        "",
        "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION",
        "EXAMINE (OBJECT)             - EXAMINE AN OBJECT",
        "USE (OBJECT)                 - USE AN OBJECT",
        "TAKE (OBJECT)                - TAKE OR MOVE AN OBJECT",
        "INVENTORY                    - VIEW YOUR INVENTORY",
        "DRINK                        - DRINK BEER",
        "UNLOCK                       - UNLOCK DOOR",
        "HELP                         - VIEW THIS SCREEN",
        "END                          - END GAME",
        "",
        "PRESS ANY KEY...",
    };
    const std::vector<std::string> inventory = {
        "INVENTORY...", "", "A copy of a great computer game.", "", "PRESS ANY KEY...",
    };
    struct Case {
        const char* command;
        const std::vector<std::string>* rows;
    };
    for (const Case& c :
         {Case{"H", &help}, Case{"INVENTORY", &inventory}, Case{"ITEMS", &inventory}}) {
        const std::vector<std::string>& rows = *c.rows;
        const int last = static_cast<int>(rows.size());
        ASSERT_TRUE(command_no_wait(c.command, &failure)) << failure;
        // Row 1 is blank on a turn's screen; the last row is printed last.
        ASSERT_TRUE(
            wait_for([&] { return row_text(1) == rows[0] && row_text(last) == rows[last - 1]; },
                     &failure, c.command))
            << failure;
        for (int row = 1; row <= 30; ++row) {
            EXPECT_EQ(row_text(row), row <= last ? rows[row - 1] : "")
                << c.command << " row " << row;
        }
        ASSERT_TRUE(press_until([] { return prompt_row() != 0 && !countdown().empty(); }, &failure,
                                "the next turn"))
            << failure;
    }
}

// Letters at both ends of both ranges are kept and upper-cased; the characters just outside
// the ranges are dropped.
TEST_F(GamePlay, TheReaderKeepsTheLettersAtTheEndsOfTheirRanges) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    const int row = prompt_row();
    ASSERT_TRUE(type_text("@A[Z`a{z", &failure)) << failure;
    EXPECT_EQ(row_text(row), "> AZAZ");
}

// Keys typed before the game starts: the first ends the introduction, and the reader throws
// the rest away. Each key left an event for its press and one for its release but only one
// character, so the event queue still holds keys when the character buffer is empty.
TEST_F(GamePlay, KeysTypedBeforeTheFirstPromptDoNotReachTheCommand) {
    harness_init();
    for (char c : std::string("abc")) press(static_cast<uint8_t>(c));
    harness_run(game_main, true);
    std::string failure;
    ASSERT_TRUE(wait_for([] { return prompt_row() != 0 && !countdown().empty(); }, &failure,
                         "the first turn"))
        << failure;
    const int row = prompt_row();
    press('x');
    ASSERT_TRUE(wait_for([&] { return row_text(row).find('X') != std::string::npos; }, &failure,
                         "the echo of x"))
        << failure;
    EXPECT_EQ(row_text(row), "> X");
}

// ---------------------------------------------------------------------------------------------
// RETURN
// ---------------------------------------------------------------------------------------------

// One RETURN of the main routine: the return point pushed before it (none when negative) and
// what it must give.
struct ReturnCase {
    int32_t pushed;
    int32_t popped; // -1: error 3 reported, in a box naming the RETURN's line
};
constexpr ReturnCase RETURN_CASES[] = {
    {-1, -1}, // nothing pushed
    {0, -1},  // return points start at 1
    {1, 1},
    {GAME_RETURN_POINTS, GAME_RETURN_POINTS},
    {GAME_RETURN_POINTS + 1, -1}, // above the last return point the routine has
};
constexpr int32_t RETURN_FIRST_LINE = 300; // case i's RETURN is on line 300 + i
int32_t return_popped[std::size(RETURN_CASES)] = {};
std::atomic<bool> returns_done{false}; // release-stored after return_popped

// Runs every case's RETURN on the program thread; each starts from an empty stack.
void return_cases_main() {
    for (size_t i = 0; i < std::size(RETURN_CASES); ++i) {
        return_stack_top = 0;
        if (RETURN_CASES[i].pushed >= 0) runtime_gosub_push(RETURN_CASES[i].pushed);
        return_popped[i] = game_return(RETURN_FIRST_LINE + int32_t(i));
    }
    returns_done.store(true, std::memory_order_release);
}

class GameStatements : public GamePlay {};

// A return point the main routine never pushes is error 3, as an empty stack is; the player who
// answers Yes goes on with -1, which no dispatch follows.
TEST_F(GameStatements, AReturnPointTheRoutineDoesNotHaveIsReturnWithoutGosub) {
    harness_init();
    harness_capture_boxes(BOX_RESULT_YES);
    harness_run(return_cases_main, false);
    ASSERT_TRUE(
        harness_wait_until([] { return returns_done.load(std::memory_order_acquire); }, WAIT_MS));
    std::vector<std::string> expected_boxes;
    for (size_t i = 0; i < std::size(RETURN_CASES); ++i) {
        EXPECT_EQ(return_popped[i], RETURN_CASES[i].popped) << "pushed " << RETURN_CASES[i].pushed;
        if (RETURN_CASES[i].popped == -1) {
            expected_boxes.push_back("Line:" + std::to_string(RETURN_FIRST_LINE + int32_t(i)) +
                                     "\nRETURN without GOSUB\nContinue?");
        }
    }
    std::vector<std::string> boxes;
    for (int i = 0; i < harness_box_count(); ++i) {
        EXPECT_EQ(harness_box(i).caption, "Unhandled Error #3");
        boxes.push_back(harness_box(i).text);
    }
    EXPECT_EQ(boxes, expected_boxes);
}

// ---------------------------------------------------------------------------------------------
// The four ends (each ends the process through END)
// ---------------------------------------------------------------------------------------------

// Walks to the lab and types the final command; on failure the child ends with code 1.
void play_to_the_lab_and(const char* final_command, std::string* failure) {
    if (!start_game(failure)) fail_child(*failure);
    int location = 1;
    for (const char* move : {"N", "E", "E", "S", "E", "S", "E", "E"}) {
        if (!command(move, failure, ++location)) fail_child(*failure);
    }
    if (!command_no_wait(final_command, failure)) fail_child(*failure);
}

// True when every character of the row is drawn in colour.
bool row_in_colour(int row, int64_t colour) {
    std::string text = row_text(row);
    for (size_t column = 0; column < text.size(); ++column) {
        if (text[column] == ' ') continue;
        if (screen_cell_foreground(display_image.load(), row, static_cast<int>(column) + 1) !=
            colour) {
            return false;
        }
    }
    return !text.empty();
}

// The ending is printed a line at a time: it is shown once every line is.
void check_ending(const GamePassage& ending, std::string* failure) {
    auto shown = [&] {
        for (int i = 0; i < ending.count; ++i)
            if (row_text(i + 1) != text_of(ending.lines[i])) return false;
        return true;
    };
    if (!wait_for(shown, failure, ending.name)) fail_child(*failure);
    for (int i = 0; i < ending.count; ++i) {
        if (row_text(i + 1) != text_of(ending.lines[i]) || !row_in_colour(i + 1, 2))
            fail_child(std::string("ending line ") + std::to_string(i) + "\n" + screen_dump());
    }
}

TEST(GameEnds, WinningInTheLabShowsTheGreenTextThenEnds) {
    EXPECT_EXIT(
        {
            std::string failure;
            play_to_the_lab_and("SIT DOWN AND USE FLOPPY", &failure);
            check_ending(won_passage, &failure);
            finish_with_key(&failure);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GameEnds, ReturningToClassEnds) {
    EXPECT_EXIT(
        {
            std::string failure;
            play_to_the_lab_and("RETURN TO CLASS", &failure);
            check_ending(returned_passage, &failure);
            finish_with_key(&failure);
        },
        testing::ExitedWithCode(0), "");
}

class GameQuit : public testing::TestWithParam<const char*> {};

TEST_P(GameQuit, AQuitWordEndsTheGame) {
    EXPECT_EXIT(
        {
            std::string failure;
            if (!start_game(&failure)) fail_child(failure);
            if (!command_no_wait(GetParam(), &failure)) fail_child(failure);
            finish_with_key(&failure);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Words, GameQuit, testing::Values("END", "QUIT", "EXIT", "q"));

// The deadline is brought close instead of waiting ten minutes.
TEST(GameEnds, RunningOutOfTimeEnds) {
    EXPECT_EXIT(
        {
            std::string failure;
            if (!start_game(&failure)) fail_child(failure);
            game_set_deadline(double(number_timer(0.001, 1)) + 1.5);
            if (!wait_for([] { return row_text(1) == text_of(timeout_passage.lines[0]); }, &failure,
                          "the time-out text")) {
                fail_child(failure);
            }
            if (row_text(2) != text_of(timeout_passage.lines[1]) ||
                row_text(3) != text_of(timeout_passage.lines[2])) {
                fail_child(screen_dump());
            }
            finish_with_key(&failure);
        },
        testing::ExitedWithCode(0), "");
}

// A deadline set before midnight and a clock read after it: TIMER has started again from 0,
// so the deadline lies a day ahead of it, and the game must still end in the time left.
TEST(GameEnds, RunningOutOfTimeAcrossMidnightEnds) {
    EXPECT_EXIT(
        {
            std::string failure;
            if (!start_game(&failure)) fail_child(failure);
            game_set_deadline(double(number_timer(0.001, 1)) + 1.5 + 86400);
            if (!wait_for([] { return row_text(1) == text_of(timeout_passage.lines[0]); }, &failure,
                          "the time-out text")) {
                fail_child(failure + "\n" + screen_dump());
            }
            finish_with_key(&failure);
        },
        testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------
// Soak: a long scripted game, with the runtime's books checked between turns
// ---------------------------------------------------------------------------------------------

constexpr int SOAK_TURNS = 2000;
constexpr int SOAK_LONG_TEXT = 5000;  // characters typed in one turn
constexpr int SOAK_LONG_ERASED = 300; // Backspaces typed after them
constexpr int SOAK_LONG_TURN = 1000;  // the turn that types them

// What the soak's program routine finds between turns; written on the program thread and read
// by the test after soak_turns says the turn is over.
struct SoakBooks {
    int32_t bad_temps = 0;                 // turns that began with temp_count off its mark
    int32_t bad_pool = 0;                  // turns that began with the pool top moved
    int32_t bad_return_stack = 0;          // turns that began with return points left over
    uint32_t string_space = 0;             // string_space_size at the last turn
    long resident_kb[SOAK_TURNS + 1] = {}; // resident memory before each turn
};
SoakBooks soak_books;
std::atomic<int32_t> soak_turns{0}; // turns completed; release-stored after the books

// A clock for the rate limit that moves only when the rate limit sleeps, and a sleep that
// only yields: the reader's passes then run as fast as the machine allows.
uint64_t soak_clock = 1;
uint64_t soak_clock_ms() {
    return soak_clock;
}
void soak_sleep_ms(uint32_t ms) {
    soak_clock += ms;
    platform_sleep_ms(0);
}

long resident_kb() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The main routine's entry and set-up, then turns with the books checked before each one.
[[noreturn]] void soak_main() {
    runtime_routine_entry();
    game_mark = temp_count;
    game_create_variables();
    game_setup();
    game_set_deadline(double(number_timer(0.001, 1)) + 3600); // an hour: no time-out
    uint8_t* pool_top = runtime_pool_top();
    for (int turn = 0;; ++turn) {
        if (turn <= SOAK_TURNS) {
            soak_books.bad_temps += temp_count != game_mark;
            soak_books.bad_pool += runtime_pool_top() != pool_top;
            soak_books.bad_return_stack += return_stack_top != 0;
            soak_books.string_space = string_space_size;
            soak_books.resident_kb[turn] = resident_kb();
            soak_turns.store(turn, std::memory_order_release);
        }
        game_turn();
    }
}

// Commands of the soak, picked from the location the player is in (the test keeps its own
// map of the world to know).
struct SoakWorld {
    int room = 1;
    uint32_t seed = 12345;

    uint32_t next(uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    }
    // The location a move leads to, or 0 when there is no exit that way.
    int move(char direction) const {
        static const char* exits[10] = {"",     "N2",   "E3S1", "E4W2", "S5W3",
                                        "N4E6", "S7W5", "N6E8", "E9W7", "W8"};
        for (const char* exit = exits[room]; *exit != 0; exit += 2)
            if (exit[0] == direction) return exit[1] - '0';
        return 0;
    }
};

// Sends one key as a press and a release.
void send_text(const std::string& text) {
    for (char c : text) press(static_cast<uint8_t>(c));
}

TEST_F(GamePlay, SoakOfTwoThousandTurnsKeepsTheBooksBalanced) {
#if defined(__SANITIZE_THREAD__)
    // Every pass of the long command repaints its whole echo: minutes of drawing that would
    // take far longer than a test may run under ThreadSanitizer. The threads it exercises are
    // the same as in the tests above.
    GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
    pacing_clock_ms = soak_clock_ms;
    pacing_sleep_ms = soak_sleep_ms;
    harness_init();
    harness_run(soak_main, true);
    SoakWorld world;
    std::string failure;
    int screens = 0, moves = 0, idle = 0;
    for (int turn = 0; turn < SOAK_TURNS; ++turn) {
        ASSERT_TRUE(wait_for(
            [&] { return soak_turns.load(std::memory_order_acquire) == turn && reader_waiting(); },
            &failure, "turn " + std::to_string(turn)))
            << failure;
        ASSERT_EQ(row_text(20), text_of(room_passages[world.room - 1].lines[0])) << "turn " << turn;
        std::string text;
        bool screen = false;
        uint32_t pick = world.next(20);
        if (turn == SOAK_LONG_TURN) {
            // The long text goes in as presses alone, so that its events fit the event queue.
            std::string typed;
            for (int i = 0; i < SOAK_LONG_TEXT; ++i) {
                typed += static_cast<char>(i % 7 == 6 ? ' ' : 'A' + world.next(26));
                key_press(static_cast<uint8_t>(std::tolower(typed.back())));
            }
            for (int i = 0; i < SOAK_LONG_ERASED; ++i) key_press(8);
            typed.resize(SOAK_LONG_TEXT - SOAK_LONG_ERASED);
            // A text too long for the rest of the prompt row starts on a row of its own, as PRINT
            // does with an item that does not fit; its last row then shows the text's tail.
            std::string tail = typed.substr(typed.size() / 80 * 80);
            while (!tail.empty() && tail.back() == ' ') tail.pop_back();
            // Each of its passes repaints the whole echo, so this takes a while.
            ASSERT_TRUE(harness_wait_until([&] { return find_row(tail) != 0; }, 10 * WAIT_MS))
                << "the long text\n"
                << screen_dump();
            send_text("\r");
            ++idle;
            continue;
        } else if (pick < 11) {
            static const char* words[] = {"NORTH", "EAST", "SOUTH", "WEST"};
            const int way = static_cast<int>(world.next(4));
            const char direction = words[way][0];
            text = pick % 3 == 0   ? std::string("GO ") + words[way]
                   : pick % 3 == 1 ? std::string(words[way])
                                   : std::string(1, static_cast<char>(std::tolower(direction)));
            int to = world.move(direction);
            if (to != 0) world.room = to, ++moves;
        } else if (pick < 17) {
            static const char* screens_anywhere[] = {"HELP", "I", "EXAMINE FLOPPY", "INV"};
            static const char* screens_room_7[] = {"TALK TO MR KERN", "EXAMINE TEACHER",
                                                   "THROW COFFEE"};
            text = world.room == 7 && pick >= 14 ? screens_room_7[pick - 14]
                                                 : screens_anywhere[pick % 4];
            screen = true;
        } else {
            static const char* nothing[] = {"JUMP", "GO  NORTH", "r2d2", "USE", "TAKE LOCKER"};
            text = nothing[world.next(5)];
            ++idle;
        }
        send_text(text + "\r");
        if (screen) {
            ++screens;
            ASSERT_TRUE(wait_for([] { return prompt_row() == 0; }, &failure, text)) << failure;
            ASSERT_TRUE(press_until([&] { return soak_turns.load() == turn + 1; }, &failure, text))
                << failure;
        }
    }
    ASSERT_TRUE(harness_wait_until(
        [] { return soak_turns.load(std::memory_order_acquire) == SOAK_TURNS; }, WAIT_MS));
    const SoakBooks& books = soak_books;
    EXPECT_EQ(books.bad_temps, 0);
    EXPECT_EQ(books.bad_pool, 0);
    EXPECT_EQ(books.bad_return_stack, 0);
    EXPECT_EQ(books.string_space, STRING_SPACE_INITIAL);
    for (int turn : {1, 100, 500, 1000, 1001, 1500, 2000})
        std::printf("soak: resident memory before turn %d: %ld kB\n", turn,
                    books.resident_kb[turn]);
    long settled = books.resident_kb[100], last = books.resident_kb[SOAK_TURNS];
    long highest = *std::max_element(books.resident_kb + 100, books.resident_kb + SOAK_TURNS + 1);
    std::printf("soak: %d moves, %d screens, %d idle commands; resident %ld kB at turn 1, %ld kB "
                "at turn 100, %ld kB at the end, at most %ld kB\n",
                moves, screens, idle, books.resident_kb[1], settled, last, highest);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer holds freed memory back in its quarantine, so there resident memory
    // grows with every free and says nothing about the program.)
    EXPECT_LT(highest - settled, 2048) << "resident memory grows";
#endif
}

// "?" is kept by the reader like a letter, so the help command of that name can be typed.
TEST_F(GamePlay, AQuestionMarkTypedShowsTheHelpScreen) {
    std::string failure;
    ASSERT_TRUE(start_game(&failure)) << failure;
    int row = prompt_row();
    press('?');
    ASSERT_TRUE(harness_wait_until([&] { return row_text(row) == "> ?"; }, WAIT_MS))
        << "the reader dropped the ?\n"
        << screen_dump();
    press(13);
    ASSERT_TRUE(harness_wait_until([] { return row_text(13) == "PRESS ANY KEY..."; }, WAIT_MS))
        << screen_dump();
    EXPECT_EQ(row_text(1), text_of(help_passage.lines[0]));
}

} // namespace
