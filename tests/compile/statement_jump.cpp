// statement_jump.cpp - a loop of statements whose body ends with JUMP (given on the command
// line). The test rules compile it once with a plain expression, which must compile, and once
// with each jump out of the body, which must not: a jump would skip the event check.
#include "runtime/frame/frame.h"

void statement_jump_routine(int count) {
    for (int i = 0; i < count; ++i) {
        RT_STATEMENT(1, if (i == 1) JUMP);
    }
}
