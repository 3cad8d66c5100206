// front_end_choice.cpp - the one place the process picks its front end: the window or the
// terminal.
#include "runtime/process/process.h"

#include "runtime/terminal/terminal.h"
#include "runtime/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The one line for a process that has nowhere to show the game: a service, a cron job, output
// to a pipe from a session without X. It says what is missing and how to get either.
static void report_nowhere_to_play() {
    const char* display = getenv("DISPLAY");
    fprintf(stderr,
            "There is neither an X display (DISPLAY %s%s) nor a terminal (standard input and "
            "output are not one): start the game from a terminal, or in a desktop session; "
            "%s=terminal or =window chooses one of them.\n",
            display != nullptr && *display != '\0' ? "does not open: " : "is not set",
            display != nullptr && *display != '\0' ? display : "", DISPLAY_VARIABLE);
}

const FrontEnd* runtime_choose_front_end(const char* variable, bool (*display_opens)(),
                                         bool input_is_terminal, bool output_is_terminal) {
    bool terminal_there = input_is_terminal && output_is_terminal;
    if (variable != nullptr && std::strcmp(variable, "terminal") == 0) {
        if (terminal_there) return &terminal_front_end;
        fprintf(stderr, "%s=terminal: standard input and output must be a terminal\n",
                DISPLAY_VARIABLE);
        return nullptr;
    }
    if (variable != nullptr && std::strcmp(variable, "window") == 0) return &window_front_end;
    if (variable != nullptr && *variable != '\0')
        fprintf(stderr, "%s=%s ignored: it is \"terminal\" or \"window\"\n", DISPLAY_VARIABLE,
                variable);
    if (display_opens()) return &window_front_end;
    if (terminal_there) return &terminal_front_end;
    report_nowhere_to_play();
    return nullptr;
}
