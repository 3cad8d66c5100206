// statements.cpp - the statement shapes the game's routines repeat: PRINT of a literal, the
// INKEY$ waits and RETURN.
#include "game/game.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void game_print_item(const GameText& text, bool semicolon) {
    if (text.text != nullptr) {
        // A borrowed literal is copied into a string of the statement's own before printing,
        // so the text printed always lives in string space like every other printed value.
        StringDesc* item = string_new(0, 0);
        string_assign(item, string_temp_from_literal(text.text, text.length));
        if (pending_error.load(std::memory_order_relaxed) == 0) {
            text_make_fit(item);
            text_print_string(item, 0);
        }
        string_free(item);
    }
    if (!semicolon) text_print_string(empty_string, 1);
}

void game_print_statement(int32_t line, int32_t mark, const GameText& text, bool semicolon) {
    RT_STATEMENT(line, game_print_item(text, semicolon); string_cleanup_temps(mark, 0));
}

void game_print_passage(const GamePassage& passage, int32_t mark) {
    for (int32_t i = 0; i < passage.count; i++) {
        game_print_statement(passage.first_line + i, mark, passage.lines[i], false);
    }
}

// The condition INKEY$ = "" (or <> "" when `want_key`), with its temporaries freed before the
// loop decides.
static int32_t inkey_condition(int32_t mark, bool want_key) {
    StringDesc* key = key_read_inkey();
    StringDesc* none = string_temp_from_literal("", 0);
    int32_t value = want_key ? string_not_equal(key, none) : string_equal(key, none);
    return RT_CONDITION(string_cleanup_temps(mark, value));
}

void game_wait_no_key(int32_t line, int32_t mark) {
    int32_t done = 0;
    do {
        RT_STATEMENT(line, done = inkey_condition(mark, false));
    } while (!done);
}

void game_wait_key(int32_t line, int32_t mark) {
    int32_t done = 0;
    do {
        RT_STATEMENT(line, done = inkey_condition(mark, true));
    } while (!done);
}

int32_t game_return(int32_t line) {
    int32_t return_point = -1;
    RT_STATEMENT(line, {
        return_point = runtime_return_pop();
        if (return_point == 0 || return_point > GAME_RETURN_POINTS) {
            // The main routine has no caller to return to and no further return points.
            runtime_error(ERROR_RETURN_WITHOUT_GOSUB);
            return_point = -1;
        }
    });
    return return_point;
}
