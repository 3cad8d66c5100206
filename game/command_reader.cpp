// command_reader.cpp - the timed command reader: typing after the prompt against the clock.
#include "game/game.h"

#include <cstring>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr double READER_PASSES_PER_SECOND = 30;
constexpr long double SECONDS_PER_DAY = 86400; // TIMER wraps to 0 after this
constexpr int32_t KEY_BACKSPACE = 8;
constexpr int32_t KEY_ENTER = 13;
// Kept besides letters and blanks: "?" is in the command list for help, and without it here
// that command could never be typed.
constexpr int32_t KEY_QUESTION_MARK = 63;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// The routine's locals: strings made at entry, numbers taken from the pool.
struct ReaderLocals {
    int32_t mark;        // temporaries mark at entry
    float* start_column; // cursor position at entry, right after the prompt
    float* start_row;
    float* key;             // last key_hit value
    long double* remaining; // seconds left, in extended precision
    float* minutes;
    float* seconds;
    StringDesc* discarded; // receives INKEY$ while the buffers are emptied
    StringDesc* typed;     // the command so far
    StringDesc* result;
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// An extended-precision local: 32 bytes of pool (aligned to 16 by the pool), of which the
// first 12 are zeroed: the 10-byte value and 2 more.
static long double* new_extended() {
    uint8_t* storage = runtime_pool_alloc(32);
    std::memset(storage, 0, 12);
    return reinterpret_cast<long double*>(storage);
}

// Lines 290 to 296: the time is up. The message is shown at once although the screen is
// presented on request, then END.
[[noreturn]] static void reader_timeout(const ReaderLocals& v) {
    RT_STATEMENT(291, screen_clear(0, 0, 0));
    game_print_passage(timeout_passage, v.mark);
    RT_STATEMENT(295, frame_display());
    RT_STATEMENT(296, runtime_end());
    __builtin_unreachable(); // END never returns; the statement wrapper hides that
}

// Lines 260 to 263: empty both key buffers, so keys typed before the prompt do not count.
static void empty_key_buffers(const ReaderLocals& v) {
    int32_t done = 0;
    do {
        RT_STATEMENT(261, *v.key = float(key_hit()));
        RT_STATEMENT(262, string_assign(v.discarded, key_read_inkey());
                     string_cleanup_temps(v.mark, 0));
        RT_STATEMENT(263, {
            int32_t none = string_equal(key_read_inkey(), string_temp_from_literal("", 0));
            done = RT_CONDITION(string_cleanup_temps(v.mark, game_truth(*v.key == 0) & none));
        });
    } while (!done);
}

// Lines 270 to 276: take one key event and edit the typed text with it.
static void take_key(const ReaderLocals& v) {
    RT_STATEMENT(270, *v.key = float(key_hit()));
    int32_t key = number_round_single(*v.key);
    if (key == KEY_BACKSPACE) {
        RT_STATEMENT(273, string_assign(v.typed, string_left(v.typed, v.typed->length - 1));
                     string_cleanup_temps(v.mark, 0));
    } else if ((key >= 65 && key <= 90) || (key >= 97 && key <= 122) || key == 32 ||
               key == KEY_QUESTION_MARK) {
        RT_STATEMENT(275,
                     string_assign(v.typed, string_ucase(string_concat(v.typed, string_chr(key))));
                     string_cleanup_temps(v.mark, 0));
    }
}

// Lines 278 to 281: the time left, shown as minutes and seconds at row 2, columns 32 to 42.
static void show_time_left(const ReaderLocals& v) {
    RT_STATEMENT(278, *v.remaining =
                          number_extended((long double)game_deadline() - number_timer(0.001, 1)));
    // TIMER starts again from 0 at midnight while the deadline set before it stays past 86400:
    // a game played across midnight would otherwise gain a whole day.
    RT_STATEMENT(278, {
        if (*v.remaining > SECONDS_PER_DAY / 2)
            *v.remaining = number_extended(*v.remaining - SECONDS_PER_DAY);
    });
    RT_STATEMENT(279, *v.minutes =
                          float(number_divide_integer(number_round_extended(*v.remaining), 60)));
    RT_STATEMENT(280,
                 *v.seconds = float(number_extended(*v.remaining - (long double)*v.minutes * 60)));
    RT_STATEMENT(281, text_locate(2, 32, 0, 0, 0, 3));
    RT_STATEMENT(281, {
        float values[2] = {*v.minutes, *v.seconds};
        runtime_print_using(string_temp_from_literal(" ###:##.###", 11), values, 2, 1);
        string_cleanup_temps(v.mark, 0);
    });
}

// Lines 255 to 287: the body, run only when no error is pending at entry.
static void reader_body(const ReaderLocals& v) {
    RT_STATEMENT(255, *v.start_column = float(text_cursor_column()));
    RT_STATEMENT(256, *v.start_row = float(text_cursor_row()));
    RT_STATEMENT(258, image_copy_page(0, 1));
    empty_key_buffers(v);
    bool enter = false;
    do { // DO at line 265
        RT_STATEMENT(266, runtime_limit_rate(READER_PASSES_PER_SECOND));
        RT_STATEMENT(267, image_copy_page(1, 0));
        RT_STATEMENT(268, text_locate(number_round_single(*v.start_row),
                                      number_round_single(*v.start_column), 0, 0, 0, 3));
        RT_STATEMENT(268, {
            text_make_fit(v.typed);
            text_print_string(v.typed, 0);
            text_print_string(empty_string, 1);
        });
        take_key(v);
        show_time_left(v);
        bool out_of_time = false;
        RT_STATEMENT(282, out_of_time = RT_CONDITION(*v.remaining <= 0));
        if (out_of_time) reader_timeout(v);
        RT_STATEMENT(283, frame_display());
        RT_STATEMENT(285, enter = RT_CONDITION(*v.key == KEY_ENTER));
    } while (!enter);
    RT_STATEMENT(286, string_assign(v.result, v.typed));
    RT_STATEMENT(287, frame_auto_display());
}

StringDesc* game_read_command() {
    ReaderLocals v;
    v.mark = temp_count;
    uint8_t* pool_mark = runtime_pool_top();
    uint32_t low_mark = low_record_top;
    v.result = string_new(0, 0);
    v.discarded = string_new(0, 0);
    v.typed = string_new(0, 0);
    v.start_column = game_new_single();
    v.start_row = game_new_single();
    v.key = game_new_single();
    v.remaining = new_extended();
    v.minutes = game_new_single();
    v.seconds = game_new_single();
    LockRecord* scope = runtime_lock_new();
    scope->kind = LOCK_KIND_SCOPE;

    if (pending_error.load(std::memory_order_relaxed) == 0) reader_body(v);

    runtime_lock_release(scope);
    string_free(v.discarded);
    string_free(v.typed);
    runtime_pool_restore(pool_mark);
    low_record_top = low_mark;
    return string_mark_temp(v.result);
}
