// fault_error_window.cpp - a program in a real window whose statement on line 16 raises an error.
//
//     fault_error_window [number]   SCREEN 12, prints "Before the error" on the screen and
//                                   "ready" on standard output, raises the error (default 9) on
//                                   line 16; after a Yes it prints "continued" and waits for a
//                                   key press, then ends with END.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/programs/program_support.h"

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t GIVEN_MODE = 1; // SCREEN's mode argument given, the rest left out

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The error the statement on line 16 raises.
static int32_t error_number = 9;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void fault_main() {
    runtime_routine_entry();
    RT_STATEMENT(10, screen_set_mode(12, 0, 0, 0, GIVEN_MODE));
    RT_STATEMENT(12, print_line("Before the error"));
    RT_STATEMENT(14, say("ready"));
    RT_STATEMENT(16, runtime_error(error_number));
    RT_STATEMENT(18, say("continued"));
    int32_t key = 0;
    while (key <= 0) {
        RT_STATEMENT(20, key = key_hit());
        RT_STATEMENT(22, runtime_limit_rate(100));
    }
    runtime_end();
}

int main(int argc, char** argv) {
    if (argc > 1) error_number = atoi(argv[1]);
    runtime_program_main = fault_main;
    runtime_main(argc, argv);
}
