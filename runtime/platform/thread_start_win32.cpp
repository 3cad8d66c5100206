// thread_start_win32.cpp - starting a detached thread, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <process.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The C library's thread start, so that its per-thread state is set up for the new thread;
// the entry travels as the argument.
static unsigned __stdcall thread_trampoline(void* entry) {
    reinterpret_cast<void (*)()>(entry)();
    return 0;
}

bool platform_thread_start(void (*entry)()) {
    uintptr_t handle =
        _beginthreadex(nullptr, 0, thread_trampoline, reinterpret_cast<void*>(entry), 0, nullptr);
    if (handle == 0) return false;
    CloseHandle(reinterpret_cast<HANDLE>(handle)); // detached: nobody joins it
    return true;
}
