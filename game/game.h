// game.h - "The Great Hallway Dash": the main routine, its commands and the command reader.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;
struct LockRecord;
struct StringDesc;

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// The highest GOSUB return point of the main routine: 1 after line 65, 2 after line 66 and
// 3 to 11 after the nine description tests of lines 70 to 78.
constexpr int32_t GAME_RETURN_POINTS = 11;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One literal of the program; text null stands for a PRINT without items (a bare line end).
struct GameText {
    const char* text;
    int32_t length;
};

// A PRINT without items: it only ends the line.
constexpr GameText GAME_BARE_PRINT = GameText{nullptr, 0};

// A literal with its length fixed when the program was written.
template <size_t N> constexpr GameText game_text(const char (&text)[N]) {
    return GameText{text, int32_t(N - 1)};
}

// A run of PRINT statements on consecutive source lines, one line of text each.
struct GamePassage {
    const char* name;   // for messages
    int32_t first_line; // source line of the first PRINT
    const GameText* lines;
    int32_t count;
};

// The passage record of a table of lines; the count follows from the table itself.
template <int32_t N>
constexpr GamePassage game_passage(const char* name, int32_t first_line,
                                   const GameText (&lines)[N]) {
    return GamePassage{name, first_line, lines, N};
}

// ---------------------------------------------------------------------------------------------
// Globals of the main routine (module level, allocated from the pool at first entry)
// ---------------------------------------------------------------------------------------------

extern float* room;                 // current location, 1 to 9
extern float* has_floppy;           // 1 for the whole game
extern float* time_limit_minutes;   // 10
extern float* time_limit_seconds;   // 0
extern float* time_allowed;         // 600 seconds
extern double* deadline;            // TIMER value at which time runs out
extern ArrayDesc* exit_names;       // 9 strings, indexes 1 to 9
extern StringDesc* command;         // the last command read
extern int32_t game_mark;           // temporaries mark of the main routine and its subroutines
extern LockRecord* game_scope_lock; // scope lock of the main routine, kept for the whole run

// ---------------------------------------------------------------------------------------------
// Texts (texts.cpp)
// ---------------------------------------------------------------------------------------------

extern const GameText exit_name_texts[9];  // exit_names(1) to exit_names(9)
extern const GamePassage intro_passage;    // lines 28 to 32
extern const GamePassage header_passage;   // lines 40 to 52, screen rows 1 to 13
extern const GamePassage room_passages[9]; // the description of each location
extern const GamePassage help_passage;     // lines 91 to 103
extern const GamePassage teacher_reply_passage;
extern const GamePassage teacher_description_passage;
extern const GamePassage floppy_passage;
extern const GamePassage coffee_passage;
extern const GamePassage won_passage;
extern const GamePassage returned_passage;
extern const GamePassage timeout_passage;

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------

// The main routine: set-up, introduction, then turns until one of the four ends (each ends
// the program through END).
[[noreturn]] void game_main();

// The timed command reader (a function routine): echoes the typed text after the prompt,
// shows the time left on row 2, and returns the command as a temporary when Enter is pressed.
// Ends the program itself when the deadline passes. May move string memory.
StringDesc* game_read_command();

// Pieces of the main routine, callable on the program thread by tests that drive turns
// themselves. game_create_variables allocates the module variables on the first call only;
// game_setup runs lines 1 to 24; game_turn runs one pass of the turn loop (lines 39 to 66).
void game_create_variables();
void game_setup();
void game_turn();

// A single-precision variable from the variable pool, zeroed (program thread).
float* game_new_single();

// The GOSUB targets of the main routine. Each ends with its RETURN and gives back the popped
// return point for the caller's dispatch (-1 when the RETURN failed with error 3).
int32_t handle_command();
int32_t room_text(int32_t location);

// The two endings reached from the computer lab; both end the program.
[[noreturn]] void ending_won();
[[noreturn]] void ending_returned();

// The deadline is shared with tests, which may move it from their own thread to bring the
// time-out near; it is therefore read and written atomically.
double game_deadline();
void game_set_deadline(double value);

// ---------------------------------------------------------------------------------------------
// Statement helpers shared by the routines (statements.cpp)
// ---------------------------------------------------------------------------------------------

// The items of one PRINT of a literal, inside a statement: the literal is copied into a
// string of its own, printed and freed; the line ends unless semicolon. May move string memory.
void game_print_item(const GameText& text, bool semicolon);

// A whole PRINT statement of one literal on source line `line`, cleaning up to mark.
void game_print_statement(int32_t line, int32_t mark, const GameText& text, bool semicolon);

// The PRINT statements of a passage, each on its own source line, each ending its line.
void game_print_passage(const GamePassage& passage, int32_t mark);

// DO: LOOP UNTIL INKEY$ = "" on one line: throws away every key in the BIOS buffer.
void game_wait_no_key(int32_t line, int32_t mark);

// DO: LOOP UNTIL INKEY$ <> "" on one line: waits for a key and throws it away.
void game_wait_key(int32_t line, int32_t mark);

// RETURN on source line `line` of the main routine: the popped return point, or -1 after
// error 3 (empty stack, or a return point the main routine does not have).
int32_t game_return(int32_t line);

// A BASIC truth value: -1 for true, 0 for false.
inline int32_t game_truth(bool value) {
    return value ? -1 : 0;
}
