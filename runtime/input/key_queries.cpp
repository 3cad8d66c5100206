// key_queries.cpp - INKEY$ and the key-hit function, read on the program thread.
#include "runtime/input/input.h"
#include "runtime/values/values.h"

StringDesc* key_read_inkey() {
    return string_new(0, 1);
}
int32_t key_hit() {
    return 0;
}
