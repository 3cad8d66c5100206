// files.cpp - regular files read by descriptor, their size, and deleting them, on Linux.
#include "runtime/platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Without blocking: opening a FIFO would wait for a writer that never comes, and the program
// thread would never reach an event check again. Only regular files: a folder, a FIFO or a
// device of that name cannot be read as a file.
int platform_file_open_read(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? PLATFORM_FILE_DENIED : PLATFORM_FILE_MISSING;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return PLATFORM_FILE_MISSING;
    }
    return fd;
}

int64_t platform_file_read(int file, uint8_t* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t got = read(file, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

int64_t platform_file_size(int file) {
    struct stat info;
    return fstat(file, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

void platform_file_close(int file) {
    close(file);
}

// Like KILL, only files go: a folder of that name counts as not found.
int platform_file_delete(const char* path) {
    struct stat info;
    if (lstat(path, &info) != 0 || S_ISDIR(info.st_mode)) return PLATFORM_FILE_MISSING;
    if (unlink(path) == 0) return 0;
    return errno == ENOENT ? PLATFORM_FILE_MISSING : PLATFORM_FILE_DENIED;
}
