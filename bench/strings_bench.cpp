// strings_bench.cpp - the game's string work per typed key and per turn, on the runtime's
// strings and on std::string side by side, with the ratio printed at the end; also checks that
// long play leaves string space at its first size and its used offset where it started.
#include "runtime/frame/frame.h"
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

// Commands as a player types them, lower case, one per turn in rotation.
static const char* const TYPED_COMMANDS[] = {"go north",   "examine floppy", "n",    "inventory",
                                             " take key ", "help",           "look", "west"};
constexpr int COMMAND_COUNT = sizeof TYPED_COMMANDS / sizeof TYPED_COMMANDS[0];

// Exit names like the game's nine locations; the compass looks for each direction in one.
static const char* const EXIT_NAMES[] = {"NORTH",        "NORTH OR SOUTH", "NEAST OR SOUTH",
                                         "WEST OR EAST", "SOUTH",          "NORTH OR WEST",
                                         "EAST",         "WEST",           "NORTH OR EAST"};
constexpr int LOCATION_COUNT = sizeof EXIT_NAMES / sizeof EXIT_NAMES[0];

static const char* const DIRECTIONS[] = {"NORTH", "EAST", "SOUTH", "WEST"};

// Commands the command subroutine compares the typed text with, one test per line.
static const char* const KNOWN_COMMANDS[] = {"N", "NORTH", "S",         "SOUTH", "E",   "EAST",
                                             "W", "WEST",  "INVENTORY", "HELP",  "QUIT"};

constexpr int TURNS_CHECKED = 100000;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static StringDesc* command = nullptr;          // the game's command variable
static StringDesc* exit_names[LOCATION_COUNT]; // the game's exit names, one per location

// ---------------------------------------------------------------------------------------------
// Functions: the runtime's strings
// ---------------------------------------------------------------------------------------------

static StringDesc* literal(const char* text) {
    return string_temp_from_cstr(text);
}

static void runtime_strings_setup() {
    string_init();
    if (command != nullptr) return;
    command = string_new(0, 0);
    for (StringDesc*& name : exit_names) name = string_new(0, 0);
    for (int i = 0; i < LOCATION_COUNT; ++i) string_assign(exit_names[i], literal(EXIT_NAMES[i]));
    string_cleanup_temps(1, 0);
}

// One turn: the command is typed key by key, cleaned up, matched and the compass drawn; every
// statement ends with its cleanup. Returns something the compiler cannot throw away.
static int32_t runtime_turn(int turn) {
    int32_t mark = temp_count;
    int32_t seen = 0;
    const char* keys = TYPED_COMMANDS[turn % COMMAND_COUNT];
    StringDesc* typed = string_new(0, 0); // the reader's local
    for (const char* k = keys; *k != 0; ++k) {
        string_assign(typed, string_ucase(string_concat(typed, string_chr(*k))));
        string_cleanup_temps(mark, 0);
    }
    string_assign(command, typed);
    string_free(typed);
    string_assign(command, string_ltrim(string_rtrim(string_ucase(command))));
    string_cleanup_temps(mark, 0);
    for (const char* known : KNOWN_COMMANDS) {
        seen += string_cleanup_temps(mark, string_equal(command, literal(known)));
    }
    StringDesc* exits = exit_names[turn % LOCATION_COUNT];
    for (const char* direction : DIRECTIONS) {
        seen += string_cleanup_temps(mark, string_instr(0, exits, literal(direction), 0) != 0);
    }
    return seen + command->length;
}

static void BM_RuntimeStrings(benchmark::State& state) {
    runtime_strings_setup();
    int turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(runtime_turn(turn++));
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

static std::string std_command;                 // the command variable
static std::vector<std::string> std_exit_names; // the exit names

static int32_t std_turn(int turn) {
    int32_t seen = 0;
    const char* keys = TYPED_COMMANDS[turn % COMMAND_COUNT];
    std::string typed;
    for (const char* k = keys; *k != 0; ++k) typed = upper(typed + *k);
    std_command = typed;
    std_command = ltrim(rtrim(upper(std_command)));
    for (const char* known : KNOWN_COMMANDS) seen += std_command == known ? -1 : 0;
    const std::string& exits = std_exit_names[turn % LOCATION_COUNT];
    for (const char* direction : DIRECTIONS) seen += exits.find(direction) != std::string::npos;
    return seen + static_cast<int32_t>(std_command.size());
}

static void BM_StdStrings(benchmark::State& state) {
    if (std_exit_names.empty()) std_exit_names.assign(EXIT_NAMES, EXIT_NAMES + LOCATION_COUNT);
    int turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std_turn(turn++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdStrings);

// ---------------------------------------------------------------------------------------------
// Functions: the report
// ---------------------------------------------------------------------------------------------

// Keeps the time per turn of each benchmark while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                ns_per_turn[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns_per_turn; // CPU time per iteration, by benchmark
};

// Plays TURNS_CHECKED turns and reports whether string space kept its size and used offset.
static bool check_long_play() {
    runtime_strings_setup();
    uint32_t used_before = string_space_used;
    for (int turn = 0; turn < TURNS_CHECKED; ++turn) runtime_turn(turn);
    printf("after %d turns: string_space_size %u (first size %u), string_space_used %u "
           "(before %u)\n",
           TURNS_CHECKED, string_space_size, STRING_SPACE_INITIAL, string_space_used, used_before);
    return string_space_size == STRING_SPACE_INITIAL && string_space_used == used_before;
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double runtime_ns = reporter.ns_per_turn["BM_RuntimeStrings"];
    double std_ns = reporter.ns_per_turn["BM_StdStrings"];
    if (runtime_ns > 0 && std_ns > 0) {
        printf("runtime strings / std::string time per turn: %.3f (%.1f ns against %.1f ns)\n",
               runtime_ns / std_ns, runtime_ns, std_ns);
    }
    bool steady = check_long_play();
    printf("long play %s\n", steady ? "keeps string space steady" : "DRIFTS");
    benchmark::Shutdown();
    return steady ? 0 : 1;
}
