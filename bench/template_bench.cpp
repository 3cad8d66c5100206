// template_bench.cpp - cost of the countdown's PRINT USING " ###:##.###" beside snprintf.
//
// The countdown redraws its two numbers up to 30 times a second, so one statement should
// stay well under 10 us. The benchmarks split the statement into its parts: the decimal
// decomposition of one value, the building of the output string, and the print.
#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* COUNTDOWN = " ###:##.###";
constexpr int32_t COUNTDOWN_LENGTH = 11;

// Seconds left for the i-th redraw: walks down through every millisecond of ten minutes.
void countdown_values(int64_t i, float* minutes, float* seconds) {
    int64_t ms = 600000 - (i * 37) % 600000;
    *minutes = static_cast<float>(ms / 60000);
    *seconds = static_cast<float>(ms % 60000) / 1000.0f;
}

void BM_Decompose(benchmark::State& state) {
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
    int32_t mark = temp_count;
    int64_t i = 0;
    for (auto _ : state) {
        float minutes;
        float seconds;
        countdown_values(i++, &minutes, &seconds);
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
}

// The whole statement as the game runs it: LOCATE 2, 32 and the PRINT USING on the page.
void BM_PrintUsingWithPrint(benchmark::State& state) {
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

BENCHMARK(BM_Decompose);
BENCHMARK(BM_PrintUsingBuild);
BENCHMARK(BM_PrintUsingWithPrint);
BENCHMARK(BM_SnprintfSameNumbers);

// Console output plus the ratios of the template statement to snprintf at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double base = nanoseconds_["BM_SnprintfSameNumbers"];
        if (base <= 0) return;
        for (const char* name : {"BM_PrintUsingBuild", "BM_PrintUsingWithPrint"}) {
            if (nanoseconds_.count(name) == 0) continue;
            printf("%s / snprintf: %.2f (%.3f us per statement)\n", name, nanoseconds_[name] / base,
                   nanoseconds_[name] / 1000.0);
        }
    }

  private:
    std::map<std::string, double> nanoseconds_;
};

} // namespace

int main(int argc, char** argv) {
    // Start-up gives the print its 80 x 25 text screen; the game's countdown runs on the
    // 640 x 480 16-colour screen.
    char name[] = "template_bench";
    char* start_argv[] = {name, nullptr};
    runtime_init(1, start_argv);
    screen_set_mode(12, 0, 0, 0, 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
