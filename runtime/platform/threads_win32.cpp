// threads_win32.cpp - naming threads and their ids, on Windows (thread_start_win32.cpp starts
// them).
#include "runtime/platform/platform.h"

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// SetThreadDescription, which Windows only has from 10 (version 1607) on.
typedef HRESULT(WINAPI* SetThreadDescriptionCall)(HANDLE, PCWSTR);

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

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
