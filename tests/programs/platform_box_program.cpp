// platform_box_program.cpp - a program whose statement on line 16 raises an error, without window.
//
// With argv[1] the error number is taken from it (default 9). After the box it prints
// "continued" and ends the orderly way, through the housekeeping thread.
#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The error the statement on line 16 raises.
static int32_t error_number = 9;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void box_main() {
    runtime_routine_entry();
    RT_STATEMENT(16, runtime_error(error_number));
    RT_STATEMENT(17, puts("continued"); fflush(stdout));
    // Returning ends the program the orderly way.
}

int main(int argc, char** argv) {
    if (argc > 1) error_number = atoi(argv[1]);
    runtime_program_main = box_main;
    runtime_init(argc, argv);
    runtime_start_threads();
    for (;;) platform_sleep_ms(1000); // the housekeeping thread ends the process
}
