// front_end_choice.cpp - the one place the process picks its front end: the window or the
// terminal.
#include "runtime/process/process.h"

#include "runtime/terminal/terminal.h"
#include "runtime/window/window.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

const FrontEnd* runtime_choose_front_end(const char* variable, bool (*display_opens)(),
                                         bool input_is_terminal, bool output_is_terminal) {
    bool terminal_there = input_is_terminal && output_is_terminal;
    if (variable != nullptr && std::strcmp(variable, "terminal") == 0)
        return terminal_there ? &terminal_front_end : nullptr;
    if (variable != nullptr && std::strcmp(variable, "window") == 0) return &window_front_end;
    if (variable != nullptr && *variable != '\0')
        fprintf(stderr, "%s=%s ignored: it is \"terminal\" or \"window\"\n", DISPLAY_VARIABLE,
                variable);
    if (display_opens()) return &window_front_end;
    // Without a display the window reports that itself when it fails to open.
    return terminal_there ? &terminal_front_end : &window_front_end;
}
