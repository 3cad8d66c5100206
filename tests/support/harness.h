// harness.h - starts the runtime without a window for unit and integration tests.
//
//     harness_init();                        // runtime_init, working directory kept
//     harness_capture_boxes(BOX_RESULT_YES); // boxes are recorded and answered Yes
//     harness_run(my_main, false);           // program + timer thread (no housekeeping)
//     ASSERT_TRUE(harness_wait_until([] { return harness_box_count() == 1; }, 5000));
//     HarnessBox box = harness_box(0);
//
// Each GoogleTest case runs in its own process, so every test starts from fresh globals.
#pragma once

#include <functional>
#include <string>
#include "runtime/process/process.h"

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One message box the runtime showed while boxes were captured.
struct HarnessBox {
    std::string text;
    std::string caption;
    unsigned style;
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Runs start-up on the calling thread (runtime_init). Start-up makes the executable's folder the
// working directory; without argv the harness passes argv = {"harness"} and puts the test's
// working directory back afterwards. With argv, argc/argv go to runtime_init unchanged and the
// working directory stays the executable's folder.
void harness_init(int argc = 0, char** argv = nullptr);

// Sets runtime_program_main to main_routine and starts the program and timer threads, and the
// housekeeping thread too when housekeeping is true. A main routine that returns ends the
// program like END without its prompt: stop_requested is set and the program thread parks
// (with housekeeping running, the process then exits with 0).
void harness_run(void (*main_routine)(), bool housekeeping);

// Call before harness_run (the runtime reads the box hook without a lock).
// From now on every message box is recorded (thread-safely) and answered with answer
// (a BOX_RESULT_* value) instead of being shown.
void harness_capture_boxes(int answer);

// Changes the answer later boxes get.
void harness_set_box_answer(int answer);

// Number of boxes recorded so far, and the index-th of them (0 is the first).
int harness_box_count();
HarnessBox harness_box(int index);

// Calls condition every millisecond or so until it is true (returns true) or timeout_ms has
// passed (returns false).
bool harness_wait_until(const std::function<bool()>& condition, int timeout_ms);
