// startup.cpp - the process entry: global state in a fixed order, then the four threads.
#include "runtime/process/process.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t LOW_RESERVED_BYTES = 8; // top of the low segment kept free at start-up

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The program's arguments; made by start-up and never freed.
StringDesc* command_line = nullptr;
// The executable's folder; filled once by start-up.
char program_folder[PROGRAM_FOLDER_SIZE];
// The routine the program thread runs; the executable or a test sets it before start-up.
void (*runtime_program_main)() = nullptr;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Cuts a full path back to its folder: at the last ':' just after it, at the last '\' or '/'
// at the separator. A path without a separator stays unchanged.
static void cut_to_folder(char* path) {
    for (size_t i = strlen(path); i > 0; --i) {
        char c = path[i - 1];
        if (c == ':') {
            path[i] = 0;
            return;
        }
        if (c == '\\' || c == '/') {
            path[i - 1] = 0;
            return;
        }
    }
}

// The executable's folder becomes the working directory; failures leave it alone.
static void enter_program_folder() {
    if (platform_executable_path(program_folder, PROGRAM_FOLDER_SIZE) < 0) {
        program_folder[0] = 0;
        return;
    }
    size_t before = strlen(program_folder);
    cut_to_folder(program_folder);
    if (strlen(program_folder) == before) return; // no separator: nothing to enter
    // A file at the root ("/x") cuts to "", which stands for the root folder.
    platform_chdir(program_folder[0] != 0 ? program_folder : "/");
}

// Image table, variable pool, emulated memory and the permanent strings.
static void init_memory() {
    image_table_clear();
    image_startup_reserve();
    runtime_pool_init();
    memset(conventional_memory, 0, CONVENTIONAL_MEMORY_SIZE);
    string_init();
    string_low_reserve_top(LOW_RESERVED_BYTES);
    empty_string = string_new_low(0, 0);
    blank_string = string_new_low(1, 0);
    blank_string->data[0] = ' ';
}

// The arguments, already split and unquoted, joined by single blanks.
static void capture_command_line(int argc, char** argv) {
    if (argc < 2 || argv == nullptr) {
        command_line = string_new(0, 0);
        return;
    }
    uint32_t length = 0;
    for (int i = 1; i < argc; ++i) length += static_cast<uint32_t>(strlen(argv[i])) + (i > 1);
    command_line = string_new(length, 0);
    uint8_t* out = command_line->data; // no string is made while this is held
    for (int i = 1; i < argc; ++i) {
        if (i > 1) *out++ = ' ';
        size_t n = strlen(argv[i]);
        memcpy(out, argv[i], n);
        out += n;
    }
}

void runtime_init(int argc, char** argv) {
    frame_ring_reset();
    enter_program_folder();
    font_init_metrics();
    init_memory();
    capture_command_line(argc, argv);
    runtime_clock_capture();
    key_sync_at_startup();
    palette_init();
    font_init_glyphs();
    screen_set_mode(0, 0, 0, 0, 1);
    auto_screen = 1;
}

void runtime_start_program_and_timer() {
    platform_thread_start(runtime_program_thread);
    platform_thread_start(runtime_timer_thread);
}

void runtime_start_threads() {
    runtime_start_program_and_timer();
    capture_thread_started.store(1);
    platform_thread_start(runtime_housekeeping_thread);
}

void runtime_use_front_end(const FrontEnd* chosen) {
    front_end = chosen;
    runtime_message_box = chosen->message_box;
    key_platform_state = chosen->lock_keys;
    platform_set_exit_hook(chosen->give_back);
    if (chosen->prepare != nullptr) chosen->prepare();
}

// The window presents, or the terminal when the player asks for it or no X display opens
// from a terminal (runtime_choose_front_end).
void runtime_main(int argc, char** argv) {
    const FrontEnd* chosen =
        runtime_choose_front_end(getenv(DISPLAY_VARIABLE), platform_display_opens,
                                 platform_is_terminal(0), platform_is_terminal(1));
    if (chosen == nullptr) platform_exit(1); // the choice said why
    runtime_use_front_end(chosen);
    runtime_init(argc, argv);
    runtime_start_threads();
    chosen->run(argc, argv);
    platform_exit(1); // a front end's loop never ends; were it to, the process must
}

void runtime_program_thread() {
    platform_thread_name("hd-program");
    if (runtime_program_main != nullptr) runtime_program_main();
    // A main routine must end with END; one that returns anyway ends the program the orderly
    // way instead of leaving the thread to run off into nothing.
    stop_requested.store(1);
    runtime_park();
}

static bool exit_started() {
    return exit_in_progress.load() != 0;
}

// The timer thread times ON TIMER traps. Nothing in this system can arm one, so it has nothing
// to time: rather than pass over an empty table a thousand times a second, it sleeps until the
// process ends (the housekeeping thread wakes it then).
void runtime_timer_thread() {
    platform_thread_name("hd-timer");
    runtime_wait_until(exit_started, -1);
    threads_stopped.fetch_or(2);
    runtime_wake(); // the housekeeping thread waits for it
}
