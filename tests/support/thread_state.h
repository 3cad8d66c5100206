// thread_state.h - whether a thread of the test's own process sleeps, and its processor time,
// for the tests that show a wait sleeps instead of spinning. Linux reads the scheduler's state;
// Windows, which has no such reading Wine gives, measures the thread's processor time.
#pragma once

#include <thread>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// True when the calling process's thread named name (as platform_thread_name named it) is
// asleep in a wait: on Linux its scheduler state reads 'S' at this moment; on Windows it took
// less than a quarter of the processor time a thread that only gives up its time slice took
// beside it, over a look of 200 ms of the latter's (a loop that gave up its time slice and
// polled again would take about as much). False when no thread has that name.
bool thread_sleeps(const char* name);

// The processor time thread has used so far, in milliseconds (in steps of the system's tick
// on Windows: 10 to 16 ms); -1 when it cannot be read.
double thread_processor_ms(std::thread& thread);
