// command_reader.cpp - the timed command reader: typing after the prompt against the clock.
#include "game/game.h"

#include "runtime/values/values.h"

StringDesc* game_read_command() {
    return string_mark_temp(string_new(0, 0));
}
