// template_bench.cpp - cost of the countdown's PRINT USING " ###:##.###" beside snprintf.
//
// The countdown redraws its two numbers up to 30 times a second, so one statement should
// stay well under 10 us. The benchmarks split the statement into its parts: the decimal
// decomposition of one value, the building of the output string, and the print.
#include "runtime/frame/frame.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr const char* COUNTDOWN = " ###:##.###";
constexpr int32_t COUNTDOWN_LENGTH = 11;

// Start-up once, before the first benchmark: the print needs a screen, and the game's
// countdown runs on the 640 x 480 16-colour screen.
void ensure_runtime() {
    static bool started = false;
    if (started) return;
    started = true;
    char name[] = "template_bench";
    char* start_argv[] = {name, nullptr};
    runtime_init(1, start_argv);
    screen_set_mode(12, 0, 0, 0, 1);
}

// Seconds left for the i-th redraw: walks down through every millisecond of ten minutes.
void countdown_values(int64_t i, float* minutes, float* seconds) {
    int64_t ms = 600000 - (i * 37) % 600000;
    *minutes = static_cast<float>(ms / 60000);
    *seconds = static_cast<float>(ms % 60000) / 1000.0f;
}

// The countdown's PRINT USING statement up to the printing: copies of the output and the
// template, the two values laid out, both freed, temporaries cleaned up to mark.
void build_countdown(int64_t i, int32_t mark) {
    float minutes;
    float seconds;
    countdown_values(i, &minutes, &seconds);
    StringDesc* output = string_new(0, 0);
    StringDesc* copy = string_new(0, 0);
    string_assign(copy, string_temp_from_literal(COUNTDOWN, COUNTDOWN_LENGTH));
    int32_t position = number_format_template(copy, minutes, 0, output);
    number_format_template(copy, seconds, position, output);
    benchmark::DoNotOptimize(output->data[0]);
    string_free(output);
    string_free(copy);
    string_cleanup_temps(mark, 0);
}

void BM_Decompose(benchmark::State& state) {
    ensure_runtime();
    int64_t i = 0;
    for (auto _ : state) {
        float minutes;
        float seconds;
        countdown_values(i++, &minutes, &seconds);
        number_decompose_single(seconds);
        benchmark::DoNotOptimize(decimal_form.digits[0]);
    }
}

// The statement without its print: output and template copies, two calls, both freed.
void BM_PrintUsingBuild(benchmark::State& state) {
    ensure_runtime();
    int32_t mark = temp_count;
    int64_t i = 0;
    for (auto _ : state) {
        build_countdown(i++, mark);
    }
}

// The whole statement as the game runs it: LOCATE 2, 32 and the PRINT USING on the page.
void BM_PrintUsingWithPrint(benchmark::State& state) {
    ensure_runtime();
    int32_t mark = temp_count;
    int64_t i = 0;
    for (auto _ : state) {
        float values[2];
        countdown_values(i++, &values[0], &values[1]);
        text_locate(2, 32, 0, 0, 0, 3);
        runtime_print_using(string_temp_from_literal(COUNTDOWN, COUNTDOWN_LENGTH), values, 2, 1);
        string_cleanup_temps(mark, 0);
    }
}

void BM_SnprintfSameNumbers(benchmark::State& state) {
    int64_t i = 0;
    char text[64];
    for (auto _ : state) {
        float minutes;
        float seconds;
        countdown_values(i++, &minutes, &seconds);
        snprintf(text, sizeof text, " %3.0f:%6.3f", static_cast<double>(minutes),
                 static_cast<double>(seconds));
        benchmark::DoNotOptimize(text[0]);
    }
}

// The statement (without its print) and snprintf of the same numbers in one run, timed in
// alternating batches; the counters give each one's time per statement and their ratio.
void BM_RatioToSnprintf(benchmark::State& state) {
    ensure_runtime();
    constexpr int BATCH = 200;
    int32_t mark = temp_count;
    double template_ns = 0;
    double snprintf_ns = 0;
    int64_t i = 0;
    char text[64];
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            build_countdown(i + k, mark);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            float minutes;
            float seconds;
            countdown_values(i + k, &minutes, &seconds);
            snprintf(text, sizeof text, " %3.0f:%6.3f", static_cast<double>(minutes),
                     static_cast<double>(seconds));
            benchmark::DoNotOptimize(text[0]);
        }
        auto t2 = std::chrono::steady_clock::now();
        i += BATCH;
        template_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        snprintf_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["template_ns"] = template_ns / static_cast<double>(i);
    state.counters["snprintf_ns"] = snprintf_ns / static_cast<double>(i);
    state.counters["ratio"] = template_ns / snprintf_ns;
}

BENCHMARK(BM_Decompose);
BENCHMARK(BM_PrintUsingBuild);
BENCHMARK(BM_PrintUsingWithPrint);
BENCHMARK(BM_SnprintfSameNumbers);
BENCHMARK(BM_RatioToSnprintf);

} // namespace

BENCHMARK_MAIN();
