// program_support.h - what the small end-to-end programs share: a line to the test on
// standard output, and PRINT of a line on the screen.
#pragma once

#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include <cstdio>

// Tells the test something: one line on standard output, flushed at once.
static inline void say(const char* text) {
    puts(text);
    fflush(stdout);
}

// PRINT text with a line end; may move string memory.
static inline void print_line(const char* text) {
    int32_t mark = temp_count;
    text_print_string(string_temp_from_cstr(text), 1);
    string_cleanup_temps(mark, 0);
}
