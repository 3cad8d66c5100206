// end_process_web.cpp - ending the program at once in the browser: every worker stops and the
// page is told the exit code.
#include "runtime/platform/platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The page's thread ends the runtime without its exit handlers (static destructors must not run
// under live threads, as with _exit on Linux): it stops every worker and hands the code to the
// page (the module's onExit). The calling worker sleeps meanwhile, until it is stopped too;
// returning would run into the end of a function that never returns.
void platform_end_process(int code) {
    // The script is JavaScript, which clang-format would break.
    // clang-format off
    MAIN_THREAD_ASYNC_EM_ASM({
        noExitRuntime = false;
        runtimeKeepaliveCounter = 0;
        try {
            procExit($0); // stops the threads, calls onExit, then the module's quit
        } catch (e) {
        }
        PThread.unusedWorkers.concat(PThread.runningWorkers).forEach((w) => w.terminate());
    }, code);
    // clang-format on
    static std::atomic<uint32_t> never{0};
    for (;;) emscripten_futex_wait(&never, 0, INFINITY);
}
