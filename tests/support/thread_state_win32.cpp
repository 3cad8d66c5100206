// thread_state_win32.cpp - whether a thread of this process sleeps, from its processor time,
// on Windows.
#include "support/thread_state.h"

#include <windows.h>

#include <pthread.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cwchar>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// The look at the thread, in milliseconds: many of the system's processor-time ticks (10 to
// 16 ms), so that one tick more or less does not decide.
constexpr DWORD LOOK_MS = 300;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// GetThreadDescription, which Windows only has from 10 (version 1607) on.
typedef HRESULT(WINAPI* GetThreadDescriptionCall)(HANDLE, PWSTR*);

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The thread of this process with that description, opened for queries; null when none.
static HANDLE open_thread_named(const char* name) {
    static const GetThreadDescriptionCall describe =
        reinterpret_cast<GetThreadDescriptionCall>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetThreadDescription")));
    if (describe == nullptr) return nullptr;
    wchar_t wanted[64];
    size_t n = 0;
    for (; n + 1 < sizeof wanted / sizeof wanted[0] && name[n] != 0; n++)
        wanted[n] = static_cast<unsigned char>(name[n]);
    wanted[n] = 0;
    HANDLE found = nullptr;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more && found == nullptr;
         more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        PWSTR description = nullptr;
        if (SUCCEEDED(describe(thread, &description)) && description != nullptr &&
            std::wcscmp(description, wanted) == 0)
            found = thread;
        if (description != nullptr) LocalFree(description);
        if (found != thread) CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return found;
}

// The thread's time on a processor, in 100 ns units; -1 when it cannot be read.
static int64_t processor_time(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
    auto units = [](const FILETIME& t) {
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                    t.dwLowDateTime);
    };
    return units(kernel) + units(user);
}

bool thread_sleeps(const char* name) {
    HANDLE thread = open_thread_named(name);
    if (thread == nullptr) return false;
    int64_t before = processor_time(thread);
    ULONGLONG start = GetTickCount64();
    Sleep(LOOK_MS);
    int64_t after = processor_time(thread);
    ULONGLONG looked_ms = GetTickCount64() - start;
    CloseHandle(thread);
    if (before < 0 || after < 0) return false;
    return (after - before) / 10000 * 10 < static_cast<int64_t>(looked_ms);
}

// A std::thread of the posix thread model is a winpthreads thread, which keeps its Windows
// handle. (Its pthread_getcpuclockid gives the calling thread's clock whatever thread is asked
// about.)
double thread_processor_ms(std::thread& thread) {
    int64_t units = processor_time(static_cast<HANDLE>(pthread_gethandle(thread.native_handle())));
    return units < 0 ? -1 : units / 1e4;
}
