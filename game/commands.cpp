// commands.cpp - the command subroutine: reads one command and carries it out.
#include "game/game.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One move rule: IF room = from THEN room = to: GOTO command_done, on source line `line`.
struct MoveRule {
    int32_t line;
    float from;
    float to;
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The move rules of each direction, tested in this order.
constexpr MoveRule NORTH_RULES[] = {{118, 1, 2}, {119, 5, 4}, {120, 7, 6}};
constexpr MoveRule EAST_RULES[] = {{123, 2, 3}, {124, 3, 4}, {125, 5, 6}, {126, 7, 8}, {127, 8, 9}};
constexpr MoveRule SOUTH_RULES[] = {{130, 2, 1}, {131, 4, 5}, {132, 6, 7}};
constexpr MoveRule WEST_RULES[] = {{135, 9, 8}, {136, 8, 7}, {137, 6, 5}, {138, 4, 3}, {139, 3, 2}};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// command = "literal", as a BASIC truth value; the literal enters as a borrowed temporary.
template <size_t N> static int32_t command_is(const char (&literal)[N]) {
    return string_equal(command, string_temp_from_literal(literal, int32_t(N - 1)));
}

// The test of a block IF on source line `line`: its temporaries are freed before the branch.
static bool command_test(int32_t line, int32_t value) {
    bool taken = false;
    RT_STATEMENT(line, taken = RT_CONDITION(string_cleanup_temps(game_mark, value)));
    return taken;
}

// The move rules of one direction; true when one matched (the caller then jumps to
// command_done).
template <size_t N> static bool move(const MoveRule (&rules)[N]) {
    for (const MoveRule& rule : rules) {
        bool taken = false;
        RT_STATEMENT(rule.line, taken = RT_CONDITION(*room == rule.from));
        if (taken) {
            RT_STATEMENT(rule.line, *room = rule.to);
            return true;
        }
    }
    return false;
}

// The screens that show a passage and wait for a new key (lines 142 to 172).
static void passage_screen(int32_t cls_line, const GamePassage& passage) {
    RT_STATEMENT(cls_line, screen_clear(0, 0, 0));
    game_print_passage(passage, game_mark);
    int32_t after = passage.first_line + passage.count;
    game_wait_no_key(after, game_mark);
    game_wait_key(after + 1, game_mark);
}

// Lines 89 to 106. The first key only ends the SLEEP and is thrown away with the rest of
// the buffer, so leaving the screen takes a second key.
static void help_screen() {
    RT_STATEMENT(90, screen_clear(0, 0, 0));
    game_print_passage(help_passage, game_mark);
    RT_STATEMENT(103, runtime_sleep(0, 0));
    game_wait_no_key(104, game_mark);
    game_wait_key(105, game_mark);
}

// Lines 107 to 116.
static void inventory_screen() {
    RT_STATEMENT(108, screen_clear(0, 0, 0));
    game_print_statement(109, game_mark, game_text("INVENTORY..."), false);
    game_print_statement(110, game_mark, GAME_BARE_PRINT, false);
    RT_STATEMENT(111, {
        if (RT_CONDITION(*has_floppy == 1)) {
            game_print_item(game_text("A copy of a great computer game."), false);
        }
        string_cleanup_temps(game_mark, 0);
    });
    game_print_statement(112, game_mark, GAME_BARE_PRINT, false);
    game_print_statement(113, game_mark, game_text("PRESS ANY KEY..."), false);
    game_wait_no_key(114, game_mark);
    game_wait_key(115, game_mark);
}

int32_t handle_command() {
    game_print_statement(83, game_mark, game_text("> "), true);
    RT_STATEMENT(84, string_assign(command, game_read_command());
                 string_cleanup_temps(game_mark, 0));
    RT_STATEMENT(85, string_assign(command, string_ltrim(string_rtrim(string_ucase(command))));
                 string_cleanup_temps(game_mark, 0));

    if (command_test(86, command_is("END") | command_is("QUIT") | command_is("EXIT") |
                             command_is("Q"))) {
        RT_STATEMENT(87, runtime_end());
    }
    if (command_test(89, command_is("HELP") | command_is("H") | command_is("?"))) help_screen();
    if (command_test(107, command_is("INVENTORY") | command_is("INV") | command_is("ITEMS") |
                              command_is("I"))) {
        inventory_screen();
    }
    if (command_test(117, command_is("GO NORTH") | command_is("NORTH") | command_is("N"))) {
        if (move(NORTH_RULES)) goto command_done;
    }
    if (command_test(122, command_is("GO EAST") | command_is("EAST") | command_is("E"))) {
        if (move(EAST_RULES)) goto command_done;
    }
    if (command_test(129, command_is("GO SOUTH") | command_is("SOUTH") | command_is("S"))) {
        if (move(SOUTH_RULES)) goto command_done;
    }
    if (command_test(134, command_is("GO WEST") | command_is("WEST") | command_is("W"))) {
        if (move(WEST_RULES)) goto command_done;
    }
    // The reader keeps only letters, blanks and "?", so the teacher's name is matched without
    // the full stop after "MR"; with it the command could never be typed.
    if (command_test(142, command_is("TALK TO MR KERN") & game_truth(*room == 7))) {
        passage_screen(143, teacher_reply_passage);
    }
    if (command_test(149, command_is("EXAMINE TEACHER") & game_truth(*room == 7))) {
        passage_screen(150, teacher_description_passage);
    }
    if (command_test(157, command_is("EXAMINE FLOPPY") & game_truth(*has_floppy == 1))) {
        passage_screen(158, floppy_passage);
    }
    if (command_test(164, command_is("THROW COFFEE") & game_truth(*room == 7))) {
        passage_screen(165, coffee_passage);
    }
    if (command_test(173, command_is("SIT DOWN AND USE FLOPPY") & game_truth(*has_floppy == 1) &
                              game_truth(*room == 9))) {
        RT_STATEMENT(174, screen_clear(0, 0, 0));
        ending_won();
    }
    if (command_test(179, command_is("RETURN TO CLASS") & game_truth(*room == 9))) {
        RT_STATEMENT(180, screen_clear(0, 0, 0));
        ending_returned();
    }
command_done: // line 186
    return game_return(187);
}
