// game_main.cpp - the game's main routine: set-up, introduction and the turn loop.
#include "game/game.h"

#include "runtime/frame/frame.h"

float* room = nullptr;                // current location, 1 to 9
float* has_floppy = nullptr;          // 1 for the whole game
float* time_limit_minutes = nullptr;  // 10
float* time_limit_seconds = nullptr;  // 0
float* time_allowed = nullptr;        // 600 seconds
double* deadline = nullptr;           // TIMER value at which time runs out
ArrayDesc* exit_names = nullptr;      // 9 strings, indexes 1 to 9
StringDesc* command = nullptr;        // the last command read

void game_main() {
    runtime_end();
}
