// capture_bench.cpp - frame capture of changed and unchanged pages, beside a memcpy of the
// frame's bytes (the lower bound) and, where SDL2 is built in (capture_sdl.cpp), SDL2's blit of
// the same 8-bit page to ARGB8888; and what the browser adds for screen readers: the page kept
// with each frame, and its reading as text.
#include "runtime/frame/frame.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t GIVEN_MODE = 1;
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int TEXT_HEIGHT = 400;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Keeps every benchmark's processor time per iteration (ns) so that main can print the ratios.
// Processor time, not wall time: on a machine shared with other builds, wall time mostly
// measures how long the benchmark waited for a core.
class TimeKeeper : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---------------------------------------------------------------------------------------------
// Functions: set-up
// ---------------------------------------------------------------------------------------------

static ImageRecord* visible() {
    return image_record(display_image.load());
}

// A mode 12 page of a busy picture (all 16 colours), captured once.
static void mode12_page() {
    screen_set_mode(12, 0, 0, 0, GIVEN_MODE);
    ImageRecord* page = visible();
    for (int i = 0; i < WIDTH * HEIGHT; i++) page->pixels[i] = static_cast<uint8_t>((i / 3) % 16);
    frame_capture();
    frame_ring_mark_seen_before(latest_frame.load());
}

// ---------------------------------------------------------------------------------------------
// Functions: benchmarks
// ---------------------------------------------------------------------------------------------

// The last pixel changes each time: the whole page is compared, copied and converted.
static void capture_changed_mode12(benchmark::State& state) {
    mode12_page();
    uint8_t* last = &visible()->pixels[WIDTH * HEIGHT - 1];
    for (auto _ : state) {
        *last = static_cast<uint8_t>((*last + 1) & 15);
        frame_capture();
        frame_ring_mark_seen_before(latest_frame.load());
    }
}
BENCHMARK(capture_changed_mode12);

static void capture_unchanged_mode12(benchmark::State& state) {
    mode12_page();
    int32_t before = latest_frame.load();
    for (auto _ : state) frame_capture();
    if (latest_frame.load() != before) state.SkipWithError("an unchanged page made a frame");
}
BENCHMARK(capture_unchanged_mode12);

// Every cell of the 80 x 25 text page changes each time: all 2,000 cells are drawn.
static void capture_changed_text(benchmark::State& state) {
    screen_set_mode(0, 0, 0, 0, GIVEN_MODE);
    ImageRecord* page = visible();
    std::vector<uint8_t> screens[2];
    for (int s = 0; s < 2; s++) {
        screens[s].resize(80 * 25 * 2);
        for (int i = 0; i < 80 * 25; i++) {
            screens[s][i * 2] = static_cast<uint8_t>(33 + (i + s) % 90);
            screens[s][i * 2 + 1] = static_cast<uint8_t>(1 + (i + s) % 15);
        }
    }
    int which = 0;
    for (auto _ : state) {
        std::memcpy(page->pixels, screens[which].data(), screens[which].size());
        which ^= 1;
        frame_capture();
        frame_ring_mark_seen_before(latest_frame.load());
    }
}
BENCHMARK(capture_changed_text);

// The browser keeps a copy of the page with every frame it publishes (web_keep_page): the last
// pixel changes each time, so the whole page is compared and copied.
static void keep_changed_mode12(benchmark::State& state) {
    mode12_page();
    uint8_t* last = &visible()->pixels[WIDTH * HEIGHT - 1];
    PageCopy copy = {};
    for (auto _ : state) {
        *last = static_cast<uint8_t>((*last + 1) & 15);
        benchmark::DoNotOptimize(screen_copy_page(visible(), &copy));
    }
}
BENCHMARK(keep_changed_mode12);

// The browser's read of a game screen for screen readers, at most every 2 seconds: a mode 12
// page of text whose countdown row changed, turned into cells and told to the news.
static void read_news_mode12(benchmark::State& state) {
    screen_set_mode(12, 0, 0, 0, GIVEN_MODE);
    for (int row = 1; row <= 29; row++) {
        text_locate(row, 1, 0, 0, 0, 3);
        std::string line =
            "Row " + std::to_string(row) + ": the hall is quiet, not a soul in sight.";
        text_print_string(string_temp_from_literal(line.data(), static_cast<int32_t>(line.size())),
                          1);
    }
    PageCopy copy = {};
    PageCells cells = {};
    PageNews news;
    int tick = 0;
    for (auto _ : state) {
        std::string time = std::to_string(tick++ % 600) + ".125";
        text_locate(2, 32, 0, 0, 0, 3);
        text_print_string(string_temp_from_literal(time.data(), static_cast<int32_t>(time.size())),
                          0);
        screen_copy_page(visible(), &copy);
        screen_page_cells(copy, nullptr, &cells);
        benchmark::DoNotOptimize(screen_page_news(cells, &news));
    }
}
BENCHMARK(read_news_mode12);

// The lower bound: copying the frame's bytes once.
static void memcpy_frame(benchmark::State& state) {
    size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_frame)->Args({WIDTH, HEIGHT})->Args({WIDTH, TEXT_HEIGHT});

// ---------------------------------------------------------------------------------------------
// Functions: main
// ---------------------------------------------------------------------------------------------

static void print_ratio(const TimeKeeper& keeper, const char* what, const char* of,
                        const char* to) {
    auto a = keeper.ns.find(of), b = keeper.ns.find(to);
    if (a == keeper.ns.end() || b == keeper.ns.end() || b->second <= 0) return;
    printf("%-44s %8.2f  (%s / %s)\n", what, a->second / b->second, of, to);
}

int main(int argc, char** argv) {
    static char name[] = "capture_bench";
    char* runtime_argv[] = {name, nullptr};
    runtime_init(1, runtime_argv); // tables, palettes, fonts and the first screen
    benchmark::Initialize(&argc, argv);
    TimeKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    printf("\nRatios (goal: changed mode 12 page <= 2 x memcpy and < SDL2's blit)\n");
    print_ratio(keeper, "changed mode 12 page / memcpy of its frame", "capture_changed_mode12",
                "memcpy_frame/640/480");
    print_ratio(keeper, "changed mode 12 page / SDL2 blit", "capture_changed_mode12",
                "sdl_blit_mode12");
    print_ratio(keeper, "changed 80 x 25 text page / memcpy of frame", "capture_changed_text",
                "memcpy_frame/640/400");
    print_ratio(keeper, "kept mode 12 page / memcpy of its frame", "keep_changed_mode12",
                "memcpy_frame/640/480");
    auto unchanged = keeper.ns.find("capture_unchanged_mode12");
    if (unchanged != keeper.ns.end())
        printf("%-44s %8.2f us (goal < 50 us)\n", "unchanged mode 12 page",
               unchanged->second / 1e3);
    auto news = keeper.ns.find("read_news_mode12");
    if (news != keeper.ns.end())
        printf("%-44s %8.2f us (every 2 s at most)\n", "mode 12 screen read for screen readers",
               news->second / 1e3);
    benchmark::Shutdown();
    return 0;
}
