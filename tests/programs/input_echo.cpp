// input_echo.cpp - a windowed program that reports every key it reads, for end-to-end tests.
//
// Each key-hit event is printed as "HIT <code> <us>", <us> being the CLOCK_MONOTONIC time in
// microseconds at which the event entered the event ring (comparable across processes), and
// each INKEY$ string as "INKEY <byte> [<byte>]" in decimal. Lines are flushed at once, to
// standard output, or to standard error where standard output is a terminal (the terminal's
// front end draws the screen there). The
// loop polls about 200 times a second, one statement per step, so Pause holds it between
// statements like any program.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t ARRIVALS = 1 << 16; // more events than any test types

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// When each event entered the ring, in ring order: written by the window thread (under the key
// layer's lock), read by the program thread after key_hit has returned that event.
static int64_t arrival_us[ARRIVALS];
static std::atomic<uint32_t> arrivals{0}; // entries written so far
static uint32_t events_read = 0;          // program thread: events reported so far
static FILE* report = stdout;             // where the lines go; chosen in main

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static int64_t monotonic_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void record_arrival(int32_t) {
    uint32_t n = arrivals.load(std::memory_order_relaxed);
    arrival_us[n % ARRIVALS] = monotonic_us();
    arrivals.store(n + 1, std::memory_order_release);
}

static void report_events() {
    for (int32_t e = key_hit(); e != 0; e = key_hit()) {
        int64_t at = events_read < arrivals.load(std::memory_order_acquire)
                         ? arrival_us[events_read % ARRIVALS]
                         : -1;
        ++events_read;
        fprintf(report, "HIT %d %lld\n", e, static_cast<long long>(at));
        fflush(report);
    }
}

static void report_inkey() {
    for (;;) {
        StringDesc* s = key_read_inkey();
        if (s->length == 0) return;
        if (s->length == 1) {
            fprintf(report, "INKEY %d\n", s->data[0]);
        } else {
            fprintf(report, "INKEY %d %d\n", s->data[0], s->data[1]);
        }
        fflush(report);
    }
}

static void echo_main() {
    runtime_routine_entry();
    int32_t mark = temp_count;
    // Installed here, after start-up emptied the ring, so arrivals and events stay in step.
    key_event_observer.store(record_arrival);
    fputs("READY\n", report);
    fflush(report);
    for (;;) {
        RT_STATEMENT(10, runtime_limit_rate(200));
        RT_STATEMENT(20, report_events());
        RT_STATEMENT(30, report_inkey(); string_cleanup_temps(mark, 0));
    }
}

int main(int argc, char** argv) {
    if (isatty(STDOUT_FILENO)) report = stderr;
    runtime_program_main = echo_main;
    runtime_main(argc, argv);
}
