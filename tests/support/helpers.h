// helpers.h - small helpers the tests share: string values, the destination page and prints,
// the two screen fixtures, processes and files, sanitizer reports.
#pragma once

#include "game/game.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------

// The text of a string as a std::string.
std::string text_of(const StringDesc* s);

// A named variable (non-temporary) holding text. May move string memory.
StringDesc* variable(const std::string& text);

// An owning temporary holding text. May move string memory.
StringDesc* owning_temp(const std::string& text);

// The text of one of the game's lines.
std::string text_of(const GameText& text);

// The time left as the game's command reader prints it at columns 32 to 42 of row 2, given the
// text of row 2 (trimmed or not); empty when the row does not hold it alone.
std::string countdown_in(const std::string& row);

// True when the game's 30 text rows (trimmed, rows[0] is row 1), read at one moment, show the
// command reader waiting for a new command: an empty prompt (">" alone, with nothing on the
// row after it, where a text too long for the prompt row would start) and the time left.
//
// Each pass of the reader first puts back the screen saved when the reader began (its prompt
// empty, no time), then draws the typed text, then the time, and presents only after both. A
// reading of one moment therefore shows the empty prompt beside the time only while nothing
// has been typed; the turn that took a command keeps it on the prompt row until the next turn
// clears the screen, so after a command that shows on the prompt row only the next turn's
// reader passes. (Rows read one at a time could take the empty prompt from just after the
// put-back and the time from the end of the same pass of the old turn.)
bool rows_show_reader_waiting(const std::vector<std::string>& rows);

// True when rows first_row on (row(n) gives row n, numbered from 1) hold every line of the
// passage. The game prints a passage a line at a time, and a screen shown in between holds its
// first lines only: a passage is on the screen once its last line is.
bool rows_show_passage(const std::function<std::string(int)>& row, const GamePassage& passage,
                       int first_row);

// Checks (EXPECT) that the game's rows show the first turn: the title, the compass of location
// 1 and its description. row(n) gives row n, numbered from 1.
void expect_first_turn_rows(const std::function<std::string(int)>& row);

// Walks from the first location to the lab, one move a turn: command(move, location) types the
// move and waits for that location's turn. Checks (ASSERT) each, with dump() in the message;
// the caller reads the lab's screen afterwards.
void walk_to_the_lab(const std::function<bool(const char*, int)>& command,
                     const std::function<std::string()>& dump);

// Types text at the game's prompt one key at a time with send_key, and after each letter waits
// with echo_shows until the prompt row reads "> " and the text typed so far in capitals (a
// blank shows with the letter after it). False as soon as a send or a wait fails.
bool type_at_prompt(const std::string& text, const std::function<bool(char)>& send_key,
                    const std::function<bool(const std::string&)>& echo_shows);

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

// The record of dest_image.
ImageRecord* dest();

// Prints text at the cursor of dest_image through the text engine, ending the line when
// newline is 1.
void print(const std::string& text, int32_t newline);

// The start-up 80 x 25 text screen.
class TextPage : public ::testing::Test {
  protected:
    void SetUp() override { harness_init(); }
};

// The game's 640 x 480 16-colour screen.
class Mode12 : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_init();
        screen_set_mode(12, 0, 0, 0, 1);
        ASSERT_EQ(dest()->width, 640);
    }
};

// ---------------------------------------------------------------------------------------------
// Processes, keyboard and files
// ---------------------------------------------------------------------------------------------

// Gives a process that should have ended by itself 20 seconds to do so, then ends it with code
// 3, which the death tests read as a failure.
[[noreturn]] void wait_for_exit();

// A system keyboard with every lock off and no key down, for key_platform_state: start-up
// reads the keyboard and the tests want it quiet.
void no_keys(PlatformKeyState* out);

// Takes every event waiting in the key event buffer, oldest first (+code press, -code release).
std::vector<int32_t> take_events();

// Takes every entry waiting in the BIOS key buffer as (character byte, scan byte), oldest first.
std::vector<std::pair<int, int>> take_entries();

// The start of a chain hand-off file: an ignored word and the word giving the folder's length.
std::string handoff_head(int32_t length);

// A whole hand-off file as a chaining program writes it: the head claiming length (the
// folder's own length when not given), the folder, and an empty screen-state section.
std::string handoff(const std::string& folder, int32_t length);
std::string handoff(const std::string& folder);

// Writes bytes as the whole file at path.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Makes a new empty folder in the system's folder for temporary files, its name prefix and
// a random number, and returns its full path without links.
std::filesystem::path make_temp_folder(const std::string& prefix);

// ---------------------------------------------------------------------------------------------
// End-to-end
// ---------------------------------------------------------------------------------------------

// True when a child's standard error holds an AddressSanitizer, ThreadSanitizer, LeakSanitizer
// or UBSan report.
bool has_sanitizer_report(const std::string& text);
