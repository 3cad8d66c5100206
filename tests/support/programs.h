// programs.h - where end-to-end tests find the programs they start: this build's own, or those
// of another build named by the environment, such as an installed package's game or the
// Windows build's programs run through Wine.
//
//     HD_GAME       the game to start instead of this build's hallway-dash
//     HD_PROGRAMS   the folder of the small test programs instead of this build's tests/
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
