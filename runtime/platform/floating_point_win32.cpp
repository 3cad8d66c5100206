// floating_point_win32.cpp - the division-by-zero signal on Windows.
//
// An integer division by zero raises a structured exception on the faulting thread, which the
// C library would turn into SIGFPE only on threads it started itself and only through its own
// filter. A vectored handler sees the exception first, on whatever thread it happens, in an
// ordinary thread context where the handler may show its box and end the process.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <atomic>
#include <csignal>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The function a division by zero is handed to; set by platform_install_sigfpe.
static std::atomic<void (*)(int)> fpe_handler{nullptr};
// Set once the vectored handler is in place.
static std::atomic<bool> fpe_watch_started{false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Integer division by zero, and INT_MIN / -1, which Linux reports with the same signal.
static LONG CALLBACK fpe_exception(EXCEPTION_POINTERS* info) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    void (*handler)(int) = fpe_handler.load();
    if (handler != nullptr) handler(SIGFPE);
    platform_exit(0); // a handler that returns still may not let the program go on
}

void platform_install_sigfpe(void (*handler)(int)) {
    fpe_handler.store(handler);
    if (!fpe_watch_started.exchange(true)) AddVectoredExceptionHandler(1, fpe_exception);
}
