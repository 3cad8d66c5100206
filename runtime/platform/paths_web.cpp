// paths_web.cpp - the program's path and the working directory in the browser's in-memory file
// system, where the program lies in the home folder Emscripten makes.
#include "runtime/platform/platform.h"

#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// No file holds the program in the page; its folder is the one files are read from.
constexpr const char* WEB_PROGRAM_PATH = "/home/web_user/hallway-dash";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int platform_executable_path(char* buf, size_t size) {
    size_t length = strlen(WEB_PROGRAM_PATH);
    if (buf == nullptr || length + 1 > size) return -1;
    memcpy(buf, WEB_PROGRAM_PATH, length + 1);
    return static_cast<int>(length);
}

int platform_chdir(const char* path) {
    return chdir(path) == 0 ? 0 : -1;
}
