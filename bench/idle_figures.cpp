// idle_figures.cpp - what the game costs while it stands still, and how fast its waits answer.
//
// Prints, in one run:
//   1. the time from a key reaching the key layer to the end of each kind of key wait (INKEY$
//      loop, key-hit loop, SLEEP, END), median and worst over 50 keys, on a quiet machine and
//      beside two busy processes;
//   2. how much a loop that polls INKEY$ between pieces of work is slowed by its polls, and the
//      processor time of a loop that does nothing but poll;
//   3. under Xvfb, the processor share of the real game in each waiting state (introduction,
//      command prompt, help, inventory, floppy, teacher, END, and the prompt again at window
//      scale 2 and in full screen), per thread, beside a bare
//      freeglut window that shows a changing 640 x 480 frame 30 times a second;
//   4. the time from a key typed at the prompt to its echo in the window, and from an X key
//      event to the key event ring (200 keys through XTEST);
//   5. the time from closing the window at the introduction to the end of the process, with
//      two busy processes beside it;
//   6. (only when asked, --only launch) the time from launch to the introduction's text on the
//      window over LAUNCHES launches, and the processor share at the introduction and at the
//      prompt, as "figure NAME VALUE" lines for tools/windows-figures.sh.
// Figures are printed, never judged; tools/bench-idle.sh builds and runs this program.
// Usage: idle_figures [--game PATH] [--only waits|work|states|ring|close|launch]
// [--beside VAR=VALUE]; --game measures another build of the game, for a before / after pair
// (the Windows program through a script that starts it under Wine); --beside adds the share of
// every other process whose environment holds VAR=VALUE (Wine's server and helper processes of
// one Wine prefix), per process name.
#include "game/game.h"
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"
#include "support/harness.h"
#include "support/helpers.h"
#include "support/screen_text.h"
#include "support/thread_times.h"
#include "support/window_rows.h"
#include "support/xvfb.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

// Xlib last: its None and Bool macros would break the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int KEYS = 50;              // keys per wait kind
constexpr int ECHO_KEYS = 50;         // keys typed at the prompt for the echo figure
constexpr int RING_KEYS = 200;        // XTEST keys for the X-to-ring figure
constexpr int CLOSES = 10;            // launches closed under load
constexpr int LAUNCHES = 6;           // launches timed to the introduction
constexpr int SHARE_MS = 4000;        // measuring interval of a processor share
constexpr int SETTLE_MS = 20;         // a wait is left this long before its key comes
constexpr int DEADLINE_MS = 30000;    // for anything the game is asked to show
constexpr int KEY_DEADLINE_MS = 2000; // a key that has not ended its wait by then is lost
constexpr const char* BARE_WINDOW = HD_BINARY_DIR "/bench/idle_bare_window";
constexpr const char* INPUT_ECHO = HD_BINARY_DIR "/tests/input_echo";
constexpr const char* END_PROMPT = "Press any key to continue";

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// The kinds of key wait measured in one process; END needs a process per key.
enum WaitKind { WAIT_INKEY, WAIT_KEY_HIT, WAIT_SLEEP, WAIT_KINDS };

// A processor share over an interval: the whole process and each thread name, in per cent of
// one processor, and each thread name's runs a second; beside it, in per cent too, the
// processes --beside names, summed per process name.
struct Share {
    double total = 0;
    std::map<std::string, double> by_name;
    std::map<std::string, double> runs_by_name;
    std::map<std::string, double> beside;
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The wait the program thread of a measuring process is in (index of the key it waits for),
// and how many waits have ended, each at wait_end_us (written before waits_ended moves).
static std::atomic<int> wait_started{-1};
static std::atomic<int> waits_ended{0};
static int64_t wait_end_us[WAIT_KINDS * KEYS];
// Where the program thread of a measuring process writes its figures.
static int result_fd = -1;
// Set by the program thread of the work measurement when it has written its figures.
static std::atomic<bool> work_done{false};
// The game's executable (replaceable by --game).
static std::string game_path = HD_BINARY_DIR "/hallway-dash";
// "VAR=VALUE" of --beside: processes whose environment holds it are measured beside the game;
// empty for none.
static std::string beside_entry;

// ---------------------------------------------------------------------------------------------
// Functions: clocks, statistics, output
// ---------------------------------------------------------------------------------------------

static int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

static double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Writes a line to the measuring process's pipe.
static void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void report(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && write(result_fd, line, static_cast<size_t>(std::min(n, 255))) < 0) {
        // The reading side has gone: nothing left to tell.
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: processes of the measurement
// ---------------------------------------------------------------------------------------------

// A process that only burns a processor, to load the machine. Killed by stop_busy.
static pid_t start_busy() {
    pid_t pid = fork();
    if (pid == 0) {
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
    }
    return pid;
}

static void stop_busy(std::vector<pid_t>* busy) {
    for (pid_t pid : *busy) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    busy->clear();
}

// Runs body in a forked copy of this process (start-up done, no thread running yet) and
// returns the lines it wrote to its pipe. The copy ends by itself through platform_exit.
static std::vector<std::string> in_child(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        result_fd = fds[1];
        body();
        platform_exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Functions: key waits, measured inside the process
// ---------------------------------------------------------------------------------------------

// Throws away what a wait left in the two key buffers.
static void drain_keys(int32_t mark) {
    for (;;) {
        StringDesc* key = key_read_inkey();
        bool more = key->length > 0;
        string_cleanup_temps(mark, 0);
        if (!more) break;
    }
    while (key_hit() != 0) {
    }
}

// The program: KEYS waits of each kind, one after the other, each noting when it ended.
static void waits_main() {
    runtime_routine_entry();
    int32_t mark = temp_count;
    for (int k = 0; k < WAIT_KINDS * KEYS; ++k) {
        wait_started.store(k);
        if (k / KEYS == WAIT_INKEY) {
            game_wait_key(10, mark); // the game's own wait: INKEY$ until it is not empty
        } else if (k / KEYS == WAIT_KEY_HIT) {
            int32_t event = 0;
            do {
                RT_STATEMENT(20, event = key_hit());
            } while (event <= 0);
        } else {
            RT_STATEMENT(30, runtime_sleep(0, 0));
        }
        wait_end_us[k] = now_us();
        waits_ended.store(k + 1, std::memory_order_release);
        RT_STATEMENT(40, drain_keys(mark));
    }
    for (;;) RT_STATEMENT(50, platform_sleep_ms(100));
}

// The key layer's side: each key comes once its wait has settled; its latency is the time
// from the key to the end of the wait, reported as "<kind> <us>" or "<kind> lost".
static void measure_waits() {
    harness_run(waits_main, false);
    for (int k = 0; k < WAIT_KINDS * KEYS; ++k) {
        if (!harness_wait_until([k] { return wait_started.load() == k; }, 5000)) {
            report("%d lost\n", k / KEYS);
            return;
        }
        sleep_ms(SETTLE_MS);
        uint8_t letter = static_cast<uint8_t>('a' + k % 26);
        int64_t sent = now_us();
        key_press(letter);
        key_release(letter);
        if (!harness_wait_until([k] { return waits_ended.load() > k; }, KEY_DEADLINE_MS)) {
            report("%d lost\n", k / KEYS);
            return;
        }
        report("%d %lld\n", k / KEYS, static_cast<long long>(wait_end_us[k] - sent));
    }
}

// END's wait: the prompt, one key, and the program thread parked. One process per key. The
// wait never returns, so its end is seen from this thread, whose own wake-up is in the figure.
static void measure_end() {
    auto_display.store(0); // END turns it back on once it has thrown the earlier keys away
    harness_run([] { runtime_end(); }, false);
    if (!harness_wait_until([] { return auto_display.load() == 1; }, 5000)) {
        report("%d lost\n", WAIT_KINDS);
        return;
    }
    sleep_ms(SETTLE_MS);
    int64_t sent = now_us();
    key_press(' ');
    key_release(' ');
    // Parking wakes this thread: a loop spinning here would be one more busy process beside
    // the program thread it measures.
    runtime_wait_until([] { return (threads_stopped.load() & 1) != 0; }, KEY_DEADLINE_MS);
    int64_t parked = now_us();
    if ((threads_stopped.load() & 1) == 0) {
        report("%d lost\n", WAIT_KINDS);
        return;
    }
    report("%d %lld\n", WAIT_KINDS, static_cast<long long>(parked - sent));
}

static void print_wait_latencies(const char* condition) {
    static const char* const names[] = {"INKEY$ loop (introduction, inventory...)", "key-hit loop",
                                        "SLEEP (help screen)",
                                        "END (parked, seen by another thread)"};
    std::vector<double> latency[WAIT_KINDS + 1];
    int lost[WAIT_KINDS + 1] = {};
    auto take = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            std::istringstream words(line);
            int kind = 0;
            std::string value;
            if (!(words >> kind >> value) || kind < 0 || kind > WAIT_KINDS) continue;
            if (value == "lost")
                ++lost[kind];
            else
                latency[kind].push_back(std::stod(value) / 1000);
        }
    };
    take(in_child(measure_waits));
    for (int key = 0; key < KEYS; ++key) take(in_child(measure_end));
    printf("\nKey reaching the key layer -> end of the wait (%s), ms over %d keys "
           "(goal: median <= 2, none lost)\n",
           condition, KEYS);
    for (int kind = 0; kind <= WAIT_KINDS; ++kind) {
        printf("  %-42s median %7.3f  worst %7.3f  lost %d\n", names[kind], median(latency[kind]),
               worst(latency[kind]), lost[kind]);
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: polling loops with and without work
// ---------------------------------------------------------------------------------------------

// Work that keeps the processor busy for ms milliseconds.
static void work(double ms) {
    int64_t until = now_us() + static_cast<int64_t>(ms * 1000);
    volatile uint64_t n = 0;
    while (now_us() < until) n = n + 1;
}

static bool inkey_empty(int32_t mark) {
    StringDesc* key = key_read_inkey();
    bool empty = key->length == 0;
    string_cleanup_temps(mark, 0);
    return empty;
}

static double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The program: passes of work with and without an INKEY$ poll after the work, in alternating
// blocks so that the machine's other load falls on both alike (within a block the polls are one
// piece of work apart); then a second of nothing but polls. Medians of the passes.
static void work_main() {
    runtime_routine_entry();
    int32_t mark = temp_count;
    const double pieces[] = {0.01, 0.05, 0.5, 3};
    constexpr int BLOCK = 25;
    for (double piece : pieces) {
        int blocks = piece < 1 ? 80 : 12;
        std::vector<double> alone, polled;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < BLOCK; ++i) {
                int64_t start = now_us();
                RT_STATEMENT(10, work(piece));
                alone.push_back(static_cast<double>(now_us() - start) / 1000);
            }
            for (int i = 0; i < BLOCK; ++i) {
                int64_t start = now_us();
                RT_STATEMENT(20, work(piece));
                RT_STATEMENT(30, inkey_empty(mark));
                polled.push_back(static_cast<double>(now_us() - start) / 1000);
            }
        }
        report("work %.2f %.4f %.4f\n", piece, median(alone), median(polled));
    }
    for (int kind = 0; kind < 2; ++kind) {
        double cpu_start = thread_cpu_ms();
        int64_t start = now_us();
        long polls = 0;
        bool done = false;
        do {
            if (kind == 0) {
                RT_STATEMENT(40, done = !inkey_empty(mark) || now_us() - start > 1000000);
            } else {
                RT_STATEMENT(50, done = key_hit() != 0 || now_us() - start > 1000000);
            }
            ++polls;
        } while (!done);
        double wall = static_cast<double>(now_us() - start) / 1000;
        report("poll %d %.2f %ld\n", kind, 100 * (thread_cpu_ms() - cpu_start) / wall, polls);
    }
    work_done.store(true);
    for (;;) RT_STATEMENT(60, platform_sleep_ms(100));
}

static void print_work_loops() {
    std::vector<std::string> lines = in_child([] {
        harness_run(work_main, false);
        harness_wait_until([] { return work_done.load(); }, 120000);
    });
    printf("\nA loop that polls INKEY$ after each piece of work, median ms per pass (goal for a "
           "few ms of work: ratio 1.00)\n");
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "work") {
            double piece = 0, alone = 0, polled = 0;
            words >> piece >> alone >> polled;
            printf("  %.2f ms of work: %.4f alone, %.4f with the poll, ratio %.3f\n", piece, alone,
                   polled, alone > 0 ? polled / alone : 0);
        } else if (what == "poll") {
            int kind = 0;
            double share = 0;
            long polls = 0;
            words >> kind >> share >> polls;
            printf("  a loop of nothing but %s polls: %.2f %% of one processor, %ld polls in 1 s\n",
                   kind == 0 ? "INKEY$" : "key-hit", share, polls);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Functions: processor shares from /proc
// ---------------------------------------------------------------------------------------------

// The processor time (ns) of each process, other than pid, whose environment holds
// beside_entry, keyed by process id, with its name.
static std::map<int, std::pair<std::string, uint64_t>> beside_times(pid_t pid) {
    std::map<int, std::pair<std::string, uint64_t>> times;
    if (beside_entry.empty()) return times;
    DIR* proc = opendir("/proc");
    for (dirent* entry; proc != nullptr && (entry = readdir(proc)) != nullptr;) {
        int other = atoi(entry->d_name);
        if (other <= 0 || other == pid) continue;
        std::string environment = read_file("/proc/" + std::to_string(other) + "/environ");
        // Each entry ends with a NUL: one found whole starts the text or follows a NUL.
        size_t at = environment.find(beside_entry + '\0');
        if (at == std::string::npos || (at != 0 && environment[at - 1] != '\0')) continue;
        std::string name = read_file("/proc/" + std::to_string(other) + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        times[other] = {name, thread_times(other, name.c_str()).total};
    }
    if (proc != nullptr) closedir(proc);
    return times;
}

static Share processor_share(pid_t pid, int interval_ms = SHARE_MS) {
    auto beside_before = beside_times(pid);
    ThreadTimes before = thread_times(pid, "window (main)");
    int64_t start = now_us();
    sleep_ms(interval_ms);
    ThreadTimes after = thread_times(pid, "window (main)");
    auto beside_after = beside_times(pid);
    double wall_ns = static_cast<double>(now_us() - start) * 1000;
    Share share;
    share.total = 100 * static_cast<double>(after.total - before.total) / wall_ns;
    for (const auto& [name, ns] : after.by_name) {
        auto old = before.by_name.find(name);
        uint64_t used = ns - (old == before.by_name.end() ? 0 : old->second);
        share.by_name[name] = 100 * static_cast<double>(used) / wall_ns;
        uint64_t runs = after.runs_by_name[name] - before.runs_by_name[name];
        share.runs_by_name[name] = static_cast<double>(runs) * 1e9 / wall_ns;
    }
    // A process that started during the interval counts from nothing, one that ended not; a
    // thread that ended takes its time away from its process's sum, which then counts nothing.
    for (const auto& [other, named] : beside_after) {
        auto old = beside_before.find(other);
        uint64_t earlier = old == beside_before.end() ? 0 : old->second.second;
        uint64_t used = named.second > earlier ? named.second - earlier : 0;
        share.beside[named.first] += 100 * static_cast<double>(used) / wall_ns;
    }
    return share;
}

static std::string thread_list(const Share& share) {
    std::string text;
    char part[96];
    for (const auto& [name, value] : share.by_name) {
        auto runs = share.runs_by_name.find(name);
        snprintf(part, sizeof part, "%s%s %.1f (%.0f/s)", text.empty() ? "" : ", ", name.c_str(),
                 value, runs == share.runs_by_name.end() ? 0.0 : runs->second);
        text += part;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Functions: the real game in its window
// ---------------------------------------------------------------------------------------------

static bool wait_rows(unsigned long window,
                      const std::function<bool(const WindowRows&)>& condition) {
    return wait_until([&] { return condition(window_rows_grab(window)); }, DEADLINE_MS);
}

static std::string key_name(char c) {
    if (c == ' ') return "space";
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
}

// Types text at the prompt, each letter once its predecessor shows, then Enter.
static bool enter_command(unsigned long window, const std::string& text) {
    int row = window_rows_grab(window).prompt_row();
    std::string echo = ">";
    for (char c : text) {
        if (!x_send_keys(window, {key_name(c)})) return false;
        echo += (echo == ">" ? " " : "") +
                std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (c == ' ') continue; // shows with the next letter
        if (!wait_rows(window, [&](const WindowRows& s) { return s.row(row) == echo; }))
            return false;
    }
    return x_send_keys(window, {"Return"});
}

// A key that leaves a waiting screen for the next turn's prompt.
static bool leave_screen(unsigned long window) {
    return x_send_keys(window, {"5"}) &&
           wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); });
}

// One text row of the window read straight from the root window (cheap enough to poll fast).
static std::string window_row(Display* display, unsigned long window, int row) {
    Window child = 0;
    int left = 0, top = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    XImage* image = XGetImage(display, DefaultRootWindow(display), std::max(left, 0),
                              top + (row - 1) * 16, 640, 16, AllPlanes, ZPixmap);
    if (image == nullptr) return "";
    std::vector<uint32_t> pixels(640 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return frame_row_trimmed(pixels.data(), 640, 16, 16, 1);
}

// XTestFakeKeyEvent, taken from the shared library at run time.
using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);

// Presses and releases letter in the focused window through XTEST, when libXtst is there
// (false otherwise): the key leaves at the call, not at the end of another process.
static bool fake_letter(Display* display, char letter) {
    static void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    static auto fake_key =
        xtest ? reinterpret_cast<FakeKeyEvent>(dlsym(xtest, "XTestFakeKeyEvent")) : nullptr;
    if (fake_key == nullptr) return false;
    const char name[2] = {letter, '\0'};
    unsigned int keycode = XKeysymToKeycode(display, XStringToKeysym(name));
    fake_key(display, keycode, True, CurrentTime);
    fake_key(display, keycode, False, CurrentTime);
    XFlush(display);
    return true;
}

// Types ECHO_KEYS letters at the prompt and times each from the key (through XTEST into the
// window that has the focus since the keys before, else xdotool's exit) to its echo. Each key waits
// a random part of the reader's pass first: typed right after an echo, every key would come at the
// same moment of the pass, and the figure would be that moment's.
static bool measure_echo(unsigned long window, std::vector<double>* after_key) {
    int row = window_rows_grab(window).prompt_row();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || row == 0) return false;
    std::string echo = ">";
    bool ok = true;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase_ms(0, 40);
    for (int key = 0; key < ECHO_KEYS && ok; ++key) {
        char letter = static_cast<char>('a' + key % 26);
        echo += (echo == ">" ? " " : "") + std::string(1, static_cast<char>(letter - 32));
        sleep_ms(phase_ms(random));
        int64_t sent = now_us();
        if (!fake_letter(display, letter)) {
            ok = x_send_keys(window, {std::string(1, letter)});
            sent = now_us();
        }
        ok =
            ok && wait_until([&] { return window_row(display, window, row) == echo; }, DEADLINE_MS);
        after_key->push_back(static_cast<double>(now_us() - sent) / 1000);
    }
    XCloseDisplay(display);
    return ok && x_send_keys(window, {"Return"}) &&
           wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); });
}

static void print_share(const char* state, const Share& share, const char* goal) {
    printf("  %-34s %6.1f %%   %-16s %s\n", state, share.total, goal, thread_list(share).c_str());
}

// The command prompt again, in a window at scale 2 and then in full screen (Alt+Enter), each
// pixel drawn as a 2 x 2 block by OpenGL's pixel zoom; false when the game did not get there.
// No goal: four times the pixels of the 640 x 480 prompt are drawn and sent to the server.
static bool measure_big_screens() {
    setenv("HALLWAY_DASH_SCALE", "2", 1);
    ChildProcess game;
    bool started = child_start(&game, {game_path});
    unsetenv("HALLWAY_DASH_SCALE");
    unsigned long window = started ? x_find_window("Untitled", DEADLINE_MS) : 0;
    if (window == 0 || !x_send_keys(window, {"space"}) ||
        !wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); }) ||
        !x_window_size_is(window, 1280, 960))
        return false;
    print_share("prompt, window scale 2 (1280x960)", processor_share(game.pid), "");
    if (!x_send_keys(window, {"alt+Return"}) ||
        !wait_until([&] { return x_window_size_is(window, 1280, 1024); }, DEADLINE_MS) ||
        !wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); }))
        return false;
    print_share("prompt, full screen (1280x1024)", processor_share(game.pid), "");
    return true;
}

// Walks the game through its waiting states, measuring each; false when the game did not
// show what it should (the figures so far are printed).
static bool walk_the_game(const Share& bare) {
    ChildProcess game;
    if (!child_start(&game, {game_path})) return false;
    unsigned long window = x_find_window("Untitled", DEADLINE_MS);
    std::string intro = text_of(intro_passage.lines[0]);
    if (window == 0 ||
        !wait_rows(window, [&](const WindowRows& s) { return s.row(3).rfind(intro, 0) == 0; }))
        return false;
    char prompt_goal[32];
    snprintf(prompt_goal, sizeof prompt_goal, "<= %.1f", bare.total + 5);
    print_share("introduction (INKEY$ loop)", processor_share(game.pid), "<= 3");

    if (!x_send_keys(window, {"space"}) ||
        !wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); }))
        return false;
    print_share("command prompt (30 frames a second)", processor_share(game.pid), prompt_goal);
    std::vector<double> echo;
    if (!measure_echo(window, &echo)) return false;

    std::string help = text_of(help_passage.lines[0]);
    if (!enter_command(window, "help") ||
        !wait_rows(window, [&](const WindowRows& s) { return s.row(1) == help; }))
        return false;
    print_share("help screen (SLEEP)", processor_share(game.pid), "<= 3");
    // The first key only ends SLEEP; the screen stays while the second key is awaited.
    if (!x_send_keys(window, {"5"})) return false;
    print_share("help screen, second key (INKEY$)", processor_share(game.pid), "<= 3");
    if (!leave_screen(window)) return false;

    if (!enter_command(window, "inventory") ||
        !wait_rows(window, [](const WindowRows& s) { return s.row(1) == "INVENTORY..."; }))
        return false;
    print_share("inventory (INKEY$)", processor_share(game.pid), "<= 3");
    if (!leave_screen(window)) return false;

    std::string floppy = text_of(floppy_passage.lines[0]);
    if (!enter_command(window, "examine floppy") ||
        !wait_rows(window, [&](const WindowRows& s) { return s.row(1) == floppy; }))
        return false;
    print_share("floppy (INKEY$)", processor_share(game.pid), "<= 3");
    if (!leave_screen(window)) return false;

    for (const char* move : {"n", "e", "e", "s", "e", "s"}) {
        if (!enter_command(window, move) ||
            !wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); }))
            return false;
    }
    std::string teacher = text_of(teacher_description_passage.lines[0]);
    if (!enter_command(window, "examine teacher") ||
        !wait_rows(window, [&](const WindowRows& s) { return s.row(1) == teacher; }))
        return false;
    print_share("teacher (INKEY$)", processor_share(game.pid), "<= 3");
    if (!leave_screen(window)) return false;

    if (!enter_command(window, "quit") ||
        !wait_rows(window, [](const WindowRows& s) { return s.row(30) == END_PROMPT; }))
        return false;
    print_share("END (Press any key to continue)", processor_share(game.pid), "<= 3");
    bool ended = x_send_keys(window, {"5"}) && child_wait(&game, DEADLINE_MS);
    printf("  after END's key the game %s\n",
           ended ? (game.exit_code == 0 ? "ended with code 0" : "ended with an error code")
                 : "did not end");

    if (!measure_big_screens()) printf("  the big screens did not show the prompt\n");

    printf("\nKey typed at the prompt -> its echo in the window, ms over %d keys (from the "
           "XTEST key)\n  median %.1f  worst %.1f\n",
           ECHO_KEYS, median(echo), worst(echo));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Functions: X key event to the key event ring
// ---------------------------------------------------------------------------------------------

// Arrival times of the events with this code, as input_echo reported them.
static std::vector<int64_t> arrivals_of(const std::string& out, int code) {
    std::vector<int64_t> times;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        int c = 0;
        long long at = 0;
        if (words >> kind >> c >> at && kind == "HIT" && c == code) times.push_back(at);
    }
    return times;
}

static void measure_x_to_ring() {
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    auto fake_key =
        xtest ? reinterpret_cast<FakeKeyEvent>(dlsym(xtest, "XTestFakeKeyEvent")) : nullptr;
    if (fake_key == nullptr) {
        printf("\nX key event -> key event ring: libXtst is not installed\n");
        return;
    }
    ChildProcess echo;
    unsigned long window = 0;
    if (!child_start(&echo, {INPUT_ECHO}) || (window = x_find_window("Untitled", 20000)) == 0 ||
        !wait_until([&] { return child_stdout(&echo).find("READY") != std::string::npos; },
                    20000) ||
        !x_send_keys(window, {"space"})) {
        printf("\nX key event -> key event ring: input_echo did not start\n");
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    unsigned int keycode = XKeysymToKeycode(display, XK_a);
    std::vector<double> latency;
    for (int i = 0; i < RING_KEYS; ++i) {
        int64_t sent = now_us();
        fake_key(display, keycode, True, CurrentTime);
        XFlush(display);
        std::vector<int64_t> arrived;
        if (!wait_until(
                [&] {
                    arrived = arrivals_of(child_stdout(&echo), 'a');
                    return static_cast<int>(arrived.size()) > i;
                },
                20000))
            break;
        latency.push_back(static_cast<double>(arrived[i] - sent) / 1000);
        fake_key(display, keycode, False, CurrentTime);
        XFlush(display);
        wait_until(
            [&] { return static_cast<int>(arrivals_of(child_stdout(&echo), -'a').size()) > i; },
            20000);
    }
    XCloseDisplay(display);
    std::vector<double> sorted = latency;
    std::sort(sorted.begin(), sorted.end());
    printf("\nX key event -> key event ring, ms over %zu keys (%d sent)\n  median %.3f  "
           "99th percentile %.3f  worst %.3f\n",
           latency.size(), RING_KEYS, median(latency),
           sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100 - 1], worst(latency));
}

// ---------------------------------------------------------------------------------------------
// Functions: launches
// ---------------------------------------------------------------------------------------------

// Prints a share as figure lines: NAME the game's, NAME_threads its threads, NAME_beside each
// process measured beside it.
static void print_share_figures(const char* name, const Share& share) {
    printf("figure %s %.2f\n", name, share.total);
    printf("figure %s_threads %s\n", name, thread_list(share).c_str());
    for (const auto& [process, value] : share.beside)
        printf("figure %s_beside %s %.2f\n", name, process.c_str(), value);
}

// LAUNCHES launches of the game, each timed from its start to the introduction's first line on
// the window (polled every few milliseconds, one text row at a time, so that the reading costs
// the machine little), then closed; the first launch also measures the processor share at the
// introduction and at the prompt, and the time from a key to its echo at the prompt. The first
// launch may include a cold start of the system's caches or of Wine's helper processes: it is given
// apart from the median of the others.
static void measure_launches() {
    Display* display = XOpenDisplay(nullptr);
    std::string intro = text_of(intro_passage.lines[0]);
    std::vector<double> startup;
    std::vector<double> window_ms; // launch to the window on the screen
    for (int i = 0; i < LAUNCHES && display != nullptr; ++i) {
        ChildProcess game;
        int64_t start = now_us();
        bool started = child_start(&game, {game_path});
        unsigned long window = started ? x_find_window("Untitled", DEADLINE_MS) : 0;
        double to_window = static_cast<double>(now_us() - start) / 1000;
        if (window == 0 ||
            !wait_until([&] { return window_row(display, window, 3).rfind(intro, 0) == 0; },
                        DEADLINE_MS)) {
            printf("figure failed launch %d: the introduction did not show\n", i + 1);
            child_kill(&game);
            continue;
        }
        startup.push_back(static_cast<double>(now_us() - start) / 1000);
        window_ms.push_back(to_window);
        if (i == 0) {
            printf("figure intro_row %s\n", window_row(display, window, 3).c_str());
            sleep_ms(500); // start-up's own work is over
            print_share_figures("share_intro", processor_share(game.pid));
            std::vector<double> echo;
            if (!x_send_keys(window, {"space"}) ||
                !wait_rows(window, [](const WindowRows& s) { return s.reader_ready(); })) {
                printf("figure failed the prompt did not show\n");
            } else {
                print_share_figures("share_prompt", processor_share(game.pid));
                if (measure_echo(window, &echo)) {
                    printf("figure echo_each");
                    for (double ms : echo) printf(" %.0f", ms);
                    printf("\n");
                    printf("figure echo_median_ms %.2f\n", median(echo));
                    printf("figure echo_worst_ms %.2f\n", worst(echo));
                    printf("figure echo_count %zu\n", echo.size());
                } else {
                    printf("figure failed the echo at the prompt did not show\n");
                }
            }
        }
        if (!x_send_close_on(display, window) || !child_wait(&game, DEADLINE_MS)) {
            printf("figure failed launch %d: closing did not end the game\n", i + 1);
            child_kill(&game);
        } else if (game.exit_code != 0) {
            printf("figure failed launch %d: closing ended the game with code %d\n", i + 1,
                   game.exit_code);
        }
    }
    if (display != nullptr) XCloseDisplay(display);
    if (startup.empty()) return;
    printf("figure startup_first_ms %.1f\n", startup[0]);
    std::vector<double> later(startup.begin() + 1, startup.end());
    printf("figure startup_later_ms %.1f\n", median(later));
    printf("figure startup_later_count %zu\n", later.size());
    printf("figure window_first_ms %.1f\n", window_ms[0]);
    printf("figure window_later_ms %.1f\n",
           median(std::vector<double>(window_ms.begin() + 1, window_ms.end())));
}

// ---------------------------------------------------------------------------------------------
// Functions: closing under load
// ---------------------------------------------------------------------------------------------

static void measure_close_under_load() {
    std::vector<double> to_exit;
    int failed = 0;
    Display* display = XOpenDisplay(nullptr);
    std::string intro = text_of(intro_passage.lines[0]);
    for (int i = 0; i < CLOSES && display != nullptr; ++i) {
        ChildProcess game;
        unsigned long window = 0;
        if (!child_start(&game, {game_path}) ||
            (window = x_find_window("Untitled", DEADLINE_MS)) == 0 ||
            !wait_rows(window,
                       [&](const WindowRows& s) { return s.row(3).rfind(intro, 0) == 0; })) {
            ++failed;
            continue;
        }
        std::vector<pid_t> busy = {start_busy(), start_busy()};
        sleep_ms(500); // the load settles in
        int64_t sent = now_us();
        int status = 0;
        bool ok = x_send_close_on(display, window) && waitpid(game.pid, &status, 0) == game.pid;
        int64_t ended = now_us();
        stop_busy(&busy);
        if (ok) {
            game.exited = true;
            game.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (!ok || game.exit_code != 0) {
            ++failed;
            continue;
        }
        to_exit.push_back(static_cast<double>(ended - sent) / 1000);
    }
    if (display != nullptr) XCloseDisplay(display);
    printf("\nClose at the introduction -> end of the process, two busy processes beside it, ms "
           "over %zu launches (goal: <= 200)\n  median %.1f  worst %.1f  failed %d\n  each:",
           to_exit.size(), median(to_exit), worst(to_exit), failed);
    for (double ms : to_exit) printf(" %.1f", ms);
    printf("\n");
}

// ---------------------------------------------------------------------------------------------
// Functions: main
// ---------------------------------------------------------------------------------------------

int main(int argc, char** argv) {
    std::string only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "--game") == 0) game_path = argv[++i];
        if (strcmp(argv[i], "--only") == 0) only = argv[++i];
        if (strcmp(argv[i], "--beside") == 0) beside_entry = argv[++i];
    }
    // The launches are asked for by name only: tools/bench-idle.sh's figures stay as they were.
    auto part = [&](const char* name) {
        return (only.empty() && strcmp(name, "launch") != 0) || only == name;
    };
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("Idle figures of %s\n", game_path.c_str());

    // The in-process measurements run in forked copies of this process after start-up, while
    // no thread runs here; the key state is not read from any X server.
    key_platform_state = no_keys;
    unsetenv("DISPLAY");
    harness_init();
    if (part("waits")) {
        print_wait_latencies("quiet machine");
        std::vector<pid_t> busy = {start_busy(), start_busy()};
        print_wait_latencies("two busy processes beside it");
        stop_busy(&busy);
    }
    if (part("work")) print_work_loops();

    XvfbServer server;
    if (!xvfb_start(&server)) {
        printf("Xvfb did not start\n");
        return 1;
    }
    unsetenv("LP_NUM_THREADS"); // Mesa as a player's machine runs it, with its worker threads
    if (part("states")) {
        printf("\nProcessor share over %d s, per cent of one processor; after it each thread's "
               "share and how often a second it was put on a processor\n",
               SHARE_MS / 1000);
        ChildProcess bare;
        Share bare_share;
        if (child_start(&bare, {BARE_WINDOW}) && x_find_window("Bare window", DEADLINE_MS) != 0) {
            sleep_ms(500);
            bare_share = processor_share(bare.pid);
        }
        child_kill(&bare);
        print_share("bare freeglut window, 30 frames/s", bare_share, "");
        if (!walk_the_game(bare_share)) printf("  the game did not show what was expected\n");
    }
    if (part("ring")) measure_x_to_ring();
    if (part("close")) measure_close_under_load();
    if (part("launch")) measure_launches();
    return 0;
}
