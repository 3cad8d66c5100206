// terminal_figures.cpp - what the game costs in a terminal, and how fast a key shows there.
//
// Prints, in one run, for the game in a 100 x 40 tmux pane without an X display:
//   1. its processor share, per thread, at the introduction and at the command prompt (which
//      redraws the time left 30 times a second), over 4 s each, and the tmux server's beside the
//      prompt;
//   2. the bytes a second it writes to the terminal at the command prompt (the time left
//      redrawn), from the process's write count in /proc, over 4 s;
//   3. the time from a key typed at the prompt (the exit of tmux send-keys) to its echo in the
//      pane (capture-pane, polled), over 50 keys: the window's figure is taken the same way,
//      from xdotool's exit to the echo in a grab of the window (tools/bench-idle.sh).
// Figures are printed, never judged; tools/bench-terminal.sh builds and runs this program.
// Usage: terminal_figures [--game PATH].
#include "game/game.h"
#include "support/thread_times.h"
#include "support/tmux.h"
#include "support/xvfb.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int SHARE_MS = 4000;
constexpr int ECHO_KEYS = 50;
constexpr int DEADLINE_MS = 30000;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static std::string game_path = HD_BINARY_DIR "/hallway-dash";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void print_share(const char* state, int pid, const char* main_name = "keys (main)") {
    ThreadTimes before = thread_times(pid, main_name);
    int64_t start = now_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(SHARE_MS));
    ThreadTimes after = thread_times(pid, main_name);
    double wall_ns = static_cast<double>(now_us() - start) * 1000;
    printf("  %-36s %6.2f %%  ", state,
           100 * static_cast<double>(after.total - before.total) / wall_ns);
    for (const auto& [name, ns] : after.by_name) {
        auto old = before.by_name.find(name);
        uint64_t used = ns - (old == before.by_name.end() ? 0 : old->second);
        printf(" %s %.2f", name.c_str(), 100 * static_cast<double>(used) / wall_ns);
    }
    printf("\n");
}

// Bytes the process has written so far (the "wchar" line of /proc/PID/io).
static uint64_t bytes_written(int pid) {
    std::istringstream io(read_file("/proc/" + std::to_string(pid) + "/io"));
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "wchar:") return value;
    }
    return 0;
}

static void print_bytes_a_second(const char* state, int pid) {
    uint64_t before = bytes_written(pid);
    int64_t start = now_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(SHARE_MS));
    uint64_t after = bytes_written(pid);
    double seconds = static_cast<double>(now_us() - start) / 1e6;
    printf("  %-36s %8.0f bytes a second\n", state, static_cast<double>(after - before) / seconds);
}

static std::string row(const TmuxPane& pane, int number) {
    std::vector<std::string> rows = tmux_rows(pane);
    return number >= 1 && static_cast<size_t>(number) <= rows.size() ? rows[number - 1] : "";
}

static int prompt_row(const TmuxPane& pane) {
    std::vector<std::string> rows = tmux_rows(pane);
    for (int number = 14; number <= 30 && static_cast<size_t>(number) <= rows.size(); ++number) {
        if (rows[number - 1] == ">") return number;
    }
    return 0;
}

static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--game") == 0) game_path = argv[i + 1];
    }
    TmuxPane pane;
    if (!tmux_start(&pane, 100, 40,
                    "exec env -u DISPLAY -u HALLWAY_DASH_DISPLAY '" + game_path + "'")) {
        printf("tmux did not start\n");
        return 1;
    }
    std::string intro(intro_passage.lines[0].text,
                      static_cast<size_t>(intro_passage.lines[0].length));
    if (!wait_until([&] { return row(pane, 3) == intro; }, DEADLINE_MS)) {
        printf("the introduction did not show\n");
        return 1;
    }
    int pid = tmux_pane_pid(pane);
    printf("The game in a 100 x 40 tmux pane, processor share (per cent of one processor)\n");
    print_share("introduction (INKEY$ loop)", pid);
    int prompt = 0;
    if (!tmux_send(pane, {"Space"}) ||
        !wait_until([&] { return (prompt = prompt_row(pane)) != 0; }, DEADLINE_MS)) {
        printf("the prompt did not show\n");
        return 1;
    }
    print_share("command prompt (30 frames a second)", pid);
    // The terminal's own work, as the X server's is not counted for the window either.
    std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    int server = 0;
    for (int i = 0; i < 4 && stat >> field; ++i)
        if (i == 3) server = atoi(field.c_str());
    if (server > 0) print_share("the tmux server meanwhile", server, "tmux");
    printf("\nWritten to the terminal\n");
    print_bytes_a_second("command prompt (30 frames a second)", pid);

    std::vector<double> echo;
    std::string typed = ">";
    for (int key = 0; key < ECHO_KEYS; ++key) {
        char letter = static_cast<char>('a' + key % 26);
        typed += (typed == ">" ? " " : "") + std::string(1, static_cast<char>(letter - 32));
        if (!tmux_send(pane, {std::string(1, letter)})) break;
        int64_t sent = now_us();
        if (!wait_until([&] { return row(pane, prompt) == typed; }, DEADLINE_MS)) break;
        echo.push_back(static_cast<double>(now_us() - sent) / 1000);
    }
    printf("\nKey typed at the prompt -> its echo in the pane, ms over %zu keys (from tmux "
           "send-keys' exit)\n  median %.1f  worst %.1f\n",
           echo.size(), median(echo),
           echo.empty() ? 0 : *std::max_element(echo.begin(), echo.end()));
    tmux_send(pane, {"C-c"});
    return 0;
}
