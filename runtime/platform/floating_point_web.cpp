// floating_point_web.cpp - division by zero in the browser, where no signal reaches the program.
#include "runtime/platform/platform.h"

#include <atomic>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The handler the runtime installed; kept for what a test may ask, never called by a signal.
static std::atomic<void (*)(int)> fpe_handler{nullptr};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// WebAssembly traps on an integer division by zero and the trap ends the whole module: no
// handler can run. The runtime therefore checks its divisors itself before it divides (the same
// error on every system), and there is nothing to install here.
void platform_install_sigfpe(void (*handler)(int)) {
    fpe_handler.store(handler);
}
