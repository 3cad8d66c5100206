// window_program.cpp - a small program in a real window, driven by the end-to-end window tests.
//
//     window_program screens <dump>  prints on the text screen, waits for a key, switches to
//                                    SCREEN 12, draws, writes the frame the window should show
//                                    to <dump> (width, height, then 0xRRGGBB words), prints
//                                    "drawn" and runs a long loop of statements
//     window_program hold            prints "holding", then one statement that waits until the
//                                    window was closed (prints "close seen") and then for a
//                                    key, before the event check that ends the program
//     window_program keys            prints "ready", then every key event as "key <code>"
//     window_program pausedraw       SCREEN 12, prints "ready"; one statement waits until the
//                                    program is paused, fills (0,0)-(99,99) with colour 12,
//                                    waits until a frame holding it is published and prints
//                                    "published"; then waits for keys
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/process/process.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "runtime/window/window.h"
#include "tests/programs/program_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t GIVEN_MODE = 1;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

static std::string dump_path;            // where "screens" writes the expected frame
static volatile uint64_t spin_count = 0; // work of the long loop, kept from being optimised away

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Writes the visible page converted through its palette: what the window must show.
static void dump_visible_page() {
    std::lock_guard<ScreenMutex> hold(screen_mutex);
    const ImageRecord* page = image_record(display_image.load());
    int32_t size[2] = {page->width, page->height};
    std::vector<uint32_t> rgb(static_cast<size_t>(size[0]) * size[1]);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = page->palette[page->pixels[i]] & 0xFFFFFF;
    std::string partial = dump_path + ".part";
    FILE* f = fopen(partial.c_str(), "wb");
    if (!f) return;
    fwrite(size, sizeof size[0], 2, f);
    fwrite(rgb.data(), sizeof rgb[0], rgb.size(), f);
    fclose(f);
    rename(partial.c_str(), dump_path.c_str());
}

// Waits, statement by statement, for a key press.
static void wait_for_key_press(int32_t line) {
    int32_t key = 0;
    while (key <= 0) {
        RT_STATEMENT(line, key = key_hit());
        RT_STATEMENT(line + 1, runtime_limit_rate(100));
    }
}

[[noreturn]] static void long_loop(int32_t line) {
    for (;;) RT_STATEMENT(line, spin_count = spin_count + 1);
}

static void screens_main() {
    runtime_routine_entry();
    RT_STATEMENT(10, print_line("Press a key"));
    wait_for_key_press(20);
    RT_STATEMENT(30, screen_set_mode(12, 0, 0, 0, GIVEN_MODE));
    for (int32_t c = 0; c < 16; c++)
        RT_STATEMENT(40, image_fill_rect(c * 40, 100, c * 40 + 39, 300, static_cast<uint32_t>(c)));
    RT_STATEMENT(50, image_fill_rect(5, 400, 634, 470, 9));
    RT_STATEMENT(60, print_line("Hello, window"));
    RT_STATEMENT(70, dump_visible_page());
    RT_STATEMENT(80, say("drawn"));
    long_loop(90);
}

// One statement that outlasts the close request: the window must stay up meanwhile.
static void hold_until_closed_and_key() {
    while (close_requested.load() == 0) platform_sleep_ms(1);
    say("close seen");
    while (key_hit() <= 0) platform_sleep_ms(1);
}

static void hold_main() {
    runtime_routine_entry();
    RT_STATEMENT(10, print_line("Holding"));
    RT_STATEMENT(20, say("holding"));
    RT_STATEMENT(30, hold_until_closed_and_key());
    long_loop(40);
}

static void keys_main() {
    runtime_routine_entry();
    RT_STATEMENT(10, say("ready"));
    for (;;) {
        int32_t key = 0;
        RT_STATEMENT(20, key = key_hit());
        if (key != 0) RT_STATEMENT(30, printf("key %d\n", key); fflush(stdout));
        RT_STATEMENT(40, runtime_limit_rate(200));
    }
}

// Draws while the Pause key holds the program (the hold starts at the next statement).
static void draw_during_pause() {
    while ((paused.load() & 1) == 0) platform_sleep_ms(1);
    int32_t before = latest_frame.load();
    image_fill_rect(0, 0, 99, 99, 12);
    while (latest_frame.load() == before) platform_sleep_ms(1);
    say("published");
}

static void pausedraw_main() {
    runtime_routine_entry();
    RT_STATEMENT(10, screen_set_mode(12, 0, 0, 0, GIVEN_MODE));
    RT_STATEMENT(20, say("ready"));
    RT_STATEMENT(30, draw_during_pause());
    wait_for_key_press(40);
    long_loop(50);
}

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "";
    if (strcmp(scenario, "screens") == 0 && argc > 2) {
        dump_path = argv[2];
        runtime_program_main = screens_main;
    } else if (strcmp(scenario, "hold") == 0) {
        runtime_program_main = hold_main;
    } else if (strcmp(scenario, "keys") == 0) {
        runtime_program_main = keys_main;
    } else if (strcmp(scenario, "pausedraw") == 0) {
        runtime_program_main = pausedraw_main;
    } else {
        fputs("usage: window_program screens <dump> | hold | keys | pausedraw\n", stderr);
        return 2;
    }
    runtime_main(argc, argv);
}
