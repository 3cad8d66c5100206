// front_end_choice_win32.cpp - the one place the process picks its front end on Windows: the
// window, which is the only one there.
#include "runtime/process/process.h"

#include "runtime/win32/win32.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// A Windows program has no terminal front end: asking for one gets one line saying so, and the
// window.
const FrontEnd* runtime_choose_front_end(const char* variable, bool (*)(), bool, bool) {
    if (variable != nullptr && std::strcmp(variable, "terminal") == 0)
        fprintf(stderr, "%s=terminal: no terminal display on Windows; the game opens its window\n",
                DISPLAY_VARIABLE);
    else if (variable != nullptr && *variable != '\0' && std::strcmp(variable, "window") != 0)
        fprintf(stderr, "%s=%s ignored: it is \"terminal\" or \"window\"\n", DISPLAY_VARIABLE,
                variable);
    return &win32_front_end;
}
