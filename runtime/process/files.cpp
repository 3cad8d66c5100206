// files.cpp - the least file layer: binary reads by file number, delete and close-all.
//
// Only the chain hand-off reads a file in this system, so the layer offers just what it needs.
// Every operation is a statement-level one: it does nothing while an error is pending.
#include "runtime/process/process.h"

#include "runtime/frame/frame.h"
#include "runtime/platform/platform.h"

#include "runtime/values/values.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int32_t FILE_NUMBER_LAST = 255;  // file numbers run from 1 to this
constexpr int32_t PATH_BUFFER_SIZE = 4096; // longest name the layer passes to the system

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One open file number.
struct OpenFile {
    int fd;           // system descriptor; -1 when the number is free
    int64_t position; // bytes read so far; set when the number is opened
};

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Open files by number; slot 0 is unused. Program thread, and close-all at the very end once
// the program thread has parked.
static OpenFile open_files[FILE_NUMBER_LAST + 1];
static bool open_files_ready = false; // the table has been set to all free

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static void open_files_prepare() {
    if (open_files_ready) return;
    for (OpenFile& file : open_files) file.fd = -1;
    open_files_ready = true;
}

// The open file of number, or null after raising 52.
static OpenFile* open_file(int32_t number) {
    open_files_prepare();
    if (number < 1 || number > FILE_NUMBER_LAST || open_files[number].fd < 0) {
        runtime_error(ERROR_BAD_FILE_NUMBER);
        return nullptr;
    }
    return &open_files[number];
}

// Copies name into path with a terminating zero; false after raising 64 for a name the system
// could not take as given (empty, too long, or holding a zero byte that would cut it short).
static bool path_of(const StringDesc* name, char* path) {
    if (name->length == 0 || name->length >= PATH_BUFFER_SIZE ||
        memchr(name->data, 0, static_cast<size_t>(name->length)) != nullptr) {
        runtime_error(ERROR_BAD_FILE_NAME);
        return false;
    }
    memcpy(path, name->data, static_cast<size_t>(name->length));
    path[name->length] = 0;
    return true;
}

// Reads count bytes at the file's position; false after raising 62 when fewer were there.
static bool read_exact(OpenFile* file, uint8_t* buffer, int32_t count) {
    int32_t done = static_cast<int32_t>(platform_file_read(file->fd, buffer, count));
    file->position += done;
    if (done == count) return true;
    runtime_error(ERROR_INPUT_PAST_END);
    return false;
}

int32_t runtime_file_free_number() {
    if (runtime_error_pending()) return 0;
    open_files_prepare();
    for (int32_t number = 1; number <= FILE_NUMBER_LAST; ++number) {
        if (open_files[number].fd < 0) return number;
    }
    runtime_error(ERROR_TOO_MANY_FILES);
    return 0;
}

void runtime_file_open_binary(StringDesc* name, int32_t number) {
    if (runtime_error_pending()) return;
    open_files_prepare();
    if (number < 1 || number > FILE_NUMBER_LAST) {
        runtime_error(ERROR_BAD_FILE_NUMBER);
        return;
    }
    if (open_files[number].fd >= 0) {
        runtime_error(ERROR_FILE_ALREADY_OPEN);
        return;
    }
    char path[PATH_BUFFER_SIZE];
    if (!path_of(name, path)) return;
    int fd = platform_file_open_read(path);
    // A file that is there but may not be read is not a missing one.
    int32_t error = fd == PLATFORM_FILE_DENIED ? ERROR_PERMISSION_DENIED : ERROR_FILE_NOT_FOUND;
    if (fd < 0) {
        runtime_error(error);
        return;
    }
    open_files[number] = {fd, 0};
}

int32_t runtime_file_read_int32(int32_t number) {
    if (runtime_error_pending()) return 0;
    OpenFile* file = open_file(number);
    uint8_t bytes[4];
    if (file == nullptr || !read_exact(file, bytes, 4)) return 0;
    uint32_t value =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

void runtime_file_read_bytes(int32_t number, uint8_t* buffer, int32_t count) {
    if (runtime_error_pending() || count <= 0) return;
    OpenFile* file = open_file(number);
    if (file != nullptr) read_exact(file, buffer, count);
}

int64_t runtime_file_bytes_left(int32_t number) {
    if (runtime_error_pending()) return 0;
    OpenFile* file = open_file(number);
    int64_t size = file != nullptr ? platform_file_size(file->fd) : -1;
    if (size < 0) return 0;
    int64_t left = size - file->position;
    return left > 0 ? left : 0;
}

void runtime_file_close(int32_t number) {
    if (runtime_error_pending()) return;
    OpenFile* file = open_file(number);
    if (file == nullptr) return;
    platform_file_close(file->fd);
    file->fd = -1;
}

void runtime_file_delete(StringDesc* name) {
    if (runtime_error_pending()) return;
    char path[PATH_BUFFER_SIZE];
    if (!path_of(name, path)) return;
    // A file that is there but stays (a folder the user may not write to, a read-only file
    // system) is denied.
    int result = platform_file_delete(path);
    if (result == PLATFORM_FILE_MISSING) {
        runtime_error(ERROR_FILE_NOT_FOUND);
    } else if (result == PLATFORM_FILE_DENIED) {
        runtime_error(ERROR_PERMISSION_DENIED);
    } else {
        runtime_note_output();
    }
}

void runtime_close_all_files() {
    open_files_prepare();
    for (OpenFile& file : open_files) { // slot 0 is never open
        if (file.fd < 0) continue;
        platform_file_close(file.fd);
        file.fd = -1;
    }
}
