// files_win32.cpp - regular files read by descriptor, their size, and deleting them, on
// Windows, by the wide calls (paths are UTF-8, see platform_wide_path).
#include "runtime/platform/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// What a failed open or delete says about the file: there but out of reach, or not there.
static int failure_kind(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                   error == ERROR_WRITE_PROTECT
               ? PLATFORM_FILE_DENIED
               : PLATFORM_FILE_MISSING;
}

// Only regular files: a folder or a device of that name cannot be read as a file. Others may
// go on writing or deleting the file while it is open, as on Linux.
int platform_file_open_read(const char* path) {
    std::wstring wide = platform_wide_path(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure_kind(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PLATFORM_FILE_MISSING;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure_kind(GetLastError());
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return PLATFORM_FILE_MISSING;
    }
    // A C library descriptor, so that the runtime keeps one kind of file number on every
    // system; closing it closes the handle.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return PLATFORM_FILE_MISSING;
    }
    return fd;
}

int64_t platform_file_read(int file, uint8_t* buffer, int64_t count) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    int64_t done = 0;
    while (done < count) {
        int64_t left = count - done;
        DWORD asked = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handle, buffer + done, asked, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

int64_t platform_file_size(int file) {
    LARGE_INTEGER size;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    return GetFileSizeEx(handle, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

void platform_file_close(int file) {
    _close(file);
}

// Like KILL, only files go: a folder of that name counts as not found.
int platform_file_delete(const char* path) {
    std::wstring wide = platform_wide_path(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return PLATFORM_FILE_MISSING;
    if (DeleteFileW(wide.c_str())) return 0;
    return failure_kind(GetLastError());
}
