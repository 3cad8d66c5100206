// game.h - "The Great Hallway Dash": the main routine, its commands and the command reader.
#pragma once

#include <cstdint>

struct ArrayDesc;
struct StringDesc;

// ---------------------------------------------------------------------------------------------
// Globals of the main routine (module level, allocated from the pool at first entry)
// ---------------------------------------------------------------------------------------------

extern float* room;                 // current location, 1 to 9
extern float* has_floppy;           // 1 for the whole game
extern float* time_limit_minutes;   // 10
extern float* time_limit_seconds;   // 0
extern float* time_allowed;         // 600 seconds
extern double* deadline;            // TIMER value at which time runs out
extern ArrayDesc* exit_names;       // 9 strings, indexes 1 to 9
extern StringDesc* command;         // the last command read

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------

[[noreturn]] void game_main();
StringDesc* game_read_command();
