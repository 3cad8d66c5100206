// strings_bench.cpp - the game's string work per typed key and per turn, on the runtime's
// strings and on std::string side by side, with their ratios as counters; also checks that long
// play leaves string space at its first size and its used offset where it started.
//
// A turn is measured in two shapes. The core turn is the reader and the compass: typing the
// command key by key, cleaning it up and searching the exit names. The whole turn adds the
// command subroutine's matching, eleven comparisons with quoted literals, each a borrowed
// temporary made and freed by its statement.
#include "runtime/frame/frame.h"
#include "runtime/values/values.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Commands as a player types them, lower case, one per turn in rotation.
static const char* const TYPED_COMMANDS[] = {"go north",   "examine floppy", "n",    "inventory",
                                             " take key ", "help",           "look", "west"};
constexpr int COMMAND_COUNT = sizeof TYPED_COMMANDS / sizeof TYPED_COMMANDS[0];

// Exit names like the game's nine locations; the compass looks for each direction in one.
static const char* const EXIT_NAMES[] = {"NORTH",        "NORTH OR SOUTH", "NEAST OR SOUTH",
                                         "WEST OR EAST", "SOUTH",          "NORTH OR WEST",
                                         "EAST",         "WEST",           "NORTH OR EAST"};
constexpr int LOCATION_COUNT = sizeof EXIT_NAMES / sizeof EXIT_NAMES[0];

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A literal of the program, its length fixed when the program was written.
struct Literal {
    const char* text;
    int32_t length;
};

template <size_t N> constexpr Literal lit(const char (&text)[N]) {
    return {text, static_cast<int32_t>(N - 1)};
}

// ---------------------------------------------------------------------------------------------
// Constants (literals)
// ---------------------------------------------------------------------------------------------

static constexpr Literal DIRECTIONS[] = {lit("NORTH"), lit("EAST"), lit("SOUTH"), lit("WEST")};

// Commands the command subroutine compares the typed text with, one test per line.
static constexpr Literal KNOWN_COMMANDS[] = {
    lit("N"), lit("NORTH"), lit("S"),         lit("SOUTH"), lit("E"),   lit("EAST"),
    lit("W"), lit("WEST"),  lit("INVENTORY"), lit("HELP"),  lit("QUIT")};

constexpr int TURNS_CHECKED = 100000;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static StringDesc* exit_names[LOCATION_COUNT]; // the game's exit names, one per location
static bool exit_names_made = false;           // set once the names exist

// ---------------------------------------------------------------------------------------------
// Functions: the runtime's strings
// ---------------------------------------------------------------------------------------------

static StringDesc* literal(Literal l) {
    return string_temp_from_literal(l.text, l.length);
}

static void runtime_strings_setup() {
    string_init();
    if (exit_names_made) return;
    for (int i = 0; i < LOCATION_COUNT; ++i) {
        auto length = static_cast<uint32_t>(strlen(EXIT_NAMES[i]));
        exit_names[i] = string_new(length, 0);
        memcpy(exit_names[i]->data, EXIT_NAMES[i], length);
    }
    exit_names_made = true;
}

// One turn: the command is typed key by key into the reader's local, returned as a temporary
// and taken over by the command, cleaned up, matched when match is set, and the compass drawn;
// every statement ends with its cleanup. The command lives for the turn only, so that a turn
// leaves string space as it found it. Returns something the compiler cannot throw away.
static int32_t runtime_turn(int turn, bool match) {
    int32_t mark = temp_count;
    int32_t seen = 0;
    const char* keys = TYPED_COMMANDS[turn % COMMAND_COUNT];
    StringDesc* command = string_new(0, 0);
    StringDesc* typed = string_new(0, 0);
    for (const char* k = keys; *k != 0; ++k) {
        string_assign(typed, string_ucase(string_concat(typed, string_chr(*k))));
        string_cleanup_temps(mark, 0);
    }
    string_assign(command, string_mark_temp(typed)); // the reader's result, taken over
    string_assign(command, string_ltrim(string_rtrim(string_ucase(command))));
    string_cleanup_temps(mark, 0);
    if (match) {
        for (const Literal& known : KNOWN_COMMANDS) {
            seen += string_cleanup_temps(mark, string_equal(command, literal(known)));
        }
    }
    StringDesc* exits = exit_names[turn % LOCATION_COUNT];
    for (const Literal& direction : DIRECTIONS) {
        seen += string_cleanup_temps(mark, string_instr(0, exits, literal(direction), 0) != 0);
    }
    seen += command->length;
    string_free(command);
    return seen;
}

static void BM_RuntimeStrings(benchmark::State& state) {
    runtime_strings_setup();
    int turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(runtime_turn(turn++, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RuntimeStrings);

// ---------------------------------------------------------------------------------------------
// Functions: the same work with std::string
// ---------------------------------------------------------------------------------------------

static std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

static std::string ltrim(std::string s) {
    size_t first = s.find_first_not_of(' ');
    s.erase(0, first == std::string::npos ? s.size() : first);
    return s;
}

static std::string rtrim(std::string s) {
    size_t last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

static std::vector<std::string> std_exit_names; // the exit names

static int32_t std_turn(int turn, bool match) {
    int32_t seen = 0;
    const char* keys = TYPED_COMMANDS[turn % COMMAND_COUNT];
    std::string typed;
    for (const char* k = keys; *k != 0; ++k) typed = upper(typed + *k);
    std::string command = std::move(typed);
    command = ltrim(rtrim(upper(command)));
    if (match) {
        for (const Literal& known : KNOWN_COMMANDS) {
            seen += command == std::string_view(known.text, known.length) ? -1 : 0;
        }
    }
    const std::string& exits = std_exit_names[turn % LOCATION_COUNT];
    for (const Literal& direction : DIRECTIONS) {
        seen += exits.find(direction.text, 0, direction.length) != std::string::npos;
    }
    return seen + static_cast<int32_t>(command.size());
}

static void BM_StdStrings(benchmark::State& state) {
    if (std_exit_names.empty()) std_exit_names.assign(EXIT_NAMES, EXIT_NAMES + LOCATION_COUNT);
    int turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std_turn(turn++, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdStrings);

// ---------------------------------------------------------------------------------------------
// Functions: the ratio and the long-play check
// ---------------------------------------------------------------------------------------------

// CPU time of the calling thread in nanoseconds; the machine is shared, so wall time would
// count other processes.
static double thread_cpu_ns() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// CPU time of BATCH turns of one kind and shape; BATCH is a multiple of both rotations.
constexpr int BATCH = 3 * COMMAND_COUNT * LOCATION_COUNT;
template <typename Turn> static double batch_ns(Turn turn_of, bool match) {
    double start = thread_cpu_ns();
    for (int turn = 0; turn < BATCH; ++turn) benchmark::DoNotOptimize(turn_of(turn, match));
    return thread_cpu_ns() - start;
}

static double median(std::vector<double> values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Both kinds of turn, in both shapes, in short alternating batches, each pair started by the
// other kind in turn, so that both see the same machine; medians over the pairs keep a burst of
// other work on a shared machine from tilting the result. The counters give the time per turn
// of each and the ratios (below 1 means the runtime is faster): runtime_over_std for the core
// turn, whole_turn_over_std with the command matching, and the matching's own time per turn
// on each side (the whole turn less the core turn).
static void BM_RuntimeOverStd(benchmark::State& state) {
    runtime_strings_setup();
    if (std_exit_names.empty()) std_exit_names.assign(EXIT_NAMES, EXIT_NAMES + LOCATION_COUNT);
    std::vector<double> core[2], whole[2], core_ratio, whole_ratio; // [0] runtime, [1] std
    bool runtime_first = true;
    for (auto _ : state) {
        double ns[2][2]; // [shape][kind]
        for (int shape = 0; shape < 2; ++shape) {
            bool match = shape == 1;
            if (runtime_first) {
                ns[shape][0] = batch_ns(runtime_turn, match);
                ns[shape][1] = batch_ns(std_turn, match);
            } else {
                ns[shape][1] = batch_ns(std_turn, match);
                ns[shape][0] = batch_ns(runtime_turn, match);
            }
        }
        runtime_first = !runtime_first;
        for (int kind = 0; kind < 2; ++kind) {
            core[kind].push_back(ns[0][kind] / BATCH);
            whole[kind].push_back(ns[1][kind] / BATCH);
        }
        core_ratio.push_back(ns[0][0] / ns[0][1]);
        whole_ratio.push_back(ns[1][0] / ns[1][1]);
    }
    state.counters["runtime_ns_per_turn"] = median(core[0]);
    state.counters["std_ns_per_turn"] = median(core[1]);
    state.counters["runtime_over_std"] = median(core_ratio);
    state.counters["whole_turn_over_std"] = median(whole_ratio);
    state.counters["runtime_matching_ns"] = median(whole[0]) - median(core[0]);
    state.counters["std_matching_ns"] = median(whole[1]) - median(core[1]);
}
BENCHMARK(BM_RuntimeOverStd)->Unit(benchmark::kMillisecond);

// Plays TURNS_CHECKED turns; string space must keep its first size and end with the used
// offset it started with, or the run is marked as failed.
static void BM_LongPlay(benchmark::State& state) {
    runtime_strings_setup();
    uint32_t used_before = string_space_used;
    for (auto _ : state) {
        for (int turn = 0; turn < TURNS_CHECKED; ++turn) runtime_turn(turn, true);
    }
    state.counters["string_space_size"] = string_space_size;
    state.counters["used_before"] = used_before;
    state.counters["used_after"] = string_space_used;
    if (string_space_size != STRING_SPACE_INITIAL || string_space_used != used_before) {
        state.SkipWithError("string space drifted over the long play");
    }
}
BENCHMARK(BM_LongPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
