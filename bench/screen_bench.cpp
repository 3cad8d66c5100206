// screen_bench.cpp - cost of drawing the game's turn screen and of PCOPY, against memset/memcpy;
// and how fast a loop that draws and polls INKEY$ runs.
//
// Each operation runs beside a lower bound that writes the same bytes with memset or memcpy,
// and the summary at the end prints ns per glyph and the ratio of each operation to its bound.
// The summary uses CPU time: the machine is shared, and wall time there mostly measures waiting.
// The drawing loop is the exception: what it must not do is wait, which only wall time shows,
// so its passes per second are set against the same loop whose poll only yields, in
// alternating blocks (goal: ratio at least 0.9).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t TURN_LINES = 25;  // lines the game redraws each turn
constexpr int32_t LINE_LENGTH = 70; // characters per line
constexpr int32_t PAGE_WIDTH = 640; // mode 12
constexpr int32_t PAGE_HEIGHT = 480;
constexpr int32_t GLYPH_ROWS = 16; // font 16
constexpr size_t PAGE_BYTES = static_cast<size_t>(PAGE_WIDTH) * PAGE_HEIGHT;
constexpr int32_t GLYPHS = TURN_LINES * LINE_LENGTH;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Collects the CPU time per iteration of every benchmark so the summary can set them side by
// side. With repetitions the median stands for the benchmark.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ns_per_iteration;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool plain = run.run_type == Run::RT_Iteration;
            if (plain || run.aggregate_name == "median")
                ns_per_iteration[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

std::vector<StringDesc*> turn_lines;          // permanent strings of the turn screen
std::vector<uint8_t> bound_page(PAGE_BYTES);  // memset/memcpy target of the lower bounds
std::vector<uint8_t> bound_other(PAGE_BYTES); // second page for the PCOPY bound

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Start-up as the runtime does it, then the game's screen mode.
void start_screen() {
    static char name[] = "screen_bench";
    static char* argv[] = {name, nullptr};
    runtime_init(1, argv);
    screen_set_mode(12, 0, 0, 0, 1);
    const char* words = "You are standing in the hallway outside Mr. Smith's classroom; the ";
    for (int32_t i = 0; i < TURN_LINES; i++) {
        StringDesc* line = string_new(LINE_LENGTH, 0);
        for (int32_t c = 0; c < LINE_LENGTH; c++)
            line->data[c] = static_cast<uint8_t>(words[(c + i) % std::strlen(words)]);
        turn_lines.push_back(line);
    }
}

void draw_turn_screen() {
    screen_clear(0, 0, 0);
    for (StringDesc* line : turn_lines) text_print_string(line, 1);
}

void BM_TurnScreen(benchmark::State& state) {
    for (auto _ : state) {
        draw_turn_screen();
        benchmark::DoNotOptimize(image_table[dest_image].pixels);
        benchmark::ClobberMemory();
    }
}

// The same bytes written with memset: the page, then the 16 eight-byte rows of every glyph.
void BM_TurnScreenBound(benchmark::State& state) {
    uint8_t* page = bound_page.data();
    for (auto _ : state) {
        std::memset(page, 0, PAGE_BYTES);
        for (int32_t line = 0; line < TURN_LINES; line++) {
            for (int32_t c = 0; c < LINE_LENGTH; c++) {
                uint8_t* cell = page + static_cast<size_t>(line) * GLYPH_ROWS * PAGE_WIDTH + c * 8;
                for (int32_t r = 0; r < GLYPH_ROWS; r++) std::memset(cell + r * PAGE_WIDTH, 15, 8);
            }
        }
        benchmark::DoNotOptimize(page);
        benchmark::ClobberMemory();
    }
}

// The glyphs alone: the turn's lines printed from row 1 without clearing.
void BM_Glyphs(benchmark::State& state) {
    for (auto _ : state) {
        text_locate(1, 1, 0, 0, 0, 3);
        for (StringDesc* line : turn_lines) text_print_string(line, 1);
        benchmark::DoNotOptimize(image_table[dest_image].pixels);
        benchmark::ClobberMemory();
    }
    state.counters["glyphs"] = GLYPHS;
}

// Writing each glyph's 128 bytes with one memset.
void BM_GlyphsBound(benchmark::State& state) {
    uint8_t* page = bound_page.data();
    for (auto _ : state) {
        for (int32_t g = 0; g < GLYPHS; g++) std::memset(page + g * 128, 15, 128);
        benchmark::DoNotOptimize(page);
        benchmark::ClobberMemory();
    }
}

void BM_Pcopy(benchmark::State& state) {
    for (auto _ : state) {
        image_copy_page(0, 1);
        image_copy_page(1, 0);
        benchmark::ClobberMemory();
    }
}

void BM_PcopyBound(benchmark::State& state) {
    for (auto _ : state) {
        std::memcpy(bound_other.data(), bound_page.data(), PAGE_BYTES);
        std::memcpy(bound_page.data(), bound_other.data(), PAGE_BYTES);
        benchmark::ClobberMemory();
    }
}

// The drawing loop's wall time in ns, with INKEY$ and with the yield-only poll, summed over
// every block of BM_DrawingLoop; the passes of each; the idle waits its INKEY$ polls made.
double drawing_passes = 0;
double drawing_inkey_ns = 0;
double drawing_yield_ns = 0;
uint32_t drawing_idle_waits = 0;

double now_ns() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A loop that draws one character and polls INKEY$, as a star field or a spinner does while it
// waits for a key, against the same loop with a poll that only yields and looks at the buffer.
// Blocks of the two alternate, so that the machine's other load falls on both alike.
void BM_DrawingLoop(benchmark::State& state) {
    constexpr int BLOCK = 200; // passes of each loop per iteration
    StringDesc* star = string_new(1, 0);
    star->data[0] = '*';
    int32_t mark = temp_count;
    uint32_t waits = key_idle_waits.load();
    for (auto _ : state) {
        double start = now_ns();
        for (int i = 0; i < BLOCK; ++i) {
            text_print_string(star, 0);
            benchmark::DoNotOptimize(key_read_inkey());
            string_cleanup_temps(mark, 0);
        }
        double middle = now_ns();
        for (int i = 0; i < BLOCK; ++i) {
            text_print_string(star, 0);
            platform_sleep_ms(0);
            uint8_t character = 0, scan = 0;
            benchmark::DoNotOptimize(key_take_bios_entry(&character, &scan));
        }
        drawing_passes += BLOCK;
        drawing_inkey_ns += middle - start;
        drawing_yield_ns += now_ns() - middle;
    }
    drawing_idle_waits += key_idle_waits.load() - waits;
}

void print_ratio(const RecordingReporter& reporter, const char* label, const char* name,
                 const char* bound, double units) {
    auto a = reporter.ns_per_iteration.find(name);
    auto b = reporter.ns_per_iteration.find(bound);
    if (a == reporter.ns_per_iteration.end() || b == reporter.ns_per_iteration.end()) return;
    std::printf("%-12s %9.2f ns per %s, bound %9.2f ns, ratio %.2f\n", label, a->second / units,
                units > 1 ? "glyph" : "call", b->second / units, a->second / b->second);
}

} // namespace

BENCHMARK(BM_TurnScreen);
BENCHMARK(BM_TurnScreenBound);
BENCHMARK(BM_Glyphs);
BENCHMARK(BM_GlyphsBound);
BENCHMARK(BM_Pcopy);
BENCHMARK(BM_PcopyBound);
BENCHMARK(BM_DrawingLoop);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    start_screen();
    image_copy_page(0, 1); // page 1 exists before PCOPY is timed
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_ratio(reporter, "turn screen", "BM_TurnScreen", "BM_TurnScreenBound", GLYPHS);
    print_ratio(reporter, "glyphs", "BM_Glyphs", "BM_GlyphsBound", GLYPHS);
    print_ratio(reporter, "pcopy 0,1,0", "BM_Pcopy", "BM_PcopyBound", 1);
    if (drawing_inkey_ns > 0 && drawing_yield_ns > 0) {
        std::printf("drawing loop: with INKEY$ %.0f passes/s, with a yield-only poll %.0f, "
                    "ratio %.2f (goal >= 0.9); %u idle waits\n",
                    drawing_passes * 1e9 / drawing_inkey_ns,
                    drawing_passes * 1e9 / drawing_yield_ns, drawing_yield_ns / drawing_inkey_ns,
                    drawing_idle_waits);
    }
    benchmark::Shutdown();
    return 0;
}
