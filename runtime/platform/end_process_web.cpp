// end_process_web.cpp - ending the program at once in the browser: every worker stops and the
// page is told the exit code.
#include "runtime/platform/platform.h"

#include <emscripten/emscripten.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// From any worker: the runtime ends with code (the page's onExit shows it), no destructor runs.
void platform_end_process(int code) {
    emscripten_force_exit(code);
}
