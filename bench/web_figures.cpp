// web_figures.cpp - the page's figures in headless Chromium, as "figure NAME VALUE" lines for
// tools/web-figures.sh: the time from loading the page to the introduction's first line on the
// canvas, the bytes the page's loading transferred, the processor share of all the browser's
// processes at the introduction and at the prompt, and the time from a key to its echo at the
// prompt (and each key's, as woken/drawn/shown: to the frame's publication waking the page, to
// the page's draw, to the animation frame that shows it).
//
// Usage: web_figures SITE_FOLDER
//
// The canvas is read back with the window tests' cell reader (tests/support/browser.h).
#include "support/browser.h"

#include "support/helpers.h"
#include "support/thread_times.h"
#include "support/window_rows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int LOADS = 5;       // page loads timed to the introduction
constexpr int SHARE_MS = 4000; // measuring interval of a processor share
constexpr int ECHOES = 20;     // keys timed to their echo
constexpr int DEADLINE_MS = 60000;
const std::string intro_start = "It is the first week back at school";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The kind of a Chromium process, from its command line's --type (none: the browser itself).
std::string process_kind(int pid) {
    std::string line = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    size_t at = line.find("--type=");
    if (at == std::string::npos) return line.find("chromium") != std::string::npos ? "browser" : "";
    std::string kind = line.substr(at + 7, line.find(' ', at) - at - 7);
    if (kind == "utility") {
        size_t sub = line.find("--utility-sub-type=");
        if (sub != std::string::npos)
            kind += " " + line.substr(sub + 19, line.find(' ', sub) - sub - 19);
    }
    return kind;
}

// The share of one processor the browser's processes take over SHARE_MS, in per cent: the
// whole ("total"), each kind of process, and (as "threads") the renderer's threads above 0.1 %
// by name: the page's own thread, the program's workers, the compositor, the raster workers.
std::map<std::string, double> browser_share(Browser* browser, std::string* threads) {
    std::map<std::string, double> share;
    if (!browser_command(browser, "pids")) return share;
    std::vector<int> pids;
    std::istringstream words(browser->answer);
    for (int pid; words >> pid;) {
        if (!process_kind(pid).empty()) pids.push_back(pid);
    }
    std::map<int, ThreadTimes> before;
    for (int pid : pids) before[pid] = thread_times(pid, "main");
    double started = now_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(SHARE_MS));
    double wall_ns = (now_ms() - started) * 1e6;
    std::map<std::string, double> renderer;
    for (int pid : pids) {
        ThreadTimes after = thread_times(pid, "main");
        if (after.total < before[pid].total) continue; // gone meanwhile
        double percent = 100 * static_cast<double>(after.total - before[pid].total) / wall_ns;
        share["total"] += percent;
        share[process_kind(pid)] += percent;
        if (process_kind(pid) != "renderer") continue;
        for (const auto& [name, ns] : after.by_name)
            renderer[name] += 100 * static_cast<double>(ns - before[pid].by_name[name]) / wall_ns;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    for (const auto& [name, percent] : renderer)
        if (percent >= 0.1) text << (text.tellp() > 0 ? ", " : "") << name << " " << percent;
    *threads = text.str();
    return share;
}

void print_share(const char* name, Browser* browser) {
    std::string threads;
    const std::map<std::string, double> share = browser_share(browser, &threads);
    printf("figure %s_threads %s\n", name, threads.c_str());
    for (const auto& [kind, value] : share) {
        if (kind == "total") {
            printf("figure %s %.2f\n", name, value);
        } else {
            printf("figure %s_beside %s %.2f\n", name, kind.c_str(), value);
        }
    }
}

bool wait_rows(Browser* browser, WindowRows* last,
               const std::function<bool(const WindowRows&)>& condition) {
    return wait_until([&] { return condition(*last = browser_rows(browser)); }, DEADLINE_MS);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s SITE_FOLDER\n", argv[0]);
        return 2;
    }
    font_init_metrics();
    font_init_glyphs();
    WebServer server;
    Browser browser;
    if (!web_server_start(&server, argv[1], true) || !browser_start(&browser)) {
        printf("figure failed no server or no browser: %s\n", browser.answer.c_str());
        return 1;
    }
    WindowRows last;
    auto intro_shows = [](const WindowRows& s) { return s.row(3).rfind(intro_start, 0) == 0; };

    // Each load from the navigation to the first shot that shows the introduction: a shot
    // takes some tens of milliseconds, which the figure includes. The first load compiles the
    // module without the browser's code cache.
    std::vector<double> loads;
    for (int i = 0; i < LOADS; ++i) {
        double started = now_ms();
        if (!browser_command(&browser, "open " + server.url) ||
            !wait_rows(&browser, &last, intro_shows)) {
            printf("figure failed load %d: the introduction did not show\n", i + 1);
            return 1;
        }
        loads.push_back(now_ms() - started);
    }
    printf("figure load_first_ms %.1f\n", loads[0]);
    printf("figure load_later_ms %.1f\n", median({loads.begin() + 1, loads.end()}));
    printf("figure load_later_count %d\n", LOADS - 1);
    printf("figure intro_row %s\n", last.row(3).c_str());
    printf("figure scale %d\n", last.scale);

    // What the last load fetched, as the page's resource timing counts it (headers included).
    const std::string transfers = browser_eval(
        &browser, "performance.getEntriesByType('navigation').concat("
                  "performance.getEntriesByType('resource')).map(e => e.name.split('/').pop() +"
                  " ' ' + e.transferSize + ' ' + e.decodedBodySize).join(';')");
    printf("figure transfers %s\n", transfers.c_str());

    print_share("share_intro", &browser);
    browser_command(&browser, "key Space");
    if (!wait_rows(&browser, &last, [](const WindowRows& s) { return s.reader_ready(); })) {
        printf("figure failed the prompt did not show\n");
        return 1;
    }
    print_share("share_prompt", &browser);

    // Keys typed at the prompt, each timed from the page's keydown to the canvas drawing its
    // letter in the next column after "> ", and to the two steps on the way: capture's
    // publication of the frame waking the page, and the page's draw. Each key waits a random
    // part of the reader's pass first: typed right after an echo, every key would come at the
    // same moment of the pass, and the figure would be that moment's.
    const int row = last.prompt_row();
    std::vector<double> echoes, woken, drawn;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase_ms(0, 40);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < ECHOES; ++i) {
        std::ostringstream line;
        line << "echo " << row << " " << 3 + i << " " << letters[i % letters.size()];
        std::this_thread::sleep_for(std::chrono::milliseconds(phase_ms(random)));
        if (!browser_command(&browser, line.str())) {
            printf("figure failed echo %d: %s\n", i + 1, browser.answer.c_str());
            return 1;
        }
        std::istringstream times(browser.answer);
        double shown = 0, woke = 0, drew = 0;
        times >> shown >> woke >> drew;
        echoes.push_back(shown);
        woken.push_back(woke);
        drawn.push_back(drew);
    }
    printf("figure echo_each");
    for (int i = 0; i < ECHOES; ++i) printf(" %.0f/%.0f/%.0f", woken[i], drawn[i], echoes[i]);
    printf("\n");
    printf("figure echo_woken_median_ms %.2f\n", median(woken));
    printf("figure echo_drawn_median_ms %.2f\n", median(drawn));
    printf("figure echo_median_ms %.2f\n", median(echoes));
    printf("figure echo_worst_ms %.2f\n", *std::max_element(echoes.begin(), echoes.end()));
    printf("figure echo_count %d\n", ECHOES);
    return 0;
}
