// programs.h - where end-to-end tests find the programs they start: this build's own, or those
// of another build named by the environment, such as an installed package's game or the
// Windows build's programs run through Wine.
//
//     HD_GAME                the game to start instead of this build's hallway-dash
//     HD_PROGRAMS            the folder of the small test programs instead of this build's tests/
//     HD_START_ALLOWANCE_MS  more time for those programs to show their first window
//
// Header only: the build folders come from the test executable's own compile definitions.
#pragma once

#include <cstdlib>
#include <string>

// The game under test.
inline std::string game_path() {
    const char* other = std::getenv("HD_GAME");
    return other != nullptr && *other != '\0' ? other : HD_BINARY_DIR "/hallway-dash";
}

// The small test program name (a file of tests/programs/) under test.
inline std::string test_program_path(const char* name) {
    const char* other = std::getenv("HD_PROGRAMS");
    std::string folder = other != nullptr && *other != '\0' ? other : HD_TESTS_BINARY_DIR;
    return folder + "/" + name;
}

// The milliseconds a program just started may take to show its first window: deadline_ms, and
// HD_START_ALLOWANCE_MS more where the environment gives it (the Windows build's programs
// start through Wine, which first starts its own server and loads its libraries; a loaded
// machine can make that tens of seconds).
inline int program_start_ms(int deadline_ms) {
    const char* allowance = std::getenv("HD_START_ALLOWANCE_MS");
    return deadline_ms + (allowance != nullptr ? std::atoi(allowance) : 0);
}
