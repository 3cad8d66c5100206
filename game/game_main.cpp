// game_main.cpp - the game's main routine: set-up, introduction, the turn loop with its
// compass and location descriptions, and the two endings reached from the computer lab.
#include "game/game.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

float* room = nullptr;                 // current location, 1 to 9
float* has_floppy = nullptr;           // 1 for the whole game
float* time_limit_minutes = nullptr;   // 10
float* time_limit_seconds = nullptr;   // 0
float* time_allowed = nullptr;         // 600 seconds
double* deadline = nullptr;            // TIMER value at which time runs out
ArrayDesc* exit_names = nullptr;       // 9 strings, indexes 1 to 9
StringDesc* command = nullptr;         // the last command read
int32_t game_mark = 0;                 // temporaries mark saved at the routine's entry
LockRecord* game_scope_lock = nullptr; // taken at the first entry, never released

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

float* game_new_single() {
    float* value = reinterpret_cast<float*>(runtime_pool_alloc(sizeof(float)));
    *value = 0;
    return value;
}

// A double-precision module variable from the pool (which aligns it to its size), zeroed.
static double* new_double() {
    double* value = reinterpret_cast<double*>(runtime_pool_alloc(sizeof(double)));
    *value = 0;
    return value;
}

void game_create_variables() {
    if (game_scope_lock == nullptr) {
        game_scope_lock = runtime_lock_new();
        game_scope_lock->kind = LOCK_KIND_SCOPE;
    }
    if (room == nullptr) room = game_new_single();
    if (has_floppy == nullptr) has_floppy = game_new_single();
    if (time_limit_minutes == nullptr) time_limit_minutes = game_new_single();
    if (time_limit_seconds == nullptr) time_limit_seconds = game_new_single();
    if (time_allowed == nullptr) time_allowed = game_new_single();
    if (deadline == nullptr) deadline = new_double();
    if (exit_names == nullptr) exit_names = runtime_string_array_new(1, 9);
    if (command == nullptr) command = string_new(0, 0);
}

double game_deadline() {
    double value;
    __atomic_load(deadline, &value, __ATOMIC_RELAXED);
    return value;
}

void game_set_deadline(double value) {
    __atomic_store(deadline, &value, __ATOMIC_RELAXED);
}

// exit_names(index) = text, on source line `line`.
static void set_exit_name(int32_t line, int32_t index) {
    RT_STATEMENT(line, {
        StringDesc* element = runtime_string_array_element(exit_names, index);
        if (pending_error.load(std::memory_order_relaxed) == 0) {
            const GameText& text = exit_name_texts[index - 1];
            string_assign(element, string_temp_from_literal(text.text, text.length));
        }
        string_cleanup_temps(game_mark, 0);
    });
}

void game_setup() {
    RT_STATEMENT(1, *room = 1);
    RT_STATEMENT(3, *has_floppy = 1);
    RT_STATEMENT(6, screen_set_mode(12, 0, 0, 0, 1));
    RT_STATEMENT(7, screen_color(7, 0, 0, 3));
    RT_STATEMENT(8, screen_clear(0, 0, 0));
    RT_STATEMENT(11, *time_limit_minutes = 10);
    RT_STATEMENT(12, *time_limit_seconds = 0);
    RT_STATEMENT(13, *time_allowed = *time_limit_minutes * 60 + *time_limit_seconds);
    for (int32_t index = 1; index <= 9; index++) set_exit_name(15 + index, index);
}

// Lines 26 to 36: the story so far; the clock starts with the first key.
static void game_introduction() {
    game_print_statement(26, game_mark, GAME_BARE_PRINT, false);
    game_print_statement(27, game_mark, GAME_BARE_PRINT, false);
    game_print_passage(intro_passage, game_mark);
    game_print_statement(33, game_mark, GAME_BARE_PRINT, false);
    game_wait_key(35, game_mark);
    RT_STATEMENT(36, game_set_deadline(double(number_timer(0.001, 1) + *time_allowed)));
}

// IF INSTR(exit_names(room), word) THEN PRINT letter ELSE PRINT otherwise, on one line.
static void compass_point(int32_t line, const GameText& word, const GameText& letter,
                          const GameText& otherwise, bool semicolon) {
    RT_STATEMENT(line, {
        int32_t index = int32_t(number_round_extended(*room));
        StringDesc* entry = runtime_string_array_element(exit_names, index);
        int32_t found = 0;
        if (entry != nullptr) {
            found = game_truth(
                string_instr(1, entry, string_temp_from_literal(word.text, word.length), 0) != 0);
        }
        if (RT_CONDITION(string_cleanup_temps(game_mark, found))) {
            game_print_item(letter, semicolon);
        } else {
            game_print_item(otherwise, semicolon);
        }
        string_cleanup_temps(game_mark, 0);
    });
}

// Lines 53 to 61: the compass of rows 14 to 16, with N, W, E and S at columns 39, 37, 41
// and 39 where the location's exit names mention them.
static void draw_compass() {
    const GameText margin = game_text("                                      ");
    const GameText none = GAME_BARE_PRINT;
    const GameText blank = game_text(" ");
    game_print_statement(53, game_mark, margin, true);
    compass_point(54, game_text("NORTH"), game_text("N"), none, false);
    game_print_statement(55, game_mark, game_text("*---------------------------------* "), true);
    compass_point(56, game_text("WEST"), game_text("W"), blank, true);
    game_print_statement(57, game_mark, game_text(" + "), true);
    compass_point(58, game_text("EAST"), game_text("E"), blank, true);
    game_print_statement(59, game_mark, game_text(" *------------------------------------*"),
                         false);
    game_print_statement(60, game_mark, margin, true);
    compass_point(61, game_text("SOUTH"), game_text("S"), none, false);
}

int32_t room_text(int32_t location) {
    const GamePassage& passage = room_passages[location - 1];
    game_print_passage(passage, game_mark);
    return game_return(passage.first_line + passage.count);
}

void game_turn() {
    int32_t return_point = 0;
    int32_t room_test = 0;
    int32_t found = 0;
    RT_STATEMENT(39, screen_clear(0, 0, 0));
    game_print_passage(header_passage, game_mark);
    draw_compass();
    game_print_statement(62, game_mark, GAME_BARE_PRINT, false);
    game_print_statement(63, game_mark, game_text("If you are stuck just type HELP."), false);
    game_print_statement(64, game_mark, GAME_BARE_PRINT, false);
    RT_STATEMENT(65, runtime_gosub_push(1));
    goto describe_room;
after_describe_room: // return point 1
    RT_STATEMENT(66, runtime_gosub_push(2));
    return_point = handle_command();
    goto dispatch;
after_handle_command: // return point 2; line 67 loops back to line 38
    return;

describe_room: // line 69: lines 70 to 78 test room = 1 to 9, each on its own line
    room_test = 0;
next_room_test: // return points 3 to 11 resume here after room_text_1 to room_text_9
    while (++room_test <= 9) {
        RT_STATEMENT(69 + room_test, found = RT_CONDITION(*room == room_test));
        if (found) {
            RT_STATEMENT(69 + room_test, runtime_gosub_push(2 + room_test));
            return_point = room_text(room_test);
            goto dispatch;
        }
    }
    return_point = game_return(80);

dispatch: // continue after the GOSUB whose return point RETURN popped
    if (return_point == 1) goto after_describe_room;
    if (return_point == 2) goto after_handle_command;
    // game_return gives no return point above GAME_RETURN_POINTS: it reports those as error 3.
    if (return_point >= 3) {
        room_test = return_point - 2;
        goto next_room_test;
    }
    // A failed RETURN has been reported (error 3) and the player chose to go on: the turn
    // loop starts its next pass.
}

void game_main() {
    runtime_routine_entry();
    game_mark = temp_count;
    game_create_variables();
    runtime_chain_receive();
    game_setup();
    game_introduction();
    for (;;) game_turn(); // DO at line 38, LOOP at line 67
}

// The close of both endings: an empty line, then a key read before END.
static void ending_close(int32_t first_line) {
    game_print_statement(first_line, game_mark, GAME_BARE_PRINT, false);
    game_wait_key(first_line + 1, game_mark);
}

void ending_won() {
    RT_STATEMENT(235, screen_color(2, 0, 0, 3));
    RT_STATEMENT(236, screen_clear(0, 0, 0));
    game_print_passage(won_passage, game_mark);
    ending_close(240);
    RT_STATEMENT(242, runtime_end());
    __builtin_unreachable(); // END never returns; the statement wrapper hides that
}

void ending_returned() {
    RT_STATEMENT(245, screen_color(2, 0, 0, 3));
    RT_STATEMENT(246, screen_clear(0, 0, 0));
    game_print_passage(returned_passage, game_mark);
    ending_close(250);
    RT_STATEMENT(252, runtime_end());
    // Line 252 is the last statement of the main routine; like every main routine it is
    // followed by an END call of its own, so the program thread can never run off its end.
    runtime_end();
}
