// thread_state_win32.cpp - whether a thread of this process sleeps, from its processor time,
// on Windows.
#include "support/thread_state.h"

#include <windows.h>

#include <pthread.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <thread>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// The look at the thread lasts until a thread that only gives up its time slice has had this
// much processor time (in 100 ns units: 200 ms, many of the system's processor-time ticks of
// 10 to 16 ms, so that a tick more or less does not decide), or until LOOK_LIMIT_MS: on a
// loaded machine the helper may need many times 200 ms of wall time to get that much.
constexpr int64_t REFERENCE_TIME = 200 * 10000;
constexpr ULONGLONG LOOK_LIMIT_MS = 20000;
// How often the look reads the two times, in milliseconds.
constexpr DWORD READ_EVERY_MS = 20;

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

// The thread is measured beside a thread of the same process that spins giving up its time
// slice on every turn, as a wait that spins would, so that a busy machine, which gives both
// less, does not make a spinning thread look asleep: asleep is less than a quarter of what
// that one got. (Beside a thread that never gives its slice up, a spinning one that does gets
// next to nothing under Wine.) A wait that sleeps takes a tick or none.
bool thread_sleeps(const char* name) {
    HANDLE thread = open_thread_named(name);
    if (thread == nullptr) return false;
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        while (!stop.load(std::memory_order_relaxed)) Sleep(0);
    });
    HANDLE reference = static_cast<HANDLE>(pthread_gethandle(spinner.native_handle()));
    int64_t before = processor_time(thread);
    int64_t reference_before = processor_time(reference);
    int64_t used = 0;
    int64_t reference_used = 0;
    ULONGLONG start = GetTickCount64();
    do {
        Sleep(READ_EVERY_MS);
        used = processor_time(thread) - before;
        reference_used = processor_time(reference) - reference_before;
    } while (reference_used < REFERENCE_TIME && GetTickCount64() - start < LOOK_LIMIT_MS);
    stop.store(true);
    spinner.join();
    CloseHandle(thread);
    return before >= 0 && reference_before >= 0 && reference_used >= REFERENCE_TIME &&
           used * 4 < reference_used;
}

// A std::thread of the posix thread model is a winpthreads thread, which keeps its Windows
// handle. (Its pthread_getcpuclockid gives the calling thread's clock whatever thread is asked
// about.)
double thread_processor_ms(std::thread& thread) {
    int64_t units = processor_time(static_cast<HANDLE>(pthread_gethandle(thread.native_handle())));
    return units < 0 ? -1 : units / 1e4;
}
