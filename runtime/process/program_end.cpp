// program_end.cpp - END: the closing prompt on the bottom row, a key, and the orderly end.
#include "runtime/process/process.h"

#include "runtime/frame/frame.h"

#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Takes one key from the BIOS buffer, the one INKEY$ reads; true when a key was waiting. Not
// INKEY$ itself: it gives up the processor before it looks, so on a busy machine each key
// would wait a time slice of some other process after it woke this wait.
static bool key_waiting() {
    uint8_t character = 0;
    uint8_t scan = 0;
    return key_take_bios_entry(&character, &scan);
}

// The prompt at the start of a cleared bottom row of the visible page.
static void show_prompt() {
    image_set_dest(image_display_handle());
    int32_t rows = image_text_rows(image_record(dest_image));
    text_view_print(rows, rows, 1);
    text_print_string(empty_string, 1); // the one-row area scrolls: the row is cleared
    int32_t mark = temp_count;
    text_print_string(string_temp_from_cstr("Press any key to continue"), 0);
    string_cleanup_temps(mark, 0);
}

// The key wait sleeps: a key press wakes it, and so does the end of the process (a closed
// window), which parks the thread instead.
void runtime_end() {
    runtime_close_all_files();
    show_prompt();
    // Keys typed before the prompt appeared must not dismiss it.
    while (key_waiting()) {
    }
    auto_display.store(1); // the prompt reaches the window even with display on request
    for (;;) {
        uint32_t wake = runtime_wake_mark();
        if (exit_in_progress.load() != 0) runtime_park();
        if (key_waiting()) break;
        runtime_wait_wake(wake, -1);
    }
    stop_requested.store(1);
    runtime_park();
}
