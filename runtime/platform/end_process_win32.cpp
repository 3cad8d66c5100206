// end_process_win32.cpp - ending the process at once, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Like _exit on Linux: no static destructors and no DLL detach code under threads that still
// run.
void platform_end_process(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    _Exit(code); // not reached
}
