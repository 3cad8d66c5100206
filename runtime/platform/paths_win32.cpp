// paths_win32.cpp - the executable's path and the working directory, on Windows, through the
// wide calls: the runtime's paths are UTF-8 here, so every folder name Windows allows is kept.
#include "runtime/platform/platform.h"

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr DWORD LONGEST_PATH = 32768; // in UTF-16 units, Windows' own limit

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

std::wstring platform_wide_path(const char* path) {
    if (path == nullptr || *path == 0) return std::wstring();
    static const UINT pages[] = {CP_UTF8, CP_ACP};
    for (UINT page : pages) {
        DWORD strict = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(page, strict, path, -1, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        if (MultiByteToWideChar(page, strict, path, -1, &wide[0], n) != n) continue;
        wide.resize(static_cast<size_t>(n - 1)); // without the terminating zero
        return wide;
    }
    return std::wstring();
}

int platform_executable_path(char* buf, size_t size) {
    if (buf == nullptr || size < 2) return -1;
    static wchar_t wide[LONGEST_PATH];
    DWORD n = GetModuleFileNameW(nullptr, wide, LONGEST_PATH);
    // A path that fills the buffer has been cut short (and older Windows leaves it unended).
    if (n == 0 || n >= LONGEST_PATH) return -1;
    int capacity = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), buf, capacity - 1,
                                    nullptr, nullptr);
    if (bytes <= 0) return -1; // does not fit (or a broken name)
    buf[bytes] = 0;
    return bytes;
}

int platform_chdir(const char* path) {
    std::wstring wide = platform_wide_path(path);
    return !wide.empty() && SetCurrentDirectoryW(wide.c_str()) ? 0 : -1;
}
