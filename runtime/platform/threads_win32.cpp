// threads_win32.cpp - starting and naming threads, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <process.h>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// SetThreadDescription, which Windows only has from 10 (version 1607) on.
typedef HRESULT(WINAPI* SetThreadDescriptionCall)(HANDLE, PCWSTR);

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

// Looked up at run time so that the program still starts on a Windows without the call;
// the name then shows nowhere, which is harmless.
void platform_thread_name(const char* name) {
    static const SetThreadDescriptionCall describe =
        reinterpret_cast<SetThreadDescriptionCall>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription")));
    if (describe == nullptr) return;
    wchar_t wide[16];
    size_t i = 0;
    for (; i + 1 < sizeof wide / sizeof wide[0] && name[i] != 0; i++)
        wide[i] = static_cast<unsigned char>(name[i]);
    wide[i] = 0;
    describe(GetCurrentThread(), wide);
}

int platform_thread_id() {
    return static_cast<int>(GetCurrentThreadId());
}
