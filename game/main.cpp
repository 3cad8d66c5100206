// main.cpp - the game's executable: "The Great Hallway Dash" on the runtime.
#include "game/game.h"
#include "runtime/frame/frame.h"
#include "runtime/process/process.h"

int main(int argc, char** argv) {
    runtime_program_main = game_main;
    runtime_main(argc, argv);
}
