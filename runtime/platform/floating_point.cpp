// floating_point.cpp - the x87 precision setting and the division-by-zero signal.
#include "runtime/platform/platform.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The function the SIGFPE handler hands over to; set once by platform_install_sigfpe.
static void (*volatile fpe_handler)(int) = nullptr;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_set_extended_precision() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // Precision control (bits 8-9) = 11: 64-bit mantissa; rounding control (bits 10-11) = 00:
    // round to nearest, ties to even.
    control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

// Runs on the faulting thread. Returning would re-run the faulting instruction, so the handler
// given to us is expected to end the process.
static void fpe_trampoline(int signal_number) {
    void (*handler)(int) = fpe_handler;
    if (handler != nullptr) handler(signal_number);
    // A handler that returned cannot let the instruction run again.
    platform_exit(0);
}

void platform_install_sigfpe(void (*handler)(int)) {
    fpe_handler = handler;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = fpe_trampoline;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}
